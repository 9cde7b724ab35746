#pragma once

#include <QByteArray>
#include <QString>

// Attachment record as the service keeps it: the client sends only the
// description of an attachment, never its content.
struct CServerAttachment
{
    qint64 id = 0;
    qint64 localId = 0;
    QString fileName;
    qint64 contentSize = 0;
    QByteArray md5;
};
