#include "CEntryBlock.h"

#include "CNoteItem.h"
#include "CSettings.h"
#include "LunarDayCell.h"

#include <QGlyphRun>
#include <QPainter>
#include <QPalette>
#include <QRawFont>

namespace {
// Labels drawn straight from the font's glyph table when it holds every character: a page of
// blocks is painted without shaping each label again. Anything else (another script, a character
// from a fallback font) goes through the text layout.
void drawLabel(QPainter &painter, const QPoint &baseline, const QString &text)
{
    static QFont rawOf;
    static QRawFont raw;
    const QFont &font = painter.font();
    if (!raw.isValid() || font != rawOf) {
        rawOf = font;
        raw = QRawFont::fromFont(font);
    }
    bool plain = raw.isValid();
    for (const QChar c : text) {
        if (c.unicode() >= 0x0300 || c.isSpace() != (c == QLatin1Char(' '))) {
            plain = false;
            break;
        }
    }
    QList<quint32> glyphs = plain ? raw.glyphIndexesForString(text) : QList<quint32>();
    if (plain && glyphs.contains(0u))
        plain = false;
    if (!plain) {
        painter.drawText(baseline, text);
        return;
    }
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    QPointF at(0, 0);
    for (const QPointF &advance : advances) {
        positions << at;
        at += advance;
    }
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter.drawGlyphRun(baseline, run);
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

void CEntryBlock::paint(QPainter &painter, const QPalette &palette) const
{
    // Plain rectangles and unwrapped lines clipped to the block: a week paints two hundred.
    const bool schedule = m_entry.note && m_entry.note->isSchedule();
    QColor fill = schedule ? QColor(255, 190, 140) : QColor(190, 215, 245);
    if (m_selected)
        fill = schedule ? QColor(255, 127, 39) : QColor(90, 150, 220);
    if (m_ghost)
        fill.setAlpha(90);
    const QRect box = m_geometry.adjusted(0, 0, -2, -1);
    painter.save();
    painter.fillRect(box, fill);
    painter.setPen(fill.darker(130));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
    if (m_selected) {
        // The keyboard's place must show even on the selected colour.
        painter.setPen(QPen(palette.color(QPalette::Highlight).darker(150), 1, Qt::DotLine));
        painter.drawRect(box.adjusted(2, 2, -2, -2));
    }

    QString title = m_entry.note ? m_entry.note->title() : QString();
    if (m_entry.recurring)
        title += QStringLiteral(" ↻");
    painter.setPen(m_selected ? QColor(Qt::white) : QColor(40, 40, 40));
    painter.setClipRect(box.adjusted(1, 1, -1, -1), Qt::IntersectClip);
    const QFontMetrics metrics = painter.fontMetrics();
    const int line = metrics.height();
    int baseline = box.top() + 1 + metrics.ascent();
    if (schedule && !m_entry.isAllDay()) {
        const QString time = clockText(m_entry.start.time());
        if (box.height() >= 2 * line + 2) {
            drawLabel(painter, QPoint(box.left() + 4, baseline), time);
            baseline += line;
        } else {
            title = time + QLatin1Char(' ') + title;
        }
    } else {
        baseline = box.top() + (box.height() - line) / 2 + metrics.ascent();
    }
    drawLabel(painter, QPoint(box.left() + 4, baseline), title);
    painter.restore();
}
