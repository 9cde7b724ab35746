#pragma once

#include <QList>

// Places time blocks of one day side by side where they overlap: each block gets a column, and
// every block of a group of overlapping blocks (joined through any chain of overlaps) shares
// that group's column count, so their widths line up. A block ending when another starts does
// not overlap it.
class COverlapLayout
{
public:
    struct Span
    {
        int start = 0; // minutes (or any unit) from the day's start
        int end = 0; // after start; an empty span is treated as one unit long
    };
    struct Place
    {
        int column = 0;
        int columns = 1;
    };

    // One place per span, in the order given.
    static QList<Place> arrange(const QList<Span> &spans);
};
