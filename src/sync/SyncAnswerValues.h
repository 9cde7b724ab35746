#pragma once

#include "CNoteItem.h"
#include "ItemCodes.h"
#include "RemoteProtocol.h"

#include <QLatin1String>
#include <QString>

// Small readings shared by the engine's parts.
namespace SyncAnswerValues {

// A number of an answer; 0 when it is none.
inline int decimal(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

inline const QLatin1String kInsertAnswer(RemoteAction::insertNote);
inline const QLatin1String kUpdateAnswer(RemoteAction::updateNote);
inline const QLatin1String kDeleteAnswer(RemoteAction::deleteNote);

inline bool hasSomethingToSend(const CNoteItem *note)
{
    return note->state() == StateNew || note->state() == StateModified || note->state() == StateDeleted;
}

} // namespace SyncAnswerValues
