#include "CRequestLog.h"

#include "ServerLogging.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>

namespace {

struct RequestState
{
    QElapsedTimer timer;
    QByteArray action;
    qint64 userId = 0;
    int result = -1;
};

thread_local RequestState t_request;

} // namespace

void CRequestLog::begin()
{
    t_request = RequestState();
    t_request.timer.start();
}

void CRequestLog::record(const QByteArray &action, qint64 userId, int result)
{
    t_request.action = action;
    t_request.userId = userId;
    t_request.result = result;
}

void CRequestLog::finish(const QByteArray &method, int status)
{
    // A malformed request line can hold anything, so only a plain method name is logged.
    static const QRegularExpression plainMethod(QStringLiteral("^[A-Z]{1,16}$"));
    const QByteArray shownMethod = plainMethod.match(QString::fromLatin1(method)).hasMatch() ? method : "-";
    const qint64 ms = t_request.timer.isValid() ? t_request.timer.elapsed() : 0;
    qCInfo(lcServerRequest).noquote().nospace()
        << QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) << ' ' << shownMethod
        << " action=" << (t_request.action.isEmpty() ? QByteArray("-") : t_request.action)
        << " user=" << (t_request.userId > 0 ? QByteArray::number(t_request.userId) : QByteArray("-"))
        << " result=" << (t_request.result >= 0 ? QByteArray::number(t_request.result) : QByteArray("-"))
        << " status=" << status << " time=" << ms << "ms";
    t_request = RequestState();
}
