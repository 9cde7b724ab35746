#pragma once

#include <QString>

// "major.minor" comparison of the About box: the text is split at its first '.', each
// half read as a decimal number (0 when it is not one), so 1.10 > 1.6 and 1.6.2 == 1.0.
bool isNewerVersion(const QString &candidate, const QString &current);
