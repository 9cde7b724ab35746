#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class CNoteItem;

// The scope of a change made to one occurrence of a series.
enum class CSeriesScope {
    ThisOccurrence, // an override (saving) or an exception (deleting)
    ThisAndFollowing, // the series ends before it, a new series goes on from it
    All // the series itself
};

// Works out what saving or deleting an occurrence of a series changes, without touching a store:
// the caller applies the plan through its engine (inserts, then saves, then deletions), so that
// every change is stored and sent like any edit.
class CSeriesEdit
{
public:
    struct Plan
    {
        QList<CNoteItem *> inserts; // new notes, owned by the caller
        QList<CNoteItem *> saves; // edited copies of existing notes (same local id), owned by the caller
        QList<CNoteItem *> deletes; // existing notes to delete (not owned)
        QString error; // set, and nothing planned, when the change cannot be made

        Plan() = default;
        Plan(Plan &&) = default;
        Plan &operator=(Plan &&) = default;
        Plan(const Plan &) = delete;
        Plan &operator=(const Plan &) = delete;
        ~Plan(); // deletes what was not taken out of inserts and saves
    };

    // `series`: the series note; `overrides`: the notes standing in for its occurrences;
    // `originalStart`: the occurrence's start as the series gives it; `edited`: the user's
    // version of that occurrence (type, title, start, end, content, and the rule for All and
    // ThisAndFollowing).
    static Plan save(const CNoteItem &series, const QList<CNoteItem *> &overrides, const QDateTime &originalStart,
                     const CNoteItem &edited, CSeriesScope scope);
    static Plan remove(const CNoteItem &series, const QList<CNoteItem *> &overrides, const QDateTime &originalStart,
                       CSeriesScope scope);
};
