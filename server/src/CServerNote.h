#pragma once

#include "CServerAttachment.h"
#include "CServerRecurrence.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Note record as the service keeps it. `content` is filled only where the
// content itself is read or written; list pages carry size and md5 alone.
struct CServerNote
{
    qint64 id = 0;
    qint64 localId = 0;
    QString title;
    qint64 publicType = 0;
    QString setAt; // "yyyy-MM-dd hh:mm:ss", as the client sent it
    qint64 type = 0;
    QByteArray content;
    qint64 contentSize = 0;
    QByteArray md5; // lower-case hex digest of content
    QList<CServerAttachment> attachments;
    qint64 version = 0; // 1 when inserted, +1 with every accepted update
    // Sent by clients that know repetition; absent from older ones, whose writes keep it.
    std::optional<CServerRecurrence> recurrence;

    // Optional conditions a client may send with a change.
    std::optional<qint64> baseVersion; // update only if the note is still at this version
    QString clientKey; // insert at most once per account and key
    bool madeBefore = false; // the key's note existed already: nothing new was stored

    // Optional alarm fields; unset when the client sends none (its stored ones stay).
    std::optional<QString> alarms; // leads in minutes, comma-separated
    QString acknowledgedUpTo; // "yyyy-MM-dd hh:mm:ss" or empty
    QString snoozedUntil;
};
