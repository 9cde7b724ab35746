#pragma once

#include <QLoggingCategory>

// One line per request; never carries a password or a login token.
Q_DECLARE_LOGGING_CATEGORY(lcServerRequest)
// Start-up, storage and other service messages.
Q_DECLARE_LOGGING_CATEGORY(lcServer)
