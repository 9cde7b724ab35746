#pragma once

#include <QDate>
#include <QString>

// The lunar labels as the packed table of month lengths for lunar years 1921-2020 gave them
// (8 February 1921 .. 11 February 2021), kept only as a reference for regression checks and
// the benchmark.
QString packedLunarLabel(const QDate &date, int mode);
