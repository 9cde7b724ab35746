#pragma once

#include "CCalendarEntry.h"

#include <QFont>
#include <QRawFont>
#include <QRect>
#include <QString>

class QPainter;
class QPalette;

// A schedule's block in the time grid, or a chip in the row above it: its entry, where it stands
// and how it looks. Not a widget: the grid or header paints it and takes the mouse for it, and
// their accessibility interfaces expose each block as a child.
class CEntryBlock
{
public:
    // The glyph table labels are drawn from, kept by the widget that paints the blocks (it
    // follows the painter's font).
    struct Glyphs
    {
        QFont font;
        QRawFont raw;
    };

    CEntryBlock() = default;
    explicit CEntryBlock(const CCalendarEntry &entry) { setEntry(entry); }

    const CCalendarEntry &entry() const { return m_entry; }
    // Blocks are kept and given new entries as the views turn pages.
    void setEntry(const CCalendarEntry &entry);
    QRect geometry() const { return m_geometry; }
    void setGeometry(const QRect &geometry) { m_geometry = geometry; }
    int height() const { return m_geometry.height(); }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }
    // Drawn faint while it stands in for a block being dragged (a copy leaves it in place).
    bool isGhost() const { return m_ghost; }
    void setGhost(bool ghost) { m_ghost = ghost; }

    // "date, lunar date, title, time".
    QString accessibleName() const { return m_entry.accessibleText(); }
    // Title, time range, and the lunar date when lunar labels are on.
    QString toolTip() const;
    void paint(QPainter &painter, const QPalette &palette, Glyphs &glyphs) const;

private:
    CCalendarEntry m_entry;
    QRect m_geometry;
    bool m_selected = false;
    bool m_ghost = false;
};
