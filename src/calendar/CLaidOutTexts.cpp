/*
 * Keeps text widths, elided strings and prepared layouts for one font at a time, so repeated
 * requests skip the measuring. Each lookup calls follow() first, which may empty the tables, then
 * computes and stores what is missing.
 */
#include "CLaidOutTexts.h"

#include <QFontMetrics>
#include <QTransform>

namespace {
// A long session sees many titles: past this the texts are made afresh.
constexpr qsizetype Kept = 4096;
} // namespace

void CLaidOutTexts::follow(const QFont &font)
{
    // The size is checked before inserting, so a table can reach 4097 entries and is emptied on
    // the next call. Alternating between two fonts empties all three at each switch.
    if (m_font != font || m_widths.size() > Kept || m_elided.size() > Kept || m_laidOut.size() > Kept) {
        m_widths.clear();
        m_elided.clear();
        m_laidOut.clear();
        m_font = font;
    }
}

int CLaidOutTexts::width(const QString &text, const QFont &font)
{
    follow(font);
    auto found = m_widths.constFind(text);
    if (found == m_widths.constEnd())
        found = m_widths.insert(text, QFontMetrics(font).horizontalAdvance(text));
    return *found;
}

QString CLaidOutTexts::elided(const QString &text, const QFont &font, int width)
{
    follow(font);
    // The width belongs to the key, since one title is cut differently at 80 and 120 pixels.
    const std::pair<QString, int> key(text, width);
    auto found = m_elided.constFind(key);
    if (found == m_elided.constEnd())
        found = m_elided.insert(key, QFontMetrics(font).elidedText(text, Qt::ElideRight, width));
    return *found;
}

QStaticText CLaidOutTexts::laidOut(const QString &text, const QFont &font)
{
    follow(font);
    auto found = m_laidOut.constFind(text);
    if (found == m_laidOut.constEnd()) {
        QStaticText made(text);
        // Plain text keeps a title containing tags from being read as markup.
        made.setTextFormat(Qt::PlainText);
        made.prepare(QTransform(), font);
        found = m_laidOut.insert(text, made);
    }
    return *found;
}
