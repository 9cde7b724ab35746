#pragma once

#include <QByteArray>
#include <QList>

// A note as a list page describes it: no content, texts as the stored UTF-8
// bytes, since they go straight into the answer.
struct CListedAttachment
{
    qint64 id = 0;
    qint64 contentSize = 0;
    QByteArray fileName;
    QByteArray md5;
};

struct CListedNote
{
    qint64 id = 0;
    qint64 type = 0;
    qint64 contentSize = 0;
    qint64 version = 0;
    QByteArray setAt;
    QByteArray title;
    QByteArray md5;
    QList<CListedAttachment> attachments;
};
