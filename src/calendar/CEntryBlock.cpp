#include "CEntryBlock.h"

#include "CNoteItem.h"
#include "CSettings.h"
#include "LunarDayCell.h"

#include <QGlyphRun>
#include <QPainter>
#include <QPalette>
#include <QRawFont>

namespace {
// Characters drawn one glyph each, with no shaping: Latin, Greek, Cyrillic, symbols and arrows,
// CJK and full-width forms.
bool needsNoShaping(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool simple = (u >= 0x20 && u < 0x0300) || (u >= 0x0370 && u < 0x0530) || (u >= 0x2000 && u < 0x2c00)
                            || (u >= 0x3000 && u < 0xa000) || (u >= 0xff00 && u < 0xfff0);
        if (!simple)
            return false;
    }
    return true;
}

// A label drawn straight from the font's glyph table when it holds every character (a page of
// blocks is painted without shaping each label again), cut after the last glyph that fits.
// Anything else (another script, a character from a fallback font) goes through the text layout,
// clipped to the same box.
void drawLabel(QPainter &painter, CEntryBlock::Glyphs &table, const QRect &box, int baseline, const QString &text)
{
    const QFont &font = painter.font();
    if (!table.raw.isValid() || font != table.font) {
        table.font = font;
        table.raw = QRawFont::fromFont(font);
    }
    const QRawFont &raw = table.raw;
    QList<quint32> glyphs;
    if (raw.isValid() && needsNoShaping(text))
        glyphs = raw.glyphIndexesForString(text);
    if (glyphs.isEmpty() || glyphs.contains(0u)) {
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        return;
    }
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    qreal at = 0;
    for (const QPointF &advance : advances) {
        if (at + advance.x() > box.width())
            break;
        positions << QPointF(at, 0);
        at += advance.x();
    }
    if (positions.isEmpty())
        return;
    glyphs.resize(positions.size());
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter.drawGlyphRun(QPointF(box.left(), baseline), run);
}

// "HH:mm" without going through the locale's formatter, once per block and page.
QString clockText(const QTime &time)
{
    const char text[] = {char('0' + time.hour() / 10), char('0' + time.hour() % 10), ':',
                         char('0' + time.minute() / 10), char('0' + time.minute() % 10)};
    return QString::fromLatin1(text, sizeof text);
}
} // namespace

void CEntryBlock::setEntry(const CCalendarEntry &entry)
{
    m_entry = entry;
    m_selected = false;
    m_ghost = false;
}

QString CEntryBlock::toolTip() const
{
    QStringList lines;
    lines << (m_entry.note ? m_entry.note->title() : QString());
    if (m_entry.note && m_entry.note->isSchedule()) {
        const QDateTime end = m_entry.shownEnd();
        QString range = m_entry.start.time().toString(QStringLiteral("HH:mm")) + QStringLiteral("–");
        if (end.date() != m_entry.start.date())
            range += QLocale().toString(end.date(), QLocale::ShortFormat) + QLatin1Char(' ');
        lines << range + end.time().toString(QStringLiteral("HH:mm"));
    }
    const CSettings *settings = globalSettings();
    if (settings && settings->showLunar()) {
        const QString lunar = lunarDateText(m_entry.start.date());
        if (!lunar.isEmpty())
            lines << lunar;
    }
    return lines.join(QLatin1Char('\n'));
}

void CEntryBlock::paint(QPainter &painter, const QPalette &palette, Glyphs &glyphs) const
{
    // Plain rectangles and unwrapped lines cut to the block: a week paints two hundred.
    const bool schedule = m_entry.note && m_entry.note->isSchedule();
    QColor fill = schedule ? QColor(255, 190, 140) : QColor(190, 215, 245);
    QColor edge = schedule ? QColor(196, 146, 107) : QColor(146, 165, 188);
    if (m_selected) {
        fill = schedule ? QColor(255, 127, 39) : QColor(90, 150, 220);
        edge = fill.darker(130);
    }
    if (m_ghost) {
        fill.setAlpha(90);
        edge.setAlpha(90);
    }
    const QRect box = m_geometry.adjusted(0, 0, -2, -1);
    painter.fillRect(box, fill);
    // The outline as four fills, where a drawn rectangle's pen would cover it.
    painter.fillRect(QRect(box.left(), box.top(), box.width() + 1, 1), edge);
    painter.fillRect(QRect(box.left(), box.top() + box.height(), box.width() + 1, 1), edge);
    painter.fillRect(QRect(box.left(), box.top() + 1, 1, box.height() - 1), edge);
    painter.fillRect(QRect(box.left() + box.width(), box.top() + 1, 1, box.height() - 1), edge);
    if (m_selected) {
        painter.setBrush(Qt::NoBrush);
        // The keyboard's place must show even on the selected colour.
        painter.setPen(QPen(palette.color(QPalette::Highlight).darker(150), 1, Qt::DotLine));
        painter.drawRect(box.adjusted(2, 2, -2, -2));
    }

    QString title = m_entry.note ? m_entry.note->title() : QString();
    if (m_entry.recurring)
        title += QStringLiteral(" ↻");
    painter.setPen(m_selected ? QColor(Qt::white) : QColor(40, 40, 40));
    const QFontMetrics metrics = painter.fontMetrics();
    const int line = metrics.height();
    const QRect inside = box.adjusted(4, 1, -2, -1);
    if (inside.height() < line) {
        // Too low for a line: clipped, as the layout path does.
        painter.save();
        painter.setClipRect(inside, Qt::IntersectClip);
        painter.drawText(inside.left(), inside.top() + metrics.ascent(),
                         schedule && !m_entry.isAllDay() ? clockText(m_entry.start.time()) + QLatin1Char(' ') + title
                                                         : title);
        painter.restore();
        return;
    }
    int top = inside.top();
    if (schedule && !m_entry.isAllDay()) {
        const QString time = clockText(m_entry.start.time());
        if (inside.height() >= 2 * line) {
            drawLabel(painter, glyphs, QRect(inside.left(), top, inside.width(), line), top + metrics.ascent(), time);
            top += line;
        } else {
            title = time + QLatin1Char(' ') + title;
        }
    } else {
        top = box.top() + (box.height() - line) / 2;
    }
    drawLabel(painter, glyphs, QRect(inside.left(), top, inside.width(), line), top + metrics.ascent(), title);
}
