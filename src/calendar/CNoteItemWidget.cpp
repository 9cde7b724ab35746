#include "CNoteItemWidget.h"

#include "CCalendarEntry.h"
#include "CLaidOutTexts.h"
#include "CNoteItem.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QResizeEvent>

CNoteItemWidget::CNoteItemWidget(QWidget *parent)
    : CHsWidget(parent)
{
    setMinimumSize(10, 10);
    // As wide as its line in the day cell: the title is cut only where the cell ends.
    setMaximumHeight(16);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    setHoverable(true);
    setPressable(true);
    setSelectable(true);
    setHoverColor(QColor(255, 160, 100));
    setPressColor(QColor(206, 83, 0));
    setSelectColor(QColor(255, 127, 39));
}

void CNoteItemWidget::setNoteItem(CNoteItem *note)
{
    if (m_noteItem)
        disconnect(m_noteItem, nullptr, this, nullptr);
    m_noteItem = note;
    forgetLayout();
    if (!note) {
        setToolTip(QString());
        update();
        return;
    }
    CHsWidget::setSelected(note->selected(), false);
    describe();
    // Keep icon and title current when the shared record changes (upload confirmed, edit saved).
    connect(note, &CNoteItem::itemStateChanged, this, &CNoteItemWidget::onNoteChanged);
    connect(note, &CNoteItem::titleChanged, this, &CNoteItemWidget::onNoteChanged);
    connect(note, &CNoteItem::typeChanged, this, &CNoteItemWidget::onNoteChanged);
    connect(note, &CNoteItem::setAtChanged, this, &CNoteItemWidget::onNoteChanged);
    connect(note, &CNoteItem::recurrenceChanged, this, &CNoteItemWidget::onNoteChanged);
    update();
}

bool CNoteItemWidget::setSelected(bool selected, bool notify)
{
    // A refused or unchanged request leaves the note alone. With notify on, selectedChanged goes
    // out before the note is updated below, so a directly connected slot may still read the old
    // state from the note.
    if (!CHsWidget::setSelected(selected, notify))
        return false;
    if (m_noteItem)
        m_noteItem->setSelected(selected);
    return true;
}

QString CNoteItemWidget::iconPath(const CNoteItem *note)
{
    if (!note)
        return QString();
    const int state = note->state();
    const bool local = state == StateNew || state == StateModified || state == StateDeleted;
    switch (note->type()) {
    case TypeNote:
        return local ? QStringLiteral(":/res/itemnote_local.png") : QStringLiteral(":/res/itemnote.png");
    case TypeSchedule:
        return local ? QStringLiteral(":/res/itemschedule_local.png") : QStringLiteral(":/res/itemschedule.png");
    // The empty path tells paintEvent to draw no icon.
    default:
        return QString();
    }
}

void CNoteItemWidget::setOccurrenceDay(const QDate &day)
{
    if (day == m_occurrenceDay)
        return;
    m_occurrenceDay = day;
    if (m_noteItem && m_noteItem->isSeries())
        describe();
}

QDateTime CNoteItemWidget::shownStart() const
{
    const QDateTime start = m_noteItem->setAt();
    if (!m_noteItem->isSeries() || !m_occurrenceDay.isValid() || !start.isValid())
        return start;
    return QDateTime(m_occurrenceDay, start.time());
}

void CNoteItemWidget::describe()
{
    setToolTip(toolTipText(m_noteItem, m_occurrenceDay));
    setAccessibleName(CCalendarEntry{m_noteItem, shownStart(), {}, {}, false}.accessibleText());
}

void CNoteItemWidget::onNoteChanged()
{
    forgetLayout();
    if (m_noteItem)
        describe();
    update();
}

QString CNoteItemWidget::toolTipText(const CNoteItem *note, const QDate &occurrenceDay)
{
    if (!note)
        return QString();
    // As "yyyy-MM-dd hh:mm" formats them, without a format parsed for each chip of a page.
    const auto dateText = [](const QDate &date) {
        return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
    };
    const auto timeOfDay = [](const QTime &time) { return QString::asprintf("%02d:%02d", time.hour(), time.minute()); };
    QDateTime setAt = note->setAt();
    if (note->isSeries() && occurrenceDay.isValid() && setAt.isValid())
        setAt = QDateTime(occurrenceDay, setAt.time());
    QString when;
    if (setAt.isValid() && setAt.date().year() >= 1000 && setAt.date().year() <= 9999)
        when = dateText(setAt.date()) + (note->isSchedule() ? QLatin1Char(' ') + timeOfDay(setAt.time()) : QString());
    else
        when = setAt.toString(note->isSchedule() ? QStringLiteral("yyyy-MM-dd hh:mm") : QStringLiteral("yyyy-MM-dd"));
    QString tip = note->title() + QLatin1Char('\n') + when;
    if (note->endAt().isValid())
        tip += QStringLiteral(" – ") + timeOfDay(note->endAt().time());
    if (note->isSeries())
        tip += QLatin1Char('\n') + tr("Repeats");
    const QString original = conflictOriginal(note->title());
    if (!original.isEmpty())
        tip += QLatin1Char('\n')
               + tr("Conflict copy of \"%1\": this version was changed on this computer while another device "
                    "changed the note.")
                     .arg(original);
    return tip;
}

QString CNoteItemWidget::timeText(const CNoteItem *note)
{
    if (!note || !note->isSchedule())
        return QString();
    // As "HH:mm" gives it, without a format parsed for each chip.
    const QTime time = note->setAt().time();
    if (!time.isValid())
        return QString();
    return QString::asprintf("%02d:%02d", time.hour(), time.minute());
}

namespace {

// A form of the conflict copy's title ("%1 (conflict copy %2)") as a pattern, with the text after
// the date: most titles fail on that alone, and compiling the pattern costs more than a page.
struct ConflictForm
{
    QString form;
    QString tail;
    QRegularExpression pattern;
};

ConflictForm conflictForm(const QString &form)
{
    ConflictForm made;
    made.form = form;
    const qsizetype first = form.indexOf(QLatin1String("%1"));
    const qsizetype second = form.indexOf(QLatin1String("%2"));
    if (first < 0 || second < first)
        return made; // no pattern: matches nothing
    made.tail = form.mid(second + 2);
    made.pattern = QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(form.left(first))
                                      + QStringLiteral("(.+)")
                                      + QRegularExpression::escape(form.mid(first + 2, second - first - 2))
                                      + QStringLiteral("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}")
                                      + QRegularExpression::escape(made.tail) + QStringLiteral("$"));
    return made;
}

QString conflictMatch(const ConflictForm &form, const QString &title)
{
    if (!form.pattern.isValid() || form.pattern.pattern().isEmpty() || !title.endsWith(form.tail))
        return QString();
    const QRegularExpressionMatch match = form.pattern.match(title);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

QString CNoteItemWidget::conflictOriginal(const QString &title)
{
    // The copy's title is made by the synchronisation in the language of the device that made
    // it: both the English form and this interface's are recognised. The translated form is
    // made again when the language changes.
    static const ConflictForm english = conflictForm(QStringLiteral("%1 (conflict copy %2)"));
    static ConflictForm translated;
    const QString form = QCoreApplication::translate("CSyncEngine", "%1 (conflict copy %2)");
    if (translated.form != form)
        translated = conflictForm(form);
    QString original = conflictMatch(english, title);
    if (original.isEmpty() && form != english.form)
        original = conflictMatch(translated, title);
    return original;
}

const QFont &CNoteItemWidget::chipFont() const
{
    if (!m_fontsValid) {
        m_chipFont = font();
        m_chipFont.setPointSize(10);
        m_chipFont.setFamily(QStringLiteral("Calibri"));
        m_timeFont = m_chipFont;
        m_timeFont.setBold(true);
        m_fontsValid = true;
    }
    return m_chipFont;
}

const QFont &CNoteItemWidget::timeFont() const
{
    chipFont();
    return m_timeFont;
}

const CNoteItemWidget::Layout &CNoteItemWidget::layout() const
{
    if (m_layoutValid)
        return m_layout;
    m_layout = Layout();
    m_layoutValid = true;
    if (!m_noteItem)
        return m_layout;
    static CLaidOutTexts times;
    static CLaidOutTexts titles;
    m_layout.time = timeText(m_noteItem);
    if (!m_layout.time.isEmpty()) {
        m_layout.titleLeft = 17 + times.width(m_layout.time, timeFont()) + 4;
        m_layout.timeText = times.laidOut(m_layout.time, timeFont());
    }
    m_layout.repeatMark = m_noteItem->isSeries() || m_noteItem->isOverride();
    const int titleWidth = qMax(0, width() - m_layout.titleLeft - (m_layout.repeatMark ? RepeatMarkWidth : 0));
    m_layout.title = titles.elided(m_noteItem->title(), chipFont(), titleWidth);
    m_layout.titleText = titles.laidOut(m_layout.title, chipFont());
    m_layout.conflict = !conflictOriginal(m_noteItem->title()).isEmpty();
    return m_layout;
}

bool CNoteItemWidget::showsRepeatMark() const
{
    return m_noteItem && layout().repeatMark;
}

QString CNoteItemWidget::shownTitle() const
{
    if (!m_noteItem)
        return QString();
    return layout().title;
}

void CNoteItemWidget::resizeEvent(QResizeEvent *event)
{
    CHsWidget::resizeEvent(event);
    forgetLayout();
}

void CNoteItemWidget::changeEvent(QEvent *event)
{
    CHsWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_fontsValid = false;
        forgetLayout();
    }
}

void CNoteItemWidget::paintRepeatMark(QPainter &painter) const
{
    // Two thirds of a circle with an arrow head, drawn in the chip's text colour; drawn once per
    // size and pixel ratio (an antialiased arc is slow to stroke for every chip).
    const qreal size = qMin<qreal>(RepeatMarkWidth - 2, height() - 4);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QString key = QStringLiteral("mirelo-repeat-mark-%1-%2").arg(height()).arg(ratio);
    QPixmap mark;
    if (!QPixmapCache::find(key, &mark)) {
        mark = QPixmap(QSize(RepeatMarkWidth, height()) * ratio);
        mark.setDevicePixelRatio(ratio);
        mark.fill(Qt::transparent);
        QPainter drawing(&mark);
        const QRectF ring(1, (height() - size) / 2, size, size);
        drawing.setRenderHint(QPainter::Antialiasing);
        drawing.setPen(QPen(QColor(120, 120, 120), 1.2));
        drawing.setBrush(Qt::NoBrush);
        drawing.drawArc(ring, 90 * 16, 270 * 16);
        const QPointF tip(ring.center().x(), ring.top());
        drawing.setBrush(QColor(120, 120, 120));
        drawing.drawPolygon(QPolygonF({tip + QPointF(2.5, 0), tip + QPointF(-0.5, -2.5), tip + QPointF(-0.5, 2.5)}));
        drawing.end();
        QPixmapCache::insert(key, mark);
    }
    painter.drawPixmap(QPointF(width() - RepeatMarkWidth, 0), mark);
}

bool CNoteItemWidget::isHighlighted() const
{
    return isPressed() || isHovered() || isSelected();
}

void CNoteItemWidget::paintEvent(QPaintEvent *event)
{
    CHsWidget::paintEvent(event);
    // In a day cell the cell draws the chip beneath it, one painter for all its chips; a chip
    // draws itself on its highlight only.
    if (!m_noteItem || (m_paintedByCell && !isHighlighted()))
        return;
    QPainter painter(this);
    paintContent(painter);
}

void CNoteItemWidget::paintContent(QPainter &painter) const
{
    if (!m_noteItem)
        return;
    painter.setFont(chipFont());

    const QString icon = iconPath(m_noteItem);
    if (!icon.isEmpty()) {
        // Keyed by the path alone: loading by file name asks the resource's time stamp every time.
        QPixmap pixmap; // a missing icon loads as null and draws nothing
        if (!QPixmapCache::find(icon, &pixmap) && pixmap.load(icon))
            QPixmapCache::insert(icon, pixmap);
        if (!pixmap.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(QRect(0, 0, qMin(width(), 16), height()), pixmap);
        }
    }

    // Drawn from the top of the chip, as a line of text in its rectangle would be.
    const Layout &shown = layout();
    if (!shown.time.isEmpty()) {
        painter.setFont(timeFont());
        painter.setPen(QColor(58, 88, 129));
        painter.drawStaticText(QPointF(17, 0), shown.timeText);
        painter.setFont(chipFont());
    }
    painter.setPen(QColor(120, 120, 120));
    painter.drawStaticText(QPointF(shown.titleLeft, 0), shown.titleText);
    if (shown.repeatMark)
        paintRepeatMark(painter);

    // A conflict copy carries a red corner, so that it and its original do not look the same.
    if (shown.conflict) {
        const int size = qMin(8, height());
        const QPointF corner[3] = {QPointF(width() - size, 0), QPointF(width(), 0), QPointF(width(), size)};
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(200, 40, 40));
        painter.drawPolygon(corner, 3);
    }
}
