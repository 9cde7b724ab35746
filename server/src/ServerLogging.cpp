/*
 * Defines the two logging categories under the names filter rules use.
 */
#include "ServerLogging.h"

Q_LOGGING_CATEGORY(lcServerRequest, "mirelo.server.request")
Q_LOGGING_CATEGORY(lcServer, "mirelo.server")
