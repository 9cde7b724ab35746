#pragma once

#include "CIcalLimits.h"

#include <QCoreApplication>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

class CDatabaseManager;
class CIcalReader;

// Imports an iCalendar file into the current account of a store, in one transaction: either
// every readable component becomes or updates its note, or (a file that is not iCalendar, cut
// short, over a limit, a store error) nothing changes. Components are found again by their UID
// (and RECURRENCE-ID), through this device's links or the series uid the notes carry to every
// device, so importing a file twice updates its notes instead of adding them again.
// New notes are unsent (state 1), updated ones changed (2): the next synchronisation sends them.
class CIcalImporter
{
    Q_DECLARE_TR_FUNCTIONS(CIcalImporter)
public:
    struct Skip
    {
        int line = 0;
        QString component; // VEVENT, ...
        QString reason;
        // "line 12: VEVENT "Dentist": it has no start (DTSTART)."
        QString text() const;
    };
    // Called now and then while the file is read, with the components done and their number;
    // false stops the import, which then changes nothing. The store is not written meanwhile (it
    // is after the last call, in one transaction), so the caller may handle events here.
    using Progress = std::function<bool(int done, int total)>;

    explicit CIcalImporter(CDatabaseManager &store, const CIcalLimits &limits = CIcalLimits());

    void setProgress(Progress progress) { m_progress = std::move(progress); }
    // False with error() when nothing was imported.
    bool importFile(const QString &fileName);
    bool importBytes(const QByteArray &bytes);

    QString error() const { return m_error; }
    int added() const { return m_added; }
    int updated() const { return m_updated; }
    int skipped() const { return int(m_skips.size()); }
    const QList<Skip> &skips() const { return m_skips; }
    // Remarks on components imported (an unknown zone read as local), as skips are written.
    const QList<Skip> &remarks() const { return m_remarks; }
    // The local ids of the notes added or updated, in file order (series before their overrides).
    const QList<int> &noteIds() const { return m_noteIds; }

private:
    bool run(CIcalReader &reader);
    void reset();
    bool failWith(const QString &text);

    CDatabaseManager &m_store;
    CIcalLimits m_limits;
    Progress m_progress;
    QString m_error;
    int m_added = 0;
    int m_updated = 0;
    QList<Skip> m_skips;
    QList<Skip> m_remarks;
    QList<int> m_noteIds;
};
