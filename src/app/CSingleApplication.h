#pragma once

#include <QApplication>
#include <QSharedMemory>

// Application object that refuses a second copy of the program on the same desktop.
// The shared segment doubles as a one-slot mailbox: byte 0 is '0' when empty, anything
// else marks a waiting UTF-8 message (ended by NUL or the segment's end). The first copy
// makes room for a message (a file to open); a segment of one byte, as older copies make,
// still takes the bare mark.
class CSingleApplication : public QApplication
{
    Q_OBJECT
public:
    CSingleApplication(int &argc, char **argv, const QString &key);

    bool isRunning() const { return m_running; }
    // From a second copy: leaves the text for the running one. False when the mailbox is full or
    // too small for it.
    bool sendMessage(const QString &text);
    static constexpr int kMailboxBytes = 4096;

signals:
    void messageAvailable(QString message);

public slots:
    void onCheckForMessage();

private:
    bool attachToLiveSegment();
    void writeEmptyMarker();

    bool m_running = false;
    QSharedMemory m_segment;
};
