#pragma once

#include "CCalendarEntry.h"

#include <QDateTime>
#include <QList>
#include <QString>

class CSyncEngine;

// Moves and copies dropped in the time views, through the engine's note commands (the store and
// the upload queue, as an edit), and their undoing, last first.
class CEntryMoves
{
public:
    explicit CEntryMoves(CSyncEngine &engine)
        : m_engine(engine)
    {
    }

    // The store's error text, empty on success.
    QString move(CNoteItem *note, const QDateTime &start, const QDateTime &end);
    QString copy(CNoteItem *note, const QDateTime &start, const QDateTime &end);
    bool canUndo() const { return !m_done.isEmpty(); }
    QString undo();
    // After a logout or a cleared store the recorded ids mean nothing.
    void clear() { m_done.clear(); }

private:
    struct Done
    {
        enum class Kind { Move, Copy } kind = Kind::Move;
        int localId = 0;
        QDateTime start; // a move's start and end before it
        QDateTime end;
    };
    QString saveTimes(CNoteItem *note, const QDateTime &start, const QDateTime &end);

    CSyncEngine &m_engine;
    QList<Done> m_done;
};
