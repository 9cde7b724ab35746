#pragma once

#include <QDateTime>
#include <QStringList>

class CDatabaseManager;

namespace BenchSupport {

// The rules of `count` series, mixed a quarter each: daily, weekly on two days, monthly (on a
// day or on the 2nd Tuesday), lunar (yearly, or 初一 and 十五); every fifth one counted.
QStringList seriesRules(int count);
// Adds those series to the logged-in store, starting at random times from `first` on (five
// years wide), in one transaction.
bool addSeries(CDatabaseManager &store, int count, const QDateTime &first, quint32 seed);
// The start of the i-th series addSeries made with that seed.
QDateTime seriesStart(int i, const QDateTime &first, quint32 seed);

} // namespace BenchSupport
