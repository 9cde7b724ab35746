#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QString>

#include <utility>

// Texts of the month page measured, cut and laid out once for a font, and kept (a bounded
// number). A series shows on every day of a page, the times of day, day numbers and lunar
// labels are few: without this a page turn shapes the same texts anew for every cell and paint.
class CLaidOutTexts
{
public:
    int width(const QString &text, const QFont &font);
    // The text cut with "…" at the end to fit the width.
    QString elided(const QString &text, const QFont &font, int width);
    // Ready to draw with QPainter::drawStaticText in that font.
    QStaticText laidOut(const QString &text, const QFont &font);

private:
    void follow(const QFont &font);

    QFont m_font;
    QHash<QString, int> m_widths;
    QHash<std::pair<QString, int>, QString> m_elided;
    QHash<QString, QStaticText> m_laidOut;
};
