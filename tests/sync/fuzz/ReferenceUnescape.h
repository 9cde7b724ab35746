#pragma once

#include <QString>

// The reader's escape rules written out literally, as a chain of seven replacements over the
// whole text, each on the previous one's result: the independent reference for its one-pass
// unescaping.
QString referenceUnescape(const QString &text);
