#include "CNoteItemWidget.h"

#include "CCalendarEntry.h"
#include "CNoteItem.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QTextOption>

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
    if (!note) {
        setToolTip(QString());
        update();
        return;
    }
    CHsWidget::setSelected(note->selected(), false);
    setToolTip(toolTipText(note));
    setAccessibleName(CCalendarEntry{note, note->setAt(), {}, {}, false}.accessibleText());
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
    default:
        return QString();
    }
}

void CNoteItemWidget::onNoteChanged()
{
    if (m_noteItem)
        setToolTip(toolTipText(m_noteItem));
    update();
}

QString CNoteItemWidget::toolTipText(const CNoteItem *note)
{
    if (!note)
        return QString();
    const QString when = note->setAt().toString(note->isSchedule() ? QStringLiteral("yyyy-MM-dd hh:mm")
                                                                   : QStringLiteral("yyyy-MM-dd"));
    QString tip = note->title() + QLatin1Char('\n') + when;
    if (note->endAt().isValid())
        tip += QStringLiteral(" – ") + note->endAt().toString(QStringLiteral("hh:mm"));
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
    return note && note->isSchedule() ? note->setAt().toString(QStringLiteral("HH:mm")) : QString();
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

QFont CNoteItemWidget::chipFont() const
{
    QFont chip = font();
    chip.setPointSize(10);
    chip.setFamily(QStringLiteral("Calibri"));
    return chip;
}

int CNoteItemWidget::titleLeft() const
{
    const QString time = timeText(m_noteItem);
    if (time.isEmpty())
        return 17;
    QFont bold = chipFont();
    bold.setBold(true);
    return 17 + QFontMetrics(bold).horizontalAdvance(time) + 4;
}

bool CNoteItemWidget::showsRepeatMark() const
{
    return m_noteItem && (m_noteItem->isSeries() || m_noteItem->isOverride());
}

int CNoteItemWidget::titleWidth() const
{
    return qMax(0, width() - titleLeft() - (showsRepeatMark() ? RepeatMarkWidth : 0));
}

QString CNoteItemWidget::shownTitle() const
{
    if (!m_noteItem)
        return QString();
    return QFontMetrics(chipFont()).elidedText(m_noteItem->title(), Qt::ElideRight, titleWidth());
}

void CNoteItemWidget::paintRepeatMark(QPainter &painter) const
{
    // Two thirds of a circle with an arrow head, drawn in the chip's text colour.
    const qreal size = qMin<qreal>(RepeatMarkWidth - 2, height() - 4);
    const QRectF ring(width() - RepeatMarkWidth + 1, (height() - size) / 2, size, size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(120, 120, 120), 1.2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(ring, 90 * 16, 270 * 16);
    const QPointF tip(ring.center().x(), ring.top());
    painter.setBrush(QColor(120, 120, 120));
    painter.drawPolygon(QPolygonF({tip + QPointF(2.5, 0), tip + QPointF(-0.5, -2.5), tip + QPointF(-0.5, 2.5)}));
    painter.restore();
}

void CNoteItemWidget::paintEvent(QPaintEvent *event)
{
    CHsWidget::paintEvent(event);
    if (!m_noteItem)
        return;

    QPainter painter(this);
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

    QTextOption oneLine;
    oneLine.setWrapMode(QTextOption::NoWrap);
    const QString time = timeText(m_noteItem);
    if (!time.isEmpty()) {
        QFont bold = chipFont();
        bold.setBold(true);
        painter.setFont(bold);
        painter.setPen(QColor(58, 88, 129));
        painter.drawText(QRectF(17, 0, width() - 17, height()), time, oneLine);
        painter.setFont(chipFont());
    }
    const int left = titleLeft();
    painter.setPen(QColor(120, 120, 120));
    painter.drawText(QRectF(left, 0, titleWidth(), height()), shownTitle(), oneLine);
    if (showsRepeatMark())
        paintRepeatMark(painter);

    // A conflict copy carries a red corner, so that it and its original do not look the same.
    if (!conflictOriginal(m_noteItem->title()).isEmpty()) {
        const int size = qMin(8, height());
        const QPointF corner[3] = {QPointF(width() - size, 0), QPointF(width(), 0), QPointF(width(), size)};
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(200, 40, 40));
        painter.drawPolygon(corner, 3);
    }
}
