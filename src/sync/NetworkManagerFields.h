#pragma once

// Helpers the network manager's source files share: reply properties, the protocol's date-time
// form and reading one field of an answer element.

#include "CJsonItem.h"

#include <QDateTime>
#include <QString>

namespace NetworkManagerFields {

inline constexpr char actionProperty[] = "mireloAction";
inline constexpr char handledProperty[] = "mireloHandled";
// The account a login or registration was sent for.
inline constexpr char loginAccountProperty[] = "mireloLoginAccount";
// Why the manager itself aborted a call (a NetworkError value).
inline constexpr char abortReasonProperty[] = "mireloAbortReason";

inline QString dateTimeFormat()
{
    return QStringLiteral("yyyy-MM-dd hh:mm:ss");
}

// A "yyyy-MM-dd hh:mm:ss" local time. The usual form is read digit by digit: QDateTime's
// format parser cost half of reading a list page. Anything else goes to that parser.
inline QDateTime dateTimeOf(const QString &text)
{
    const auto digits = [&text](int from, int count, int &out) {
        out = 0;
        for (int i = from; i < from + count; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                return false;
            out = out * 10 + int(c - u'0');
        }
        return true;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (text.size() == 19 && text.at(4) == u'-' && text.at(7) == u'-' && text.at(10) == u' ' && text.at(13) == u':'
        && text.at(16) == u':' && digits(0, 4, year) && digits(5, 2, month) && digits(8, 2, day) && digits(11, 2, hour)
        && digits(14, 2, minute) && digits(17, 2, second)) {
        const QDate date(year, month, day);
        const QTime time(hour, minute, second);
        if (!date.isValid() || !time.isValid())
            return QDateTime();
        return QDateTime(date, time);
    }
    return QDateTime::fromString(text, dateTimeFormat());
}

inline QString fieldOf(const CJsonItem &element, const QString &name)
{
    QString text;
    element.findValue(name, text, false);
    return text;
}

inline int numberOf(const CJsonItem &element, const QString &name)
{
    return fieldOf(element, name).toInt(); // 0 when empty or not a number
}

} // namespace NetworkManagerFields
