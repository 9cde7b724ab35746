#pragma once

#include <QString>

// Account names as they are registered: NFKC-normalised, without invisible
// characters, in one script (or one of the usual mixes of East Asian
// writing with Latin), and not a look-alike of an existing name. Look-alikes
// share a skeleton: the name decomposed, without marks and format
// characters, case-folded, with each letter that reads like a Latin letter
// or digit in common fonts replaced by that one.
class CAccountName
{
public:
    static QString normalized(const QString &name);
    // Why a normalised name cannot be registered; empty when it can.
    static QString problem(const QString &name);
    static QString skeleton(const QString &name);
};
