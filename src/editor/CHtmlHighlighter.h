#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <array>

class QTextDocument;

// Colours HTML source: tags, quoted attribute values, character entities and
// comments. The colours are display overlays only; they never reach the
// document's own formatting or the stored note content.
class CHtmlHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CHtmlHighlighter)

public:
    enum Construct { Entity = 0, Tag = 1, Comment = 2, Quote = 3 };
    // Per-line states handed from one line to the next (-1 is "no state yet").
    enum State { NormalState = 0, InComment = 1, InTag = 2 };

    explicit CHtmlHighlighter(QTextDocument *document);

    void setFormatFor(int construct, const QTextCharFormat &format);
    QTextCharFormat formatFor(int construct) const;

protected:
    void highlightBlock(const QString &text) override;

private:
    int highlightComment(const QString &text, int start, int &state);
    int highlightTag(const QString &text, int start, int &state);
    int highlightNormal(const QString &text, int start, int &state);

    std::array<QTextCharFormat, 4> m_formats;
};
