#pragma once

#include "ItemCodes.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// Common part of notes and attachments: server and local ids, content with its md5, state.
class CEntityItem : public QObject
{
    Q_OBJECT
public:
    // Where content left in storage is read from when first asked for. A listing reads the
    // notes' fields without their content, which is most of a note's bytes.
    class ContentSource
    {
    public:
        // The stored content of the item; false when it cannot be read (row gone, file closed).
        virtual bool readContent(const CEntityItem &item, QByteArray &content) = 0;

    protected:
        ~ContentSource() = default;
    };

    explicit CEntityItem(QObject *parent = nullptr);
    ~CEntityItem() override;

    int serverId() const { return m_serverId; }
    void setServerId(int id) { m_serverId = id; }
    int localId() const { return m_localId; }
    void setLocalId(int id) { m_localId = id; }
    QString md5() const { return m_md5; }
    void setMd5(const QString &md5) { m_md5 = md5; }
    // Reads content left in storage first (see leaveContentStored).
    QByteArray content() const;
    int contentSize() const { return m_contentSize; }
    // Also recomputes contentSize and md5 from exactly these bytes.
    void setContent(const QByteArray &content);
    // Content read back with the digest stored beside it: the stored digest is kept as is,
    // and hashing every loaded note is skipped.
    void setStoredContent(const QByteArray &content, const QString &md5);
    // The content stays in storage, to be read from the source when first asked for; size and
    // digest are the stored ones (the size is measured again when the content is read). Whoever stores the item must
    // write it back without content while it is not read (content() would give it, but nothing changed it).
    void leaveContentStored(ContentSource *source, int size, const QString &md5);
    bool isContentStored() const { return m_contentSource != nullptr; }
    // The source is going away: the content is read now (empty when reading fails)...
    void takeContentFromSource();
    // ...or, for an item that goes away with its source, left unread.
    void forgetContentSource() { m_contentSource = nullptr; }
    int state() const { return m_state; }
    void setState(int state);
    bool isVisible() const { return m_state != StateDeleted && m_state != StateServerNew; }

    bool operator==(const CEntityItem &other) const;
    bool operator!=(const CEntityItem &other) const { return !(*this == other); }
    void copyFrom(const CEntityItem &other, bool withContent);

    static QString md5Of(const QByteArray &bytes);

signals:
    void itemStateChanged();

protected:
    // After itemStateChanged, for kinds that announce it further.
    virtual void stateChanged() {}

private:
    int m_serverId = 0;
    int m_localId = 0;
    QString m_md5;
    mutable QByteArray m_content;
    mutable ContentSource *m_contentSource = nullptr;
    mutable int m_contentSize = 0;
    int m_state = StateSynced;
};
