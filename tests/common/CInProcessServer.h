#pragma once

#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class CInProcessReply;

// mirelo-server's own dispatcher on a temporary SQLite file, served without a process: a client
// posts through it (CNetworkManager::setNetworkAccess) and every call runs the real protocol
// when it arrives. What happens to an answer is chosen per action, so a test can hold, drop,
// duplicate or reorder replies. Answers arrive from the event loop, never inside the post.
class CInProcessServer : public QNetworkAccessManager
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CInProcessServer)
public:
    enum class Policy {
        Answer, // answered as the server answers
        Hold, // handled now, answered when released (no transfer timeout ends it)
        Drop, // handled now, the connection closes without an answer
        Duplicate, // handled twice (as a request sent again on its way); the second answer comes
    };
    enum class ReleaseOrder { AsReceived, Reversed };
    static constexpr int kEveryCall = -1;

    explicit CInProcessServer(QObject *parent = nullptr);
    ~CInProcessServer() override;

    // False when the database could not be made; errorString() says why.
    bool start();
    QString errorString() const { return m_error; }
    // Any client URL does: the action is the last part of the path.
    static QUrl remoteUrl() { return QUrl(QStringLiteral("http://in-process.invalid/remote/")); }

    // The next `times` calls of the action (or all of them) meet the policy; then it answers.
    void setPolicy(const QString &action, Policy policy, int times = kEveryCall);
    void clearPolicies() { m_rules.clear(); }

    // Answers held so far, still waiting.
    int heldCount() const;
    void releaseHeld(ReleaseOrder order = ReleaseOrder::AsReceived);

    // Every call handled, by action, in order (a duplicated call twice).
    QStringList received;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    struct Rule
    {
        Policy policy = Policy::Answer;
        int times = kEveryCall;
    };
    struct Answer
    {
        QByteArray body;
        QByteArray contentType;
    };
    struct Held
    {
        QPointer<CInProcessReply> reply;
        Answer answer;
    };
    class Core;

    Policy takePolicy(const QString &action);
    Answer serve(const QByteArray &action, const QNetworkRequest &request, const QByteArray &body) const;

    std::unique_ptr<Core> m_core;
    QHash<QString, Rule> m_rules;
    QList<Held> m_held;
    QString m_error;
};
