#include "CImageTextEdit.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextImageFormat>
#include <QUrl>

#include <utility>
#include <vector>

namespace {

// One number for the whole run, so that placeholders of different pastes
// (and of different editors) never collide.
int s_placeholderCounter = 0;

bool isRemoteSource(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// Attribute text as the document would read it ("&amp;" in a query is "&").
QString decodeAttribute(const QString &value)
{
    if (!value.contains(QLatin1Char('&')))
        return value;
    return QTextDocumentFragment::fromHtml(value).toPlainText();
}

} // namespace

CImageTextEdit::CImageTextEdit(QWidget *parent)
    : QTextEdit(parent)
    , m_network(new QNetworkAccessManager(this))
{
    connect(m_network, &QNetworkAccessManager::finished, this, &CImageTextEdit::onHttpFinished);
}

CImageTextEdit::~CImageTextEdit()
{
    // Unfinished downloads are dropped; their replies must not call back into
    // an editor that is going away.
    disconnect(m_network, nullptr, this, nullptr);
    const auto replies = m_pending.keys();
    for (QNetworkReply *reply : replies) {
        reply->abort();
        delete reply;
    }
    m_pending.clear();
}

int CImageTextEdit::nextPlaceholderNumber()
{
    return s_placeholderCounter;
}

QString CImageTextEdit::pngDataUri(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG"))
        return {};
    return QLatin1String("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

void CImageTextEdit::insertImage(const QImage &image)
{
    const QString uri = pngDataUri(image);
    if (uri.isEmpty())
        return;
    // Inserted HTML leaves the cursor with the document's default format: what is typed next
    // keeps the format it had before the picture.
    QTextCharFormat typed = currentCharFormat();
    if (typed.isImageFormat())
        typed = QTextCharFormat();
    if (typed.fontPointSize() <= 0 && m_basePointSize > 0)
        typed.setFontPointSize(m_basePointSize);
    insertHtml(QLatin1String("<img src=\"") + uri + QLatin1String("\" />"));
    setCurrentCharFormat(typed);
}

bool CImageTextEdit::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasImage() || source->hasUrls() || QTextEdit::canInsertFromMimeData(source);
}

void CImageTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (source->hasImage()) {
        insertImage(qvariant_cast<QImage>(source->imageData()));
        return;
    }
    if (source->hasHtml()) {
        // Pasted text keeps its emphasis but takes the size typed text would have here, not
        // the size of the page it came from (or the document's small default).
        qreal size = currentCharFormat().fontPointSize();
        if (size <= 0)
            size = m_basePointSize > 0 ? m_basePointSize : document()->defaultFont().pointSizeF();
        const int start = textCursor().selectionStart();
        insertHtmlWithRemoteImages(source->html());
        QTextCursor pasted(document());
        pasted.setPosition(start);
        pasted.setPosition(textCursor().position(), QTextCursor::KeepAnchor);
        QTextCharFormat sized;
        sized.setFontPointSize(size);
        sized.setProperty(QTextFormat::FontSizeAdjustment, 0);
        pasted.mergeCharFormat(sized);
        return;
    }
    // A bare list of files or links is not content (hasText() would count the
    // list itself as text).
    if (source->hasUrls() && !source->hasFormat(QStringLiteral("text/plain")))
        return;
    QTextEdit::insertFromMimeData(source);
}

void CImageTextEdit::insertHtmlWithRemoteImages(const QString &html)
{
    static const QRegularExpression elementStart(QStringLiteral("<[ \t]*img[ \t]*"));
    // "src" as an attribute of its own, not the tail of "data-src"
    static const QRegularExpression attributeStart(QStringLiteral("\\ssrc\\s*="));

    struct Element
    {
        int start;
        int end; // position of the closing ">"
        QString source;
        QString placeholder;
    };
    std::vector<Element> elements;

    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMdhms"));
    qsizetype p = 0;
    for (;;) {
        const QRegularExpressionMatch start = elementStart.match(html, p);
        if (!start.hasMatch())
            break;
        const qsizetype a = start.capturedStart();
        p = a + 1;
        qsizetype b = html.indexOf(QLatin1Char('>'), a);
        if (b < 0)
            continue;
        p = b + 1;
        // Only the element's own src counts: a picture without one must not
        // take the source of the next element.
        const QRegularExpressionMatch attribute = attributeStart.match(html, a);
        if (!attribute.hasMatch() || attribute.capturedStart() > b)
            continue;
        const qsizetype c = attribute.capturedStart();
        QString source;
        const qsizetype q1 = html.indexOf(QLatin1Char('"'), c);
        if (q1 >= 0 && q1 < b) {
            const qsizetype q2 = html.indexOf(QLatin1Char('"'), q1 + 1);
            if (q2 >= 0) {
                source = html.mid(q1 + 1, q2 - q1 - 1).trimmed();
                if (q2 > b) { // a ">" inside the quoted value
                    b = html.indexOf(QLatin1Char('>'), q2);
                    if (b < 0)
                        b = html.size() - 1;
                    p = b + 1;
                }
            }
        }
        const int number = s_placeholderCounter++;
        const QString placeholder = QStringLiteral("img_%1_%2").arg(stamp).arg(number);

        // Embedded pictures (data URIs) stay as they are; local files and
        // relative paths are not ours to fetch.
        const QString decoded = decodeAttribute(source);
        if (source.isEmpty() || !isRemoteSource(QUrl(decoded)))
            continue;
        elements.push_back({int(a), int(b), decoded, placeholder});
    }

    QString rebuilt;
    rebuilt.reserve(html.size());
    qsizetype from = 0;
    for (const Element &element : elements) {
        rebuilt += QStringView(html).mid(from, element.start - from);
        rebuilt += QLatin1String("<img src=\"") + element.placeholder + QLatin1String("\" />");
        from = element.end + 1;
    }
    rebuilt += QStringView(html).mid(from);
    rebuilt.remove(QStringLiteral("<!--StartFragment-->"));

    insertHtml(rebuilt);

    for (const Element &element : elements)
        startDownload(element.source, {element.placeholder, element.source});
}

void CImageTextEdit::startDownload(const QString &source, const PendingDownload &pending)
{
    QNetworkRequest request{QUrl(source)};
    QNetworkReply *reply = m_network->get(request);
    m_pending.insert(reply, pending);
}

void CImageTextEdit::onHttpFinished(QNetworkReply *reply)
{
    const auto it = m_pending.find(reply);
    if (it == m_pending.end())
        return;
    const PendingDownload pending = it.value();
    m_pending.erase(it);
    reply->deleteLater();

    QImage image;
    if (reply->error() == QNetworkReply::NoError)
        image.loadFromData(reply->readAll());
    const QString dataUri = pngDataUri(image);
    const bool succeeded = !dataUri.isEmpty();

    // A failed download or a body that is no picture gives the element its
    // original source back rather than an empty picture.
    replaceImageName(pending.placeholder, succeeded ? dataUri : pending.source);
    emit downloadFinished(pending.placeholder, succeeded);
}

int CImageTextEdit::replaceImageName(const QString &from, const QString &to)
{
    QTextDocument *doc = document();
    std::vector<std::pair<int, int>> ranges; // position, length
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat() && format.toImageFormat().name() == from)
                ranges.emplace_back(fragment.position(), fragment.length());
        }
    }
    if (ranges.empty())
        return 0;

    // Change the image's name only, so the rest of the document, the cursor
    // and the undo history stay as the user left them.
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (const auto &[position, length] : ranges) {
        cursor.setPosition(position);
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        QTextImageFormat renamed;
        renamed.setName(to);
        cursor.mergeCharFormat(renamed);
    }
    cursor.endEditBlock();
    return int(ranges.size());
}
