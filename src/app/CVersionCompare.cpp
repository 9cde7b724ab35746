/*
 * Reads both texts as number pairs and compares the first numbers, using the second ones only to
 * break a tie.
 */
#include "CVersionCompare.h"

namespace {

struct Version
{
    int major = 0;
    int minor = 0;
};

Version parse(const QString &text)
{
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    Version v;
    v.major = (dot < 0 ? text : text.left(dot)).toInt();
    v.minor = dot < 0 ? 0 : text.mid(dot + 1).toInt();
    return v;
}

} // namespace

bool isNewerVersion(const QString &candidate, const QString &current)
{
    const Version a = parse(candidate);
    const Version b = parse(current);
    // Equal pairs give false, as for 1.6 against 1.6.
    return a.major > b.major || (a.major == b.major && a.minor > b.minor);
}
