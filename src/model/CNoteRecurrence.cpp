/*
 * Turns a series' exceptions into one text and back and makes series uids; both directions share
 * kFormat, so texts written in another format are dropped on reading.
 */
#include "CNoteRecurrence.h"

#include <QStringList>
#include <QUuid>

#include <algorithm>

namespace {
const QString kFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
}

QString CNoteRecurrence::exceptionsText() const
{
    QList<QDateTime> sorted = exceptions;
    std::sort(sorted.begin(), sorted.end());
    QStringList texts;
    for (const QDateTime &at : std::as_const(sorted))
        texts.append(at.toString(kFormat));
    // Repeats are compared as text, so times that differ only in milliseconds, which kFormat
    // leaves out, become one.
    texts.removeDuplicates();
    return texts.join(QLatin1Char(','));
}

QList<QDateTime> CNoteRecurrence::exceptionsFromText(const QString &text)
{
    QList<QDateTime> out;
    for (const QString &item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QDateTime at = QDateTime::fromString(item.trimmed(), kFormat);
        if (at.isValid())
            out.append(at);
    }
    std::sort(out.begin(), out.end());
    return out;
}

QString CNoteRecurrence::newUid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
