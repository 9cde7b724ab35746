#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>

#include <functional>

// The answer of a get_note_contents call: the contents of several notes as JSON strings, and
// the ids asked for that name no note or did not fit. Read as standard JSON straight into UTF-8
// bytes: a content goes into the store as the bytes the server holds, with no round trip through
// the general reader's tree of texts.
class CBatchContents
{
    Q_DECLARE_TR_FUNCTIONS(CBatchContents)
public:
    struct Content
    {
        int id = 0;
        int version = 0;
        QByteArray html;
    };

    // False when the text is no JSON object of that shape (errorString() says where).
    bool read(const QByteArray &text);

    QString action;
    int result = 0;
    QString error;
    QList<Content> notes;
    QList<int> missing;
    QList<int> more;
    QString errorString;

private:
    bool readMember(const QByteArray &key);
    bool readNotes();
    bool readNote(Content &note);
    bool readIds(QList<int> &ids);
    // "[" element ("," element)* "]" or "[]", each element read by the call given.
    // "{" key ":" member ("," ...)* "}" or "{}", each member's value read by the call given.
    bool readObject(const char *what, const char *separatorOrEnd,
                    const std::function<bool(const QByteArray &key)> &member);
    bool readArray(const char *what, const char *separatorOrEnd, const std::function<bool()> &element);
    bool readString(QByteArray &out);
    bool readInteger(qint64 &out);
    bool readKey(QByteArray &key);
    bool skipValue(int depth);
    bool expect(char c);
    void skipSpace();
    bool fail(const char *what);

    const char *m_begin = nullptr;
    const char *m_at = nullptr;
    const char *m_end = nullptr;
};
