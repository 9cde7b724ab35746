#include "COverlapLayout.h"

#include <algorithm>
#include <numeric>
#include <vector>

QList<COverlapLayout::Place> COverlapLayout::arrange(const QList<Span> &spans)
{
    const int count = int(spans.size());
    QList<Place> places(count);
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    const auto endOf = [&spans](int i) { return std::max(spans[i].end, spans[i].start + 1); };
    // Earlier first; of two starting together the longer first, so it takes the left column.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (spans[a].start != spans[b].start)
            return spans[a].start < spans[b].start;
        return endOf(a) > endOf(b);
    });

    std::vector<int> columnEnds; // per column of the current group: where its last block ends
    std::vector<int> group; // indexes of the current group
    int groupEnd = 0;
    const auto closeGroup = [&]() {
        for (int i : group)
            places[i].columns = int(columnEnds.size());
        group.clear();
        columnEnds.clear();
    };
    for (int i : order) {
        if (!group.empty() && spans[i].start >= groupEnd)
            closeGroup();
        int column = 0;
        while (column < int(columnEnds.size()) && columnEnds[column] > spans[i].start)
            ++column;
        if (column == int(columnEnds.size()))
            columnEnds.push_back(endOf(i));
        else
            columnEnds[column] = endOf(i);
        places[i].column = column;
        group.push_back(i);
        groupEnd = group.size() == 1 ? endOf(i) : std::max(groupEnd, endOf(i));
    }
    closeGroup();
    return places;
}
