#include "CSingleApplication.h"

#include <QDebug>
#include <QTimer>

#include <cstring>

CSingleApplication::CSingleApplication(int &argc, char **argv, const QString &key)
    : QApplication(argc, argv)
{
    m_segment.setKey(key);
    if (attachToLiveSegment()) {
        m_running = true;
        return;
    }
    m_running = false;
    if (!m_segment.create(kMailboxBytes, QSharedMemory::ReadWrite)) {
        qDebug("Unable to create single instance.");
        return;
    }
    writeEmptyMarker();
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &CSingleApplication::onCheckForMessage);
    timer->start(1000);
}

// A segment can outlive a process that was killed: nobody is attached to it any more.
// Detaching from such a segment as its last user destroys it, so attach, let go, and
// attach again: only a segment that a live instance still holds survives the round.
bool CSingleApplication::attachToLiveSegment()
{
    if (!m_segment.attach(QSharedMemory::ReadWrite))
        return false;
    m_segment.detach();
    return m_segment.attach(QSharedMemory::ReadWrite);
}

void CSingleApplication::writeEmptyMarker()
{
    m_segment.lock();
    // The text of a message taken goes too: a later bare mark must not bring it back.
    std::memset(m_segment.data(), 0, size_t(m_segment.size()));
    if (m_segment.size() > 0)
        static_cast<char *>(m_segment.data())[0] = '0';
    m_segment.unlock();
}

bool CSingleApplication::sendMessage(const QString &text)
{
    if (!m_running || text.contains(QChar(0)))
        return false;
    const QByteArray message = '1' + text.toUtf8() + '\0';
    if (!m_segment.lock())
        return false;
    const bool fits = m_segment.size() >= message.size();
    auto *data = static_cast<char *>(m_segment.data());
    const bool empty = m_segment.size() > 0 && data[0] == '0';
    if (fits && empty)
        std::memcpy(data, message.constData(), size_t(message.size()));
    m_segment.unlock();
    return fits && empty;
}

void CSingleApplication::onCheckForMessage()
{
    m_segment.lock();
    const QByteArray bytes(static_cast<const char *>(m_segment.constData()), m_segment.size());
    m_segment.unlock();
    if (bytes.isEmpty() || bytes.at(0) == '0')
        return;
    QByteArray text = bytes.mid(1);
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    emit messageAvailable(QString::fromUtf8(text));
    writeEmptyMarker();
}
