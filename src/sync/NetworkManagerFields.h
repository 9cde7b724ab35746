#pragma once

// Helpers the network manager's source files share: reply properties, the protocol's date-time
// form and reading one field of an answer element.

#include "CJsonItem.h"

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
