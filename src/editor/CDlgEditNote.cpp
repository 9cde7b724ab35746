/*
 * Edits one note or schedule in a panel. setNote() makes a working copy and loadFields() fills the
 * widgets; onOk() writes the widgets into the copy and emits accepted(), after which the copy is
 * deleted unless a receiver adopted or took it. The content editor works in two modes, rich text
 * or its HTML source as plain text, and the current mode decides how content is loaded, formatted
 * and saved. m_changed records unsaved edits and decides whether onClose() asks first, so code
 * that fills fields itself has to reset or restore it.
 */
#include "CDlgEditNote.h"

#include "CAlarmListEdit.h"
#include "CAttachmentListWidget.h"
#include "CHtmlHighlighter.h"
#include "CImageTextEdit.h"
#include "CRepeatEdit.h"
#include "CSettings.h"
#include "CTimeEdit.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QColorDialog>
#include <QDateEdit>
#include <QFile>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QTextCharFormat>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTimeEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const int DefaultFontSize = 12;

// Note content is read up to the first zero byte.
QString decodeContent(QByteArray bytes)
{
    // Bytes "ab", zero, "cd" give "ab"; a zero in front gives an empty text. The array is taken by
    // value, so cutting it leaves the caller's content as it was.
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

} // namespace

CDlgEditNote::CDlgEditNote(QWidget *parent, const QDateTime &initialDateTime)
    : QWidget(parent)
    , m_initialDateTime(initialDateTime)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 0, 5, 5);

    m_contentEditor = new CImageTextEdit(this);
    buildToolBar();
    layout->addWidget(m_toolBar);
    buildFields(layout);

    m_attachmentList = new CAttachmentListWidget(this);
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->addWidget(m_attachmentList);
    m_splitter->addWidget(m_contentEditor);
    m_splitter->setSizes({100, 300});
    m_attachmentList->hide();
    layout->addWidget(m_splitter);

    // Undo stays off until loadFields() has filled the editor, so the user cannot undo past the
    // loaded content.
    m_contentEditor->setUndoRedoEnabled(false);
    m_contentEditor->setFontPointSize(noteFontSize());
    m_highlighter = new CHtmlHighlighter(m_contentEditor->document());

    connect(m_titleEdit, &QLineEdit::returnPressed, this, &CDlgEditNote::onOk);
    connect(m_titleEdit, &QLineEdit::textChanged, this, &CDlgEditNote::onDataChanged);
    connect(m_dateEdit, &QDateEdit::dateChanged, this, &CDlgEditNote::onDataChanged);
    connect(m_timeEdit, &QTimeEdit::timeChanged, this, &CDlgEditNote::onDataChanged);
    // The type buttons are connected through clicked, which setChecked() does not emit.
    // loadFields() can therefore set the type without running the click handlers and their alarm
    // preset.
    connect(m_noteButton, &QRadioButton::clicked, this, &CDlgEditNote::onClickNote);
    connect(m_scheduleButton, &QRadioButton::clicked, this, &CDlgEditNote::onClickSchedule);
    connect(m_okButton, &QPushButton::clicked, this, &CDlgEditNote::onOk);
    connect(m_cancelButton, &QPushButton::clicked, this, &CDlgEditNote::onClose);
    connect(m_contentEditor, &QTextEdit::textChanged, this, &CDlgEditNote::onContentChanged);
    connect(m_contentEditor, &QTextEdit::cursorPositionChanged, this, &CDlgEditNote::onCursorPositionChanged);
    connect(m_contentEditor, &QTextEdit::currentCharFormatChanged, this, &CDlgEditNote::updateFormatChecks);
    connect(m_contentEditor, &QTextEdit::undoAvailable, this, &CDlgEditNote::onContentUndoAvailable);
    connect(m_contentEditor, &QTextEdit::redoAvailable, this, &CDlgEditNote::onContentRedoAvailable);
    connect(m_attachmentList, &CAttachmentListWidget::attachmentsChanged, this, &CDlgEditNote::onDataChanged);

    updateFormatActions();
}

CDlgEditNote::~CDlgEditNote()
{
    // The editor outlives the tool bar actions while the children go.
    m_contentEditor->disconnect(this);
    dropEditedCopy();
}

// The slots take no argument, so the checked state sent with triggered is dropped. A slot of a
// checkable action reads isChecked() from the action instead, which the click has already
// switched.
QAction *CDlgEditNote::addToolAction(const char *icon, const QString &text, void (CDlgEditNote::*slot)())
{
    auto *action = new QAction(QIcon(QString::fromLatin1(icon)), text, this);
    action->setToolTip(text);
    action->setStatusTip(text);
    connect(action, &QAction::triggered, this, slot);
    m_toolBar->addAction(action);
    return action;
}

void CDlgEditNote::buildToolBar()
{
    m_toolBar = new QToolBar(this);

    m_undoAction = addToolAction(":/res/undo.png", tr("Undo"), &CDlgEditNote::onUndo);
    m_undoAction->setEnabled(false);
    m_redoAction = addToolAction(":/res/redo.png", tr("Redo"), &CDlgEditNote::onRedo);
    m_redoAction->setEnabled(false);
    m_toolBar->addSeparator();
    m_cutAction = addToolAction(":/res/cut.png", tr("Cut"), &CDlgEditNote::onCut);
    m_copyAction = addToolAction(":/res/copy.png", tr("Copy"), &CDlgEditNote::onCopy);
    m_pasteAction = addToolAction(":/res/paste.png", tr("Paste"), &CDlgEditNote::onPaste);
    // Attachments are carried by the data model but cannot be edited here yet.
    m_addAttachmentAction = addToolAction(":/res/attachment.png", tr("Add Attachment"), &CDlgEditNote::onAddAttachment);
    m_addAttachmentAction->setVisible(false);
    m_delAttachmentAction = addToolAction(":/res/attachment_del.png", tr("Delete Attachment"),
                                          &CDlgEditNote::onDelAttachment);
    m_delAttachmentAction->setEnabled(false);
    m_delAttachmentAction->setVisible(false);
    m_toolBar->addSeparator();
    m_textColorAction = addToolAction(":/res/colors.png", tr("Text color"), &CDlgEditNote::onTextColor);
    m_textFontAction = addToolAction(":/res/font.png", tr("Text font"), &CDlgEditNote::onTextFont);

    m_sizeBox = new QSpinBox(this);
    m_sizeBox->setRange(5, 120);
    // Set before valueChanged is connected, so the starting value does not run onTextSize().
    m_sizeBox->setValue(DefaultFontSize);
    m_sizeBox->setToolTip(tr("Text size"));
    m_sizeBox->setStatusTip(tr("Text size"));
    connect(m_sizeBox, &QSpinBox::valueChanged, this, &CDlgEditNote::onTextSize);
    m_toolBar->addWidget(m_sizeBox);
    m_toolBar->addSeparator();

    m_htmlAction = addToolAction(":/res/html.png", tr("Plain or HTML text"), &CDlgEditNote::onHtml);
    m_htmlAction->setCheckable(true);
    // The button is checked in source mode, the opposite of isHtmlMode(). onHtml() depends on this
    // when it derives the new mode from the button.
    m_htmlAction->setChecked(!isHtmlMode());
    m_toolBar->addSeparator();

    m_importAction = addToolAction(":/res/import.png", tr("Import note content"), &CDlgEditNote::onNoteImport);
    m_exportAction = addToolAction(":/res/export.png", tr("Export note content"), &CDlgEditNote::onNoteExport);
    m_toolBar->addSeparator();

    m_boldAction = addFormatAction(":/res/bold.png", tr("Bold"), &CDlgEditNote::onBold, QKeySequence::Bold);
    m_italicAction = addFormatAction(":/res/italic.png", tr("Italic"), &CDlgEditNote::onItalic, QKeySequence::Italic);
    m_underlineAction = addFormatAction(":/res/underline.png", tr("Underline"), &CDlgEditNote::onUnderline,
                                        QKeySequence::Underline);
    m_strikeOutAction = addFormatAction(":/res/strikeout.png", tr("Strike through"), &CDlgEditNote::onStrikeOut);
    m_bulletListAction = addFormatAction(":/res/list_bullet.png", tr("Bulleted list"), &CDlgEditNote::onBulletList);
    m_numberedListAction = addFormatAction(":/res/list_numbered.png", tr("Numbered list"),
                                           &CDlgEditNote::onNumberedList);
    m_linkAction = addFormatAction(":/res/link.png", tr("Link"), &CDlgEditNote::onLink);
}

// A checkable tool bar action showing the format at the cursor. Its shortcut belongs to the
// panel (the panel carries the action too), so it works while the editor has the focus and
// never reaches the main window.
QAction *CDlgEditNote::addFormatAction(const char *icon, const QString &text, void (CDlgEditNote::*slot)(),
                                       const QKeySequence &shortcut)
{
    QAction *action = addToolAction(icon, text, slot);
    action->setCheckable(true);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
    }
    return action;
}

void CDlgEditNote::buildFields(QVBoxLayout *parentLayout)
{
    auto *grid = new QGridLayout;
    grid->setColumnStretch(2, 1);

    m_titleEdit = new QLineEdit(this);
    m_dateEdit = new QDateEdit(this);
    m_dateEdit->setDisplayFormat(QStringLiteral("yyyy-M-d"));
    m_timeEdit = new CTimeEdit(this);
    m_timeEdit->setDisplayFormat(QStringLiteral("HH:mm"));
    // With an invalid date time both fields keep the widgets' own defaults.
    if (m_initialDateTime.isValid()) {
        m_dateEdit->setDate(m_initialDateTime.date());
        m_timeEdit->setTime(m_initialDateTime.time());
    }

    auto *titleLabel = new QLabel(tr("Title:"), this);
    titleLabel->setBuddy(m_titleEdit);
    auto *timeLabel = new QLabel(tr("Time:"), this);
    timeLabel->setBuddy(m_dateEdit);
    auto *typeLabel = new QLabel(tr("Type:"), this);

    m_noteButton = new QRadioButton(tr("Note"), this);
    m_scheduleButton = new QRadioButton(tr("Schedule"), this);
    m_typeGroup = new QButtonGroup(this);
    m_typeGroup->addButton(m_noteButton);
    m_typeGroup->addButton(m_scheduleButton);
    m_noteButton->setChecked(true);

    m_okButton = new QPushButton(this);
    m_okButton->setIcon(QIcon(QStringLiteral(":/res/save.png")));
    m_okButton->setIconSize(QSize(48, 48));
    m_okButton->setToolTip(tr("Save"));
    m_okButton->setStatusTip(tr("Save"));
    m_cancelButton = new QPushButton(this);
    m_cancelButton->setIcon(QIcon(QStringLiteral(":/res/cancel.png")));
    m_cancelButton->setIconSize(QSize(48, 16));
    m_cancelButton->setToolTip(tr("Cancel"));
    m_cancelButton->setStatusTip(tr("Cancel"));

    grid->addWidget(titleLabel, 0, 0);
    grid->addWidget(m_titleEdit, 0, 1, 1, 2);
    grid->addWidget(m_okButton, 0, 3, 2, 1);
    grid->addWidget(timeLabel, 1, 0);
    grid->addWidget(m_dateEdit, 1, 1);
    grid->addWidget(m_timeEdit, 1, 2);
    grid->addWidget(typeLabel, 2, 0);
    grid->addWidget(m_noteButton, 2, 1);
    grid->addWidget(m_scheduleButton, 2, 2);
    grid->addWidget(m_cancelButton, 2, 3);
    m_alarmEdit = new CAlarmListEdit(this);
    auto *alarmLabel = new QLabel(tr("Alarms:"), this);
    alarmLabel->setBuddy(m_alarmEdit);
    grid->addWidget(alarmLabel, 3, 0, Qt::AlignTop);
    grid->addWidget(m_alarmEdit, 3, 1, 1, 2);
    // m_alarmsEdited is separate from m_changed: it stops presetAlarms() from replacing alarms the
    // user chose when the type is switched later.
    connect(m_alarmEdit, &CAlarmListEdit::edited, this, [this] {
        m_alarmsEdited = true;
        m_changed = true;
    });

    // A schedule's end (the same day) and the repetition.
    m_endCheck = new QCheckBox(tr("Ends at"), this);
    m_endEdit = new CTimeEdit(this);
    m_endEdit->setDisplayFormat(QStringLiteral("h:m"));
    auto *endRow = new QHBoxLayout;
    endRow->addWidget(m_endCheck);
    endRow->addWidget(m_endEdit);
    endRow->addStretch(1);
    grid->addLayout(endRow, 3, 1, 1, 2);
    m_repeatEdit = new CRepeatEdit(this);
    auto *repeatLabel = new QLabel(tr("Repeat:"), this);
    repeatLabel->setBuddy(m_repeatEdit->presetBox());
    grid->addWidget(repeatLabel, 4, 0, Qt::AlignTop);
    grid->addWidget(m_repeatEdit, 4, 1, 1, 2);
    connect(m_endCheck, &QCheckBox::toggled, this, [this] {
        m_endEdit->setEnabled(m_endCheck->isChecked());
        onDataChanged();
    });
    connect(m_endEdit, &QTimeEdit::timeChanged, this, &CDlgEditNote::onDataChanged);
    connect(m_repeatEdit, &CRepeatEdit::changed, this, &CDlgEditNote::onDataChanged);
    // The repetition editor is told the start again whenever the date or time field changes,
    // whether by the user or by setDate() and loadFields().
    const auto followStart = [this] { m_repeatEdit->setStart(shownStart()); };
    connect(m_dateEdit, &QDateEdit::dateChanged, this, followStart);
    connect(m_timeEdit, &QTimeEdit::timeChanged, this, followStart);

    parentLayout->addLayout(grid);
}

// The member is used only while there is no settings object. setHtmlMode() makes the same choice,
// so both sides work on the same value.
bool CDlgEditNote::isHtmlMode() const
{
    if (const CSettings *settings = globalSettings())
        return settings->editNoteHtml();
    return m_htmlModeWithoutSettings;
}

void CDlgEditNote::setHtmlMode(bool on)
{
    if (CSettings *settings = globalSettings())
        settings->setEditNoteHtml(on);
    else
        m_htmlModeWithoutSettings = on;
}

// A stored size of 0 or less counts as not set and gives the default, since a font needs a
// positive point size.
int CDlgEditNote::noteFontSize() const
{
    const CSettings *settings = globalSettings();
    const int size = settings ? settings->editNoteFontSize() : DefaultFontSize;
    return size > 0 ? size : DefaultFontSize;
}

// Null starts a new note. The source note is only read from here on; what the user saves goes into
// the copy. Any occurrence set earlier is forgotten, so setOccurrence() has to be called after
// this method.
void CDlgEditNote::setNote(CNoteItem *note)
{
    m_sourceNote = note;
    m_occurrence = QDateTime();
    dropEditedCopy();
    m_editedCopy = new CNoteItem;
    if (note) {
        m_editedCopy->copyFrom(*note, false);
        // copyFrom leaves equal notes alone, and equality ignores the local id
        m_editedCopy->setLocalId(note->localId());
        m_editedCopy->setContent(note->content());
        // A note that is still new stays new when edited; any other state becomes modified.
        m_editedCopy->setState(note->state() == StateNew ? StateNew : StateModified);
        setWindowTitle(tr("Edit Note"));
    } else {
        m_editedCopy->setState(StateNew);
        setWindowTitle(tr("New Note"));
    }
    resize(600, 400);
    loadFields();
}

void CDlgEditNote::setDate(const QDate &date)
{
    m_dateEdit->setDate(date);
}

// Shows one occurrence of a series instead of its first start: for a weekly series begun on 3
// March at 09:00, passing 10 March 09:00 puts that date and time into the fields. An invalid value
// falls back to the note's own start. All fields are loaded again, so anything typed since
// setNote() is lost.
void CDlgEditNote::setOccurrence(const QDateTime &originalStart)
{
    m_occurrence = originalStart;
    loadFields();
}

// A plain note starts at midnight whatever the hidden time field holds, which matches what onOk()
// stores.
QDateTime CDlgEditNote::shownStart() const
{
    return QDateTime(m_dateEdit->date(), m_scheduleButton->isChecked() ? m_timeEdit->time() : QTime(0, 0));
}

// Moves the end and the repetition from the fields into the copy. The copy's type and start must
// be set already, because both are read here. On false the user has been told the reason and
// nothing may be handed out; the next save sets the same values afresh.
bool CDlgEditNote::takeTiming(CNoteItem &copy)
{
    // Cleared first, so that a plain note or an unchecked box removes an end the note had before.
    copy.setEndAt(QDateTime());
    if (copy.isSchedule() && m_endCheck->isChecked()) {
        // The end takes the start's date, so it always lies on the same day. For a start at 09:00,
        // an end of 09:00 or 08:30 is refused and 09:01 is accepted.
        const QDateTime end(copy.setAt().date(), m_endEdit->time());
        if (end <= copy.setAt()) {
            showWarning(tr("Error"), tr("The end must come after the start."));
            return false;
        }
        copy.setEndAt(end);
    }
    if (copy.isOverride())
        return true; // one occurrence of a series repeats with its series
    m_repeatEdit->setStart(copy.setAt());
    // A rule kept as it came (imported, perhaps beyond what this program reads) on an unmoved
    // start is saved as it is.
    const bool keptVerbatim = m_sourceNote && m_repeatEdit->rule() == m_sourceNote->recurrence().rule
                              && copy.setAt() == (m_occurrence.isValid() ? m_occurrence : m_sourceNote->setAt());
    // As soon as the rule or the start differs from what was loaded, the rule has to pass the
    // check again.
    const QString error = keptVerbatim ? QString() : m_repeatEdit->error();
    if (!error.isEmpty()) {
        showWarning(tr("Error"), tr("The repetition cannot be saved: %1").arg(error));
        return false;
    }
    // Starting from the copy's own recurrence keeps its exceptions and its uid when only the rule
    // changes. Without a rule there is nothing to make exceptions from, so they are cleared. A uid
    // is made only for a repeating note that has none; an existing one is kept, so the series
    // stays the same series.
    CNoteRecurrence recurrence = copy.recurrence();
    recurrence.rule = m_repeatEdit->rule();
    if (recurrence.rule.isEmpty())
        recurrence.exceptions.clear();
    else if (recurrence.seriesUid.isEmpty())
        recurrence.seriesUid = CNoteRecurrence::newUid();
    copy.setRecurrence(recurrence);
    return true;
}

// The caller becomes responsible for the copy, since dropEditedCopy() can no longer reach it.
// Until the next setNote() there is nothing to save, and onOk() returns without emitting
// accepted().
CNoteItem *CDlgEditNote::takeEditedCopy()
{
    CNoteItem *copy = m_editedCopy;
    m_editedCopy = nullptr;
    return copy;
}

// Can be called repeatedly: setNote(), onOk(), onCancel() and the destructor all do so, and the
// pointer is null after the first call.
void CDlgEditNote::dropEditedCopy()
{
    // A copy that somebody adopted (the store gives it a parent) is theirs.
    if (m_editedCopy && !m_editedCopy->parent())
        delete m_editedCopy.data();
    m_editedCopy = nullptr;
}

// Title, times and alarms come from the source note but the content from the copy, so setNote()
// creates the copy before calling this. Undo is switched off for the time of filling, which makes
// the loaded content the oldest state undo can reach.
void CDlgEditNote::loadFields()
{
    m_contentEditor->setUndoRedoEnabled(false);

    if (m_sourceNote) {
        m_titleEdit->setText(m_sourceNote->title());
        const QDateTime start = m_occurrence.isValid() ? m_occurrence : m_sourceNote->setAt();
        m_dateEdit->setDate(start.date());
        if (m_sourceNote->isSchedule()) {
            m_scheduleButton->setChecked(true);
            m_timeEdit->setTime(start.time());
        } else {
            m_noteButton->setChecked(true);
            m_timeEdit->setTime(QTime(0, 0));
        }
        const QDateTime end = m_sourceNote->endAt();
        m_endCheck->setChecked(end.isValid());
        // Without an end the field proposes one hour after the start, 09:30 giving 10:30. QTime
        // wraps at midnight, so 23:30 gives 00:30. The proposal is saved only if the user checks
        // the box.
        m_endEdit->setTime(end.isValid() ? end.time() : start.time().addSecs(3600));
        m_repeatEdit->setStart(start);
        m_repeatEdit->setRule(m_sourceNote->recurrence().rule);
        // A single changed occurrence follows the rule of its series, so it gets no repetition of
        // its own; takeTiming() leaves the recurrence alone in the same case.
        m_repeatEdit->setEnabled(!m_sourceNote->isOverride());
    } else {
        // A new note owes nothing to the note edited before it; its date is set by the caller.
        m_titleEdit->clear();
        m_noteButton->setChecked(true);
        m_timeEdit->setTime(QTime(0, 0));
        m_endCheck->setChecked(false);
        // One hour after midnight, the same proposal as for a note without an end.
        m_endEdit->setTime(QTime(1, 0));
        m_repeatEdit->setStart(shownStart());
        m_repeatEdit->setRule(QString());
        m_repeatEdit->setEnabled(true);
    }
    // Set explicitly, because toggled is emitted only when the check really changes and may not
    // have run the handler above.
    m_endEdit->setEnabled(m_endCheck->isChecked());

    // Parsed as HTML in both modes. Source mode then derives its text from the parsed document, so
    // this step has to come before showSourceOfDocument().
    m_contentEditor->setHtml(m_editedCopy ? decodeContent(m_editedCopy->content()) : QString());
    m_contentEditor->setBasePointSize(noteFontSize());
    // An empty note is typed in the note font size (setHtml reset the typing format).
    if (m_contentEditor->document()->isEmpty())
        m_contentEditor->setFontPointSize(noteFontSize());
    if (!isHtmlMode())
        showSourceOfDocument();
    updateFormatActions();

    // setMinutes() emits no edited(), so the flag stays false after filling. A new note begins
    // without alarms and gets its default only when it is switched to a schedule.
    m_alarmsEdited = false;
    m_alarmEdit->setMinutes(m_sourceNote ? m_sourceNote->alarms().minutesBefore : QList<int>());

    m_contentEditor->setUndoRedoEnabled(true);
    updateTimeVisibility();
    updateFormatChecks();
    // Filling the fields is no edit.
    m_changed = false;
}

// Source mode: the editor holds the document's HTML as plain text.
void CDlgEditNote::showSourceOfDocument()
{
    // setPlainText() writes with the current character format. Colour and size are reset first, or
    // the source would take on the look of the text at the cursor.
    m_contentEditor->setTextColor(QColor(0, 0, 0));
    m_contentEditor->setFontPointSize(noteFontSize());
    // An empty note shows an empty source rather than the bare HTML skeleton,
    // which would otherwise be saved as content nobody typed.
    const bool empty = m_contentEditor->document()->isEmpty();
    m_contentEditor->setPlainText(empty ? QString() : m_contentEditor->toHtml());
}

// In source mode a tag is just typed text, so formatting has nothing to act on. Undo, cut, copy,
// paste, import and export stay available in both modes.
void CDlgEditNote::updateFormatActions()
{
    const bool html = isHtmlMode();
    m_textColorAction->setEnabled(html);
    m_textFontAction->setEnabled(html);
    m_sizeBox->setEnabled(html);
    for (QAction *action : {m_boldAction, m_italicAction, m_underlineAction, m_strikeOutAction, m_bulletListAction,
                            m_numberedListAction, m_linkAction})
        action->setEnabled(html);
}

// Mirrors the format at the cursor in the buttons. setChecked() does not emit triggered, so
// showing a state never runs onBold() or the other format slots.
void CDlgEditNote::updateFormatChecks()
{
    const QTextCharFormat format = m_contentEditor->currentCharFormat();
    m_boldAction->setChecked(format.fontWeight() >= QFont::Bold);
    m_italicAction->setChecked(format.fontItalic());
    m_underlineAction->setChecked(format.fontUnderline());
    m_strikeOutAction->setChecked(format.fontStrikeOut());
    m_linkAction->setChecked(format.isAnchor());
    const QTextList *list = isHtmlMode() ? m_contentEditor->textCursor().currentList() : nullptr;
    const QTextListFormat::Style style = list ? list->format().style() : QTextListFormat::ListStyleUndefined;
    m_bulletListAction->setChecked(style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle
                                   || style == QTextListFormat::ListSquare);
    // Every list style that is not one of the three bullets counts as numbered, including letters
    // and Roman numerals.
    m_numberedListAction->setChecked(list && !m_bulletListAction->isChecked());
}

// The fields are only hidden and keep their values, so switching to a plain note and back shows
// the same times again. Code that saves must therefore look at the type and not at these fields
// alone.
void CDlgEditNote::updateTimeVisibility()
{
    m_timeEdit->setVisible(!m_noteButton->isChecked());
    m_endCheck->setVisible(!m_noteButton->isChecked());
    m_endEdit->setVisible(!m_noteButton->isChecked());
}

// Switching undo off makes the document forget its history; switching it on again starts an empty
// one.
void CDlgEditNote::resetUndoHistory()
{
    m_contentEditor->setUndoRedoEnabled(false);
    m_contentEditor->setUndoRedoEnabled(true);
}

void CDlgEditNote::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window coming back from the task bar is no new start: its draft stays a draft.
    if (event->spontaneous())
        return;
    m_titleEdit->setFocus();
    // Fields set by the caller between setNote() and showing the panel do not count as edits by
    // the user.
    m_changed = false;
    resetUndoHistory();
    updateTimeVisibility();
}

void CDlgEditNote::onDataChanged()
{
    m_changed = true;
}

void CDlgEditNote::onTitleChanged()
{
    m_changed = true;
}

void CDlgEditNote::onContentChanged()
{
    m_changed = true;
}

// Whole points only, the fraction is cut: 10.5 gives 10, as the size box holds integers.
int CDlgEditNote::pointSizeAtCursor() const
{
    qreal size = m_contentEditor->textCursor().charFormat().fontPointSize();
    if (size <= 0) // no size of its own: the document's font applies
        size = m_contentEditor->document()->defaultFont().pointSizeF();
    return int(size);
}

void CDlgEditNote::onCursorPositionChanged()
{
    // Setting the box emits valueChanged. The flag makes onTextSize() ignore it; without it,
    // merely selecting text of mixed sizes would give all of it the size found at the cursor.
    m_sizeFollowing = true;
    m_sizeBox->setValue(pointSizeAtCursor());
    m_sizeFollowing = false;
    updateFormatChecks();
}

void CDlgEditNote::onContentUndoAvailable(bool available)
{
    m_undoAction->setEnabled(available);
}

void CDlgEditNote::onContentRedoAvailable(bool available)
{
    m_redoAction->setEnabled(available);
}

void CDlgEditNote::onClickNote()
{
    // Clicking the type the note already has is no change. The copy receives the chosen type only
    // in onOk().
    if (m_editedCopy && m_editedCopy->type() != TypeNote)
        m_changed = true;
    presetAlarms();
    updateTimeVisibility();
}

void CDlgEditNote::onClickSchedule()
{
    if (m_editedCopy && m_editedCopy->type() != TypeSchedule)
        m_changed = true;
    presetAlarms();
    updateTimeVisibility();
}

// Only a new note whose alarms the user has not touched follows the type. With a default lead of
// 10, switching to Schedule lists 10 minutes and switching back to Note empties the list. Without
// settings the lead is 15, and kNoDefaultAlarm gives a schedule no alarm.
void CDlgEditNote::presetAlarms()
{
    if (m_sourceNote || m_alarmsEdited)
        return;
    const CSettings *settings = globalSettings();
    const int lead = settings ? settings->defaultAlarmMinutes() : 15;
    const bool schedule = m_scheduleButton->isChecked();
    m_alarmEdit->setMinutes(schedule && lead != CSettings::kNoDefaultAlarm ? QList<int>{lead} : QList<int>());
}

void CDlgEditNote::onUndo()
{
    m_contentEditor->undo();
}

void CDlgEditNote::onRedo()
{
    m_contentEditor->redo();
}

void CDlgEditNote::onCut()
{
    m_contentEditor->cut();
}

void CDlgEditNote::onCopy()
{
    m_contentEditor->copy();
}

void CDlgEditNote::onPaste()
{
    m_contentEditor->paste();
}

void CDlgEditNote::onAddAttachment() {}

void CDlgEditNote::onDelAttachment() {}

void CDlgEditNote::onHtml()
{
    // The click has already switched the button, so its check tells the mode to go to. The content
    // is converted in that direction: to source by writing out the document's HTML, back by
    // parsing what was typed.
    const bool sourceMode = m_htmlAction->isChecked();
    if (sourceMode)
        showSourceOfDocument();
    else
        m_contentEditor->setHtml(m_contentEditor->toPlainText());
    setHtmlMode(!sourceMode);
    updateFormatActions();
}

void CDlgEditNote::onOk()
{
    const QString title = m_titleEdit->text().trimmed();
    if (title.isEmpty()) {
        showCritical(tr("Error"), tr("Title is empty."));
        return;
    }
    if (!m_editedCopy) // Save without setNote(): nothing to hand over
        return;

    m_editedCopy->setTitle(title);
    // A plain note on 5 March is stored as 00:00 of that day; a schedule at 14:30 as 14:30.
    QDateTime setAt(m_dateEdit->date(), QTime(0, 0));
    if (m_noteButton->isChecked()) {
        m_editedCopy->setType(TypeNote);
    } else {
        m_editedCopy->setType(TypeSchedule);
        setAt.setTime(m_timeEdit->time());
    }
    m_editedCopy->setSetAt(setAt);
    // Comes after the type and start, which it reads from the copy. When it refuses, the copy and
    // m_changed are kept, so the user can correct the field and save again.
    if (!takeTiming(*m_editedCopy))
        return;

    // An empty editor is saved as empty content, not as the HTML skeleton toHtml() would still
    // produce.
    QByteArray content;
    if (!m_contentEditor->toPlainText().isEmpty()) {
        // In source mode the plain text is the HTML the user typed.
        content = isHtmlMode() ? m_contentEditor->toHtml().toUtf8() : m_contentEditor->toPlainText().toUtf8();
    }
    m_editedCopy->setContent(content);
    m_editedCopy->setAttachments({});
    // Only the leads are replaced; the rest of the note's alarm data is carried over.
    CNoteAlarms alarms = m_editedCopy->alarms();
    alarms.minutesBefore = m_alarmEdit->minutes();
    m_editedCopy->setAlarms(alarms);

    // A directly connected receiver runs inside this emit and must take hold of the copy there, by
    // giving it a parent or calling takeEditedCopy(). Otherwise dropEditedCopy() deletes it below,
    // and a pointer stored elsewhere or delivered later would dangle.
    emit accepted(m_editedCopy);

    m_changed = false;
    dropEditedCopy();
}

// Gives up the edit without asking; the question about unsaved changes belongs to onClose().
void CDlgEditNote::onCancel()
{
    emit cancelled();
    m_changed = false;
    dropEditedCopy();
}

// click() acts like the user's own click, so the default alarm and the time fields follow. It may
// also set m_changed, which is restored because a type chosen by the program is no edit.
void CDlgEditNote::startAsSchedule()
{
    const bool changed = m_changed;
    m_scheduleButton->click();
    m_changed = changed;
}

void CDlgEditNote::onClose()
{
    if (!m_changed) {
        onCancel();
        return;
    }
    switch (askCloseWithChanges()) {
    case CloseAnswer::Save:
        // Saving can still be refused, for example for an empty title. The draft and m_changed
        // then stay, and closing again asks again.
        onOk();
        break;
    case CloseAnswer::Discard:
        onCancel();
        break;
    case CloseAnswer::Keep:
        break;
    }
}

void CDlgEditNote::OnSelectionChanged() {}

void CDlgEditNote::OnCurrentFontChanged(const QFont &) {}

void CDlgEditNote::OnCurrentIndexChangedFontSize(const QString &) {}

// Without a selection nothing happens, unlike for bold and the other style buttons, which then
// affect the next typed text. Merging changes just the properties present in the format and leaves
// the others of the selected text alone.
void CDlgEditNote::mergeIntoSelection(const QTextCharFormat &format)
{
    QTextCursor cursor = m_contentEditor->textCursor();
    if (!cursor.hasSelection())
        return;
    cursor.mergeCharFormat(format);
}

void CDlgEditNote::onTextColor()
{
    const QColor initial = m_contentEditor->textCursor().charFormat().foreground().color();
    QColor chosen;
    if (!askColor(initial, &chosen))
        return;
    QTextCharFormat format;
    format.setForeground(QBrush(chosen));
    mergeIntoSelection(format);
}

void CDlgEditNote::onTextFont()
{
    const QTextCharFormat current = m_contentEditor->textCursor().charFormat();
    QFont initial(current.font().family(), pointSizeAtCursor());
    // The dialog is offered only two weights: 700 and above becomes bold, anything lighter, such
    // as 600, becomes normal.
    initial.setWeight(current.fontWeight() >= QFont::Bold ? QFont::Bold : QFont::Normal);
    initial.setItalic(current.fontItalic());
    initial.setUnderline(current.fontUnderline());
    initial.setStrikeOut(current.fontStrikeOut());
    QFont chosen;
    if (!askFont(initial, &chosen))
        return;
    // Each property is set whether it is on or off, so clearing italic in the dialog really
    // removes it from the selection. A property left out would survive the merge.
    QTextCharFormat format;
    format.setFontFamilies(QStringList{chosen.family()});
    format.setFontPointSize(chosen.pointSizeF());
    format.setFontWeight(chosen.weight());
    format.setFontItalic(chosen.italic());
    format.setFontUnderline(chosen.underline());
    format.setFontStrikeOut(chosen.strikeOut());
    mergeIntoSelection(format);
    updateFormatChecks();
    m_sizeBox->setValue(chosen.pointSize());
}

void CDlgEditNote::onTextSize(int size)
{
    if (m_sizeFollowing)
        return;
    QTextCharFormat format;
    format.setFontPointSize(size);
    mergeIntoSelection(format);
}

// Bold, italic, underline and strike-through act like a word processor's: on the selection,
// or without one on what is typed next.
void CDlgEditNote::onBold()
{
    // The click has already switched the button, so its check is the wanted state. Normal weight
    // has to be set explicitly, since merging an empty format would leave the text bold.
    QTextCharFormat format;
    format.setFontWeight(m_boldAction->isChecked() ? QFont::Bold : QFont::Normal);
    m_contentEditor->mergeCurrentCharFormat(format);
}

void CDlgEditNote::onItalic()
{
    QTextCharFormat format;
    format.setFontItalic(m_italicAction->isChecked());
    m_contentEditor->mergeCurrentCharFormat(format);
}

void CDlgEditNote::onUnderline()
{
    QTextCharFormat format;
    format.setFontUnderline(m_underlineAction->isChecked());
    m_contentEditor->mergeCurrentCharFormat(format);
}

void CDlgEditNote::onStrikeOut()
{
    QTextCharFormat format;
    format.setFontStrikeOut(m_strikeOutAction->isChecked());
    m_contentEditor->mergeCurrentCharFormat(format);
}

void CDlgEditNote::onBulletList()
{
    applyList(QTextListFormat::ListDisc, m_bulletListAction->isChecked());
}

void CDlgEditNote::onNumberedList()
{
    applyList(QTextListFormat::ListDecimal, m_numberedListAction->isChecked());
}

// Puts the blocks of the selection into a list of the given style, or takes them out of theirs.
void CDlgEditNote::applyList(int style, bool on)
{
    QTextCursor cursor = m_contentEditor->textCursor();
    // The edit block makes one undo step of the change, however many paragraphs it covers.
    cursor.beginEditBlock();
    if (!on) {
        QTextDocument *document = m_contentEditor->document();
        // The block at the end of the selection is included. Without a selection both ends are the
        // same, and the loop handles the one block at the cursor.
        const QTextBlock last = document->findBlock(cursor.selectionEnd());
        for (QTextBlock block = document->findBlock(cursor.selectionStart()); block.isValid(); block = block.next()) {
            if (QTextList *list = block.textList())
                list->remove(block);
            // Read after the removal, because QTextList::remove() turns the list's indent into one
            // of the paragraph. Setting it to 0 brings the text back to the margin.
            QTextBlockFormat blockFormat = block.blockFormat();
            blockFormat.setIndent(0);
            QTextCursor(block).setBlockFormat(blockFormat);
            if (block == last)
                break;
        }
    } else if (QTextList *list = cursor.currentList()) {
        // Changes the style of the list the cursor is in, so bullets become numbers in place.
        // Creating a list here would instead split these paragraphs off into a new one.
        QTextListFormat listFormat = list->format();
        listFormat.setStyle(QTextListFormat::Style(style));
        list->setFormat(listFormat);
    } else {
        QTextListFormat listFormat;
        listFormat.setStyle(QTextListFormat::Style(style));
        cursor.createList(listFormat);
    }
    cursor.endEditBlock();
    updateFormatChecks();
}

// Checking Link asks for the address and links the selection (or inserts the address as a link
// when nothing is selected); unchecking it unlinks the selection or the link under the cursor.
void CDlgEditNote::onLink()
{
    QTextCursor cursor = m_contentEditor->textCursor();
    if (!m_linkAction->isChecked()) {
        removeLinkAt(cursor);
        updateFormatChecks();
        return;
    }
    QString url;
    // The click has already checked the button, so a cancelled dialog or a blank address has to
    // uncheck it again.
    if (!askLinkUrl(QString(), &url) || url.trimmed().isEmpty()) {
        m_linkAction->setChecked(false);
        return;
    }
    url = url.trimmed();
    QTextCharFormat format;
    format.setAnchor(true);
    format.setAnchorHref(url);
    // Underline and colour are ordinary formatting beside the anchor itself, which is why
    // removeLinkAt() has to take them off separately.
    format.setFontUnderline(true);
    format.setForeground(palette().color(QPalette::Link));
    if (cursor.hasSelection()) {
        cursor.mergeCharFormat(format);
    } else {
        // Remembered before the insertion, so the text after the link can go on in the format that
        // was in use.
        const QTextCharFormat plain = cursor.charFormat();
        cursor.insertText(url, plain);
        // Inserting leaves the cursor behind the address. Going back by its length selects just
        // the address: 11 characters inserted at 20 put the cursor at 31, and the selection runs
        // from 20 to 31.
        cursor.setPosition(cursor.position() - int(url.size()), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
        cursor.clearSelection();
        m_contentEditor->setTextCursor(cursor);
        // Typing after the link is plain text again.
        m_contentEditor->setCurrentCharFormat(plain);
    }
    updateFormatChecks();
}

// The cursor is a copy, so widening its selection here does not move the one the user sees.
void CDlgEditNote::removeLinkAt(QTextCursor cursor)
{
    if (!cursor.hasSelection()) {
        // The whole link under the cursor: the run of characters with its address.
        const QString href = cursor.charFormat().anchorHref();
        const QTextBlock block = cursor.block();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // QTextCursor::charFormat() describes the character before the cursor, so the start is
            // excluded and the end included: a fragment at 10 with length 5 matches positions 11
            // to 15.
            if (fragment.charFormat().anchorHref() == href && fragment.position() < cursor.position()
                && cursor.position() <= fragment.position() + fragment.length()) {
                cursor.setPosition(fragment.position());
                cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
                break;
            }
        }
        if (!cursor.hasSelection())
            return;
    }
    const QColor linkColor = palette().color(QPalette::Link);
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    // Fragment by fragment, so every other property of the text stays.
    struct Piece
    {
        int start;
        int end;
        QTextCharFormat format;
    };
    // Collected first and applied afterwards, because changing a format can split or join the
    // fragments being walked through.
    QList<Piece> pieces;
    for (QTextBlock block = m_contentEditor->document()->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Cuts the fragment to the selection: 12 to 20 selected and a fragment from 10 to 15
            // give 12 to 15. Without overlap, from is not below to and the fragment is skipped.
            const int from = qMax(start, fragment.position());
            const int to = qMin(end, fragment.position() + fragment.length());
            QTextCharFormat format = fragment.charFormat();
            if (from >= to || !format.isAnchor())
                continue;
            format.clearProperty(QTextFormat::IsAnchor);
            format.clearProperty(QTextFormat::AnchorHref);
            format.clearProperty(QTextFormat::TextUnderlineStyle);
            format.clearProperty(QTextFormat::FontUnderline);
            // Only the link colour is removed; a colour the user gave the text afterwards stays.
            if (format.foreground().color() == linkColor)
                format.clearForeground();
            pieces.append({from, to, format});
        }
    }
    cursor.beginEditBlock();
    for (const Piece &piece : std::as_const(pieces)) {
        QTextCursor range(m_contentEditor->document());
        range.setPosition(piece.start);
        range.setPosition(piece.end, QTextCursor::KeepAnchor);
        // Replaces the format instead of merging it, since a merge cannot remove the cleared
        // properties.
        range.setCharFormat(piece.format);
    }
    cursor.endEditBlock();
}

void CDlgEditNote::onNoteImport()
{
    const QString fileName = askImportFileName();
    if (fileName.isEmpty())
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        showWarning(tr("Error"), tr("Fail to open file '%1'").arg(fileName));
        return;
    }
    // Replaces the whole content and reads the file like a stored note: as UTF-8 and up to the
    // first zero byte.
    m_contentEditor->setHtml(decodeContent(file.readAll()));
    if (!isHtmlMode())
        showSourceOfDocument();
    // A title already typed is kept.
    if (m_titleEdit->text().trimmed().isEmpty())
        m_titleEdit->setText(m_contentEditor->toPlainText().left(15));
}

// Turns a title into a file name: "..a/b:c" becomes "..a_b_c", loses its leading dots and is
// offered as "a_b_c.html" in the documents folder, or in the home folder when there is none.
QString CDlgEditNote::suggestedExportPath(const QString &title)
{
    QString name = title.trimmed();
    // Separators and control characters cannot be part of one file name.
    for (QChar &c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':')
            || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    // A leading dot would make the file hidden on Unix systems. A title of dots alone ends up
    // empty and gets the fallback name.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    if (name.isEmpty())
        name = tr("note");
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Cut before the suffix is added, so a long title cannot push out ".html".
    return QDir(folder.isEmpty() ? QDir::homePath() : folder).filePath(name.left(200) + QStringLiteral(".html"));
}

// The name is tested first and needs no file: ".mirelo" anywhere in it, in any case, is enough, so
// "work.mirelo.bak" counts. Other names are judged by the first bytes. A file that cannot be
// opened, such as one that does not exist yet, counts as no store, which lets an ordinary new
// export through.
bool CDlgEditNote::isNotesStore(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (info.fileName().contains(QLatin1String(".mirelo"), Qt::CaseInsensitive))
        return true;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The SQLite header is 15 characters and a closing zero byte. The length is given because the
    // array would otherwise end before that zero. A shorter file yields fewer bytes and does not
    // match.
    return file.read(16) == QByteArray("SQLite format 3\0", 16);
}

void CDlgEditNote::onNoteExport()
{
    const QString fileName = askExportFileName(suggestedExportPath(m_titleEdit->text()));
    if (fileName.isEmpty())
        return;
    // Has to come before the file is opened for writing, because Truncate empties it at once.
    if (isNotesStore(fileName)) {
        showWarning(tr("Error"), tr("'%1' holds notes: an export never writes over it.").arg(fileName));
        return;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        showWarning(tr("Error"), tr("Fail to open file '%1'").arg(fileName));
        return;
    }
    file.write(m_contentEditor->toHtml().toUtf8());
}

// An empty name means the user cancelled, and onNoteImport() then changes nothing.
QString CDlgEditNote::askImportFileName()
{
    return QFileDialog::getOpenFileName(this, tr("Import note content"));
}

QString CDlgEditNote::askExportFileName(const QString &suggested)
{
    QFileDialog dialog(this, tr("Export note content"), suggested, tr("HTML files (*.html *.htm)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without a suffix gets this one, "plan" becoming "plan.html". The name returned
    // already contains it, so onNoteExport() tests the very file it would write.
    dialog.setDefaultSuffix(QStringLiteral("html"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

// False means cancelled, and *chosen is then left as it was. askFont() and askLinkUrl() keep the
// same rule.
bool CDlgEditNote::askColor(const QColor &initial, QColor *chosen)
{
    const QColor color = QColorDialog::getColor(initial, this);
    if (!color.isValid())
        return false;
    *chosen = color;
    return true;
}

bool CDlgEditNote::askFont(const QFont &initial, QFont *chosen)
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, this);
    if (!ok)
        return false;
    *chosen = font;
    return true;
}

// True tells only that the dialog was confirmed; the text may still be blank, which onLink()
// checks itself.
bool CDlgEditNote::askLinkUrl(const QString &initial, QString *chosen)
{
    bool ok = false;
    const QString url = QInputDialog::getText(this, tr("Link"), tr("Address:"), QLineEdit::Normal, initial, &ok);
    if (!ok)
        return false;
    *chosen = url;
    return true;
}

void CDlgEditNote::showCritical(const QString &title, const QString &text)
{
    QMessageBox::critical(this, title, text, QMessageBox::Ok);
}

void CDlgEditNote::showWarning(const QString &title, const QString &text)
{
    QMessageBox::warning(this, title, text, QMessageBox::Ok);
}

CDlgEditNote::CloseAnswer CDlgEditNote::askCloseWithChanges()
{
    const QMessageBox::StandardButton answer = QMessageBox::warning(
        this, tr("Unsaved note"), tr("The note being edited has unsaved changes. Save them?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Save)
        return CloseAnswer::Save;
    // Anything but Save or Discard, including closing the box with Escape, keeps the panel open
    // with its draft.
    return answer == QMessageBox::Discard ? CloseAnswer::Discard : CloseAnswer::Keep;
}
