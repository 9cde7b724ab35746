/*
 * Defines the mirelo.sync logging category, which by default drops debug messages.
 */
#include "SyncLog.h"

Q_LOGGING_CATEGORY(lcSync, "mirelo.sync", QtInfoMsg)
