#pragma once

#include <QString>
#include <QStringView>

// The words a reader sees in a note's HTML: tags, attributes (so pictures held as data URIs),
// comments and the content of head, style and script are dropped, entities decoded, and block
// boundaries (paragraphs, line breaks, cells) become line breaks so that words of neighbouring
// blocks do not run together. Text without markup comes back as it is, entities aside.
class CHtmlPlainText
{
public:
    static QString fromHtml(QStringView html);
    // Note content as stored: UTF-8, ending at the first zero byte as everywhere it is shown.
    static QString fromContent(const QByteArray &content);

private:
    CHtmlPlainText() = default;
};
