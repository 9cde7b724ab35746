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
    explicit CEntityItem(QObject *parent = nullptr);
    ~CEntityItem() override;

    int serverId() const { return m_serverId; }
    void setServerId(int id) { m_serverId = id; }
    int localId() const { return m_localId; }
    void setLocalId(int id) { m_localId = id; }
    QString md5() const { return m_md5; }
    void setMd5(const QString &md5) { m_md5 = md5; }
    QByteArray content() const { return m_content; }
    int contentSize() const { return m_contentSize; }
    // Also recomputes contentSize and md5 from exactly these bytes.
    void setContent(const QByteArray &content);
    // Content read back with the digest stored beside it: the stored digest is kept as is,
    // and hashing every loaded note is skipped.
    void setStoredContent(const QByteArray &content, const QString &md5);
    int state() const { return m_state; }
    void setState(int state);
    bool isVisible() const { return m_state != StateDeleted && m_state != StateServerNew; }

    bool operator==(const CEntityItem &other) const;
    bool operator!=(const CEntityItem &other) const { return !(*this == other); }
    void copyFrom(const CEntityItem &other, bool withContent);

    static QString md5Of(const QByteArray &bytes);

signals:
    void itemStateChanged();

private:
    int m_serverId = 0;
    int m_localId = 0;
    QString m_md5;
    QByteArray m_content;
    int m_contentSize = 0;
    int m_state = StateSynced;
};
