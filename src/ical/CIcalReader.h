#pragma once

#include "CIcalLimits.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>

#include <memory>

#include <libical/ical.h>

struct CIcalComponentFree
{
    void operator()(icalcomponent *component) const { icalcomponent_free(component); }
};
using CIcalComponentPtr = std::unique_ptr<icalcomponent, CIcalComponentFree>;

// Splits an iCalendar file into its calendars' components by their BEGIN and END lines, each
// with the line it starts on, and hands each one to libical alone: a broken component is
// named and skipped without taking its neighbours with it.
class CIcalReader
{
    Q_DECLARE_TR_FUNCTIONS(CIcalReader)
public:
    struct Calendar
    {
        int line = 0;
        // The zone its floating times are in (X-WR-TIMEZONE), empty for local time.
        QString floatingZone;
        // METHOD, upper case: CANCEL says its components are called off.
        QString method;
    };
    struct Block
    {
        QByteArray name; // upper case: VEVENT, VTIMEZONE, ...
        int line = 0;
        int calendar = 0;
        qsizetype begin = 0;
        qsizetype end = 0;
        // Why it cannot be read; empty when it can.
        QString broken;
    };

    explicit CIcalReader(const CIcalLimits &limits = CIcalLimits());

    // False with error() set when nothing of the file can be imported.
    bool readFile(const QString &fileName);
    bool readBytes(const QByteArray &bytes);
    QString error() const { return m_error; }

    const QList<Calendar> &calendars() const { return m_calendars; }
    const QList<Block> &blocks() const { return m_blocks; }
    // libical's tree of one block; null with the reason when libical cannot make one.
    CIcalComponentPtr parse(const Block &block, QString *reason) const;
    QByteArray textOf(const Block &block) const;

private:
    bool scan();
    bool fail(int line, const QString &text);

    CIcalLimits m_limits;
    QByteArray m_bytes;
    QList<Calendar> m_calendars;
    QList<Block> m_blocks;
    QString m_error;
};
