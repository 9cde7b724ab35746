#pragma once

#include <QHash>
#include <QTextEdit>

class QImage;
class QMimeData;
class QNetworkAccessManager;
class QNetworkReply;

// Rich-text editor whose pictures live inside the HTML as PNG data URIs, so
// that a note's whole content is one HTML text. Pasted or dropped pictures are
// embedded at once; remote pictures referenced by pasted HTML are held by a
// placeholder image until their download ends.
class CImageTextEdit : public QTextEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CImageTextEdit)

public:
    explicit CImageTextEdit(QWidget *parent = nullptr);
    ~CImageTextEdit() override;

    // Encodes the picture as PNG and inserts it at the cursor; a null image
    // inserts nothing.
    void insertImage(const QImage &image);

    // Size of text that carries none of its own (the note font size); pasted HTML takes the
    // size typed text would have, this one when the cursor's format names none.
    void setBasePointSize(qreal size) { m_basePointSize = size; }
    qreal basePointSize() const { return m_basePointSize; }

    int pendingDownloadCount() const { return int(m_pending.size()); }

    static QString pngDataUri(const QImage &image);
    // Number the next remote picture of a paste will carry in its placeholder.
    static int nextPlaceholderNumber();

signals:
    // A picture download ended (the placeholder was replaced either way).
    void downloadFinished(const QString &placeholder, bool succeeded);

public slots:
    void onHttpFinished(QNetworkReply *reply);

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    struct PendingDownload
    {
        QString placeholder; // image name standing in the document for the picture
        QString source; // the src of the pasted element, put back when the download fails
    };

    void insertHtmlWithRemoteImages(const QString &html);
    void startDownload(const QString &source, const PendingDownload &pending);
    // Renames every image called `from` to `to`; returns how many were renamed.
    int replaceImageName(const QString &from, const QString &to);

    QNetworkAccessManager *m_network = nullptr;
    QHash<QNetworkReply *, PendingDownload> m_pending;
    qreal m_basePointSize = 0;
};
