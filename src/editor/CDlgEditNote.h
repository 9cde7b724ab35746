#pragma once

#include <QDateTime>
#include <QKeySequence>
#include <QPointer>
#include <QWidget>

#include "CNoteItem.h"

class CAlarmListEdit;
class CAttachmentListWidget;
class CRepeatEdit;
class QCheckBox;
class CHtmlHighlighter;
class CImageTextEdit;
class QAction;
class QButtonGroup;
class QColor;
class QDate;
class QDateEdit;
class QFont;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QSplitter;
class QTextCharFormat;
class QTextCursor;
class QTimeEdit;
class QToolBar;
class QVBoxLayout;

// Panel in which a new note is written or an existing one is changed. It works
// on a copy of the note and never writes to the store: on Save it emits
// accepted() and whoever handles it takes the copy with takeEditedCopy().
class CDlgEditNote : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CDlgEditNote)

public:
    explicit CDlgEditNote(QWidget *parent = nullptr, const QDateTime &initialDateTime = QDateTime());
    ~CDlgEditNote() override;

    // Starts a use of the panel on the given note, or on a new one when null.
    void setNote(CNoteItem *note);
    void setDate(const QDate &date);
    // Edits one occurrence of the series set by setNote: its date and time show instead of the
    // series' first start. Cleared by setNote.
    void setOccurrence(const QDateTime &originalStart);
    QDateTime occurrence() const { return m_occurrence; }
    void loadFields();

    CNoteItem *sourceNote() const { return m_sourceNote; }
    CNoteItem *editedCopy() const { return m_editedCopy; }
    // Hands the edited copy over; the caller owns it from then on.
    CNoteItem *takeEditedCopy();

    bool isChanged() const { return m_changed; }
    // What the ✕ button does with changes.
    enum class CloseAnswer { Save, Discard, Keep };

    CImageTextEdit *contentEditor() const { return m_contentEditor; }
    QLineEdit *titleField() const { return m_titleEdit; }
    QDateEdit *dateField() const { return m_dateEdit; }
    QTimeEdit *timeField() const { return m_timeEdit; }
    QRadioButton *noteButton() const { return m_noteButton; }
    QRadioButton *scheduleButton() const { return m_scheduleButton; }
    CRepeatEdit *repeatField() const { return m_repeatEdit; }
    QCheckBox *endCheck() const { return m_endCheck; }
    QTimeEdit *endField() const { return m_endEdit; }
    QPushButton *saveButton() const { return m_okButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QToolBar *toolBar() const { return m_toolBar; }
    QSpinBox *sizeBox() const { return m_sizeBox; }
    CAttachmentListWidget *attachmentPane() const { return m_attachmentList; }
    CAlarmListEdit *alarmsField() const { return m_alarmEdit; }
    CHtmlHighlighter *highlighter() const { return m_highlighter; }
    QAction *boldAction() const { return m_boldAction; }
    QAction *italicAction() const { return m_italicAction; }
    QAction *underlineAction() const { return m_underlineAction; }
    QAction *strikeOutAction() const { return m_strikeOutAction; }
    QAction *bulletListAction() const { return m_bulletListAction; }
    QAction *numberedListAction() const { return m_numberedListAction; }
    QAction *linkAction() const { return m_linkAction; }

signals:
    // Save: the copy is filled in. Take it with takeEditedCopy() while
    // handling the signal; a copy nobody took (or adopted) is deleted after.
    void accepted(CNoteItem *editedCopy);
    // Cancel: nothing is stored, the copy is already gone.
    void cancelled();

public slots:
    void onDataChanged();
    void onTitleChanged();
    void onContentChanged();
    void onCursorPositionChanged();
    void onContentUndoAvailable(bool available);
    void onContentRedoAvailable(bool available);
    void onClickNote();
    void onClickSchedule();
    void onUndo();
    void onRedo();
    void onCut();
    void onCopy();
    void onPaste();
    void onAddAttachment();
    void onDelAttachment();
    void onHtml();
    void onNoteImport();
    void onNoteExport();
    // Where an export of this title is offered; never a name that reaches outside the folder.
    static QString suggestedExportPath(const QString &title);
    // A notes store (by name or by its content) is never written over by an export.
    static bool isNotesStore(const QString &fileName);
    void onOk();
    void onCancel();
    // The ✕ button: asks first when there are changes.
    void onClose();
    // A new entry that starts as a schedule (the day's New Schedule), with nothing changed yet.
    void startAsSchedule();
    void OnSelectionChanged();
    void OnCurrentFontChanged(const QFont &font);
    void OnCurrentIndexChangedFontSize(const QString &text);
    void onTextColor();
    void onTextFont();
    void onTextSize(int size);
    void onBold();
    void onItalic();
    void onUnderline();
    void onStrikeOut();
    void onBulletList();
    void onNumberedList();
    void onLink();

protected:
    void showEvent(QShowEvent *event) override;

    // Dialog seams: the real dialogs by default; tests override them so that
    // nothing modal ever blocks.
    virtual QString askImportFileName();
    // suggested: "<title>.html" in the Documents folder.
    virtual QString askExportFileName(const QString &suggested);
    virtual bool askColor(const QColor &initial, QColor *chosen);
    virtual bool askFont(const QFont &initial, QFont *chosen);
    virtual bool askLinkUrl(const QString &initial, QString *chosen);
    virtual void showCritical(const QString &title, const QString &text);
    virtual void showWarning(const QString &title, const QString &text);
    virtual CloseAnswer askCloseWithChanges();

private:
    void buildToolBar();
    void buildFields(QVBoxLayout *parentLayout);
    QAction *addToolAction(const char *icon, const QString &text, void (CDlgEditNote::*slot)());
    QAction *addFormatAction(const char *icon, const QString &text, void (CDlgEditNote::*slot)(),
                             const QKeySequence &shortcut = QKeySequence());
    void updateFormatChecks();
    void applyList(int style, bool on);
    void removeLinkAt(QTextCursor cursor);
    bool isHtmlMode() const;
    void setHtmlMode(bool on);
    int noteFontSize() const;
    void showSourceOfDocument();
    void dropEditedCopy();
    void updateFormatActions();
    void updateTimeVisibility();
    void presetAlarms();
    QDateTime shownStart() const;
    // The end and the repetition into the copy; false (with a warning shown) when they are wrong.
    bool takeTiming(CNoteItem &copy);
    void resetUndoHistory();
    void mergeIntoSelection(const QTextCharFormat &format);
    int pointSizeAtCursor() const;

    bool m_changed = false;
    bool m_sizeFollowing = false;
    QDateTime m_initialDateTime;
    // Guarded: the store or the synchronisation may drop a note while it is
    // being edited, and the handler of accepted() may delete the copy.
    QPointer<CNoteItem> m_sourceNote;
    QPointer<CNoteItem> m_editedCopy;
    bool m_htmlModeWithoutSettings = true;

    QLineEdit *m_titleEdit = nullptr;
    QDateEdit *m_dateEdit = nullptr;
    QTimeEdit *m_timeEdit = nullptr;
    QCheckBox *m_endCheck = nullptr;
    QTimeEdit *m_endEdit = nullptr;
    CRepeatEdit *m_repeatEdit = nullptr;
    QDateTime m_occurrence;
    QRadioButton *m_noteButton = nullptr;
    QRadioButton *m_scheduleButton = nullptr;
    QButtonGroup *m_typeGroup = nullptr;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    CAttachmentListWidget *m_attachmentList = nullptr;
    CAlarmListEdit *m_alarmEdit = nullptr;
    // A new note's alarms follow its type (a schedule gets the default) until the user edits them.
    bool m_alarmsEdited = false;
    CImageTextEdit *m_contentEditor = nullptr;
    CHtmlHighlighter *m_highlighter = nullptr;
    QSplitter *m_splitter = nullptr;
    QToolBar *m_toolBar = nullptr;

    QAction *m_undoAction = nullptr;
    QAction *m_redoAction = nullptr;
    QAction *m_cutAction = nullptr;
    QAction *m_copyAction = nullptr;
    QAction *m_pasteAction = nullptr;
    QAction *m_addAttachmentAction = nullptr;
    QAction *m_delAttachmentAction = nullptr;
    QAction *m_htmlAction = nullptr;
    QAction *m_textColorAction = nullptr;
    QAction *m_textFontAction = nullptr;
    QSpinBox *m_sizeBox = nullptr;
    QAction *m_importAction = nullptr;
    QAction *m_exportAction = nullptr;
    QAction *m_boldAction = nullptr;
    QAction *m_italicAction = nullptr;
    QAction *m_underlineAction = nullptr;
    QAction *m_strikeOutAction = nullptr;
    QAction *m_bulletListAction = nullptr;
    QAction *m_numberedListAction = nullptr;
    QAction *m_linkAction = nullptr;
};
