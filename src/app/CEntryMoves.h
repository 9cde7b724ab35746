#pragma once

#include "CCalendarEntry.h"
#include "CNoteRecurrence.h"
#include "CSeriesEdit.h"

#include <QDateTime>
#include <QList>
#include <QString>

class CSyncEngine;

// Moves and copies dropped in the time views, through the engine's note commands (the store and
// the upload queue, as an edit), and their undoing, last first.
class CEntryMoves
{
public:
    explicit CEntryMoves(CSyncEngine &engine)
        : m_engine(engine)
    {
    }

    // The store's error text, empty on success.
    QString move(CNoteItem *note, const QDateTime &start, const QDateTime &end);
    QString copy(CNoteItem *note, const QDateTime &start, const QDateTime &end);
    // A move of a series' occurrence: applies the plan (inserts, saves, deletions, as an edit
    // does) and keeps what undo needs: the notes it added and what the saved ones held before.
    // A plan that deletes notes is applied but cannot be taken back (nor the steps before it).
    QString applySeriesMove(CSeriesEdit::Plan &plan);
    bool canUndo() const { return !m_done.isEmpty(); }
    // The next undo changes a series, whose days reach beyond any one date.
    bool undoChangesSeries() const { return !m_done.isEmpty() && m_done.last().kind == Done::Kind::Series; }
    QString undo();
    // After a logout or a cleared store the recorded ids mean nothing.
    void clear() { m_done.clear(); }

private:
    // What a series move changed in a note it saved.
    struct Before
    {
        int localId = 0;
        QDateTime start;
        QDateTime end;
        CNoteRecurrence recurrence;
    };
    struct Done
    {
        enum class Kind { Move, Copy, Series } kind = Kind::Move;
        int localId = 0;
        QDateTime start; // a move's start and end before it
        QDateTime end;
        QList<int> added; // a series move's new notes (an override, the following series)
        QList<Before> saved;
    };
    QString undoSeries(const Done &done);
    QString withdrawUnsent(CNoteItem *note);
    QString returnOverride(CNoteItem *note);
    QString saveTimes(CNoteItem *note, const QDateTime &start, const QDateTime &end);

    CSyncEngine &m_engine;
    QList<Done> m_done;
};
