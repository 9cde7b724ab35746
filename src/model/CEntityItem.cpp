/*
 * Keeps an item's content either in memory or behind a source that is read on demand. The setters
 * replace content, size and md5 together and drop the source, while leaveContentStored empties the
 * bytes and takes size and digest on trust until content is called.
 */
#include "CEntityItem.h"

#include <QCryptographicHash>

CEntityItem::CEntityItem(QObject *parent)
    : QObject(parent)
{
}

CEntityItem::~CEntityItem() = default;

QString CEntityItem::md5Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QByteArray CEntityItem::content() const
{
    // Read once: a failure (row deleted elsewhere) tries again at the next call.
    if (m_contentSource && m_contentSource->readContent(*this, m_content)) {
        m_contentSource = nullptr;
        m_contentSize = int(m_content.size());
    }
    return m_content;
}

void CEntityItem::setContent(const QByteArray &content)
{
    m_contentSource = nullptr;
    m_content = content;
    m_contentSize = int(content.size());
    m_md5 = md5Of(content);
}

void CEntityItem::setStoredContent(const QByteArray &content, const QString &md5)
{
    m_contentSource = nullptr;
    m_content = content;
    m_contentSize = int(content.size());
    m_md5 = md5;
}

void CEntityItem::leaveContentStored(ContentSource *source, int size, const QString &md5)
{
    m_contentSource = source;
    m_content.clear();
    m_contentSize = size;
    m_md5 = md5;
}

void CEntityItem::takeContentFromSource()
{
    content();
    m_contentSource = nullptr;
}

// Setting the present state again announces nothing.
void CEntityItem::setState(int state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit itemStateChanged();
    stateChanged();
}

bool CEntityItem::operator==(const CEntityItem &other) const
{
    // Compares digests, not bytes, so stored content is not read for it; local ids are left out.
    return m_serverId == other.m_serverId && m_state == other.m_state && m_md5 == other.m_md5;
}

void CEntityItem::copyFrom(const CEntityItem &other, bool withContent)
{
    // Stored content is found by the local id, which may change here.
    if (!withContent && m_localId != other.m_localId)
        takeContentFromSource();
    m_serverId = other.m_serverId;
    m_localId = other.m_localId;
    // Listeners called from here see the new ids but still the old md5 and content.
    setState(other.m_state);
    m_md5 = other.m_md5;
    if (withContent)
        setContent(other.content());
}
