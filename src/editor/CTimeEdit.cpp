/*
 * Looks at keys before QTimeEdit does: plain arrows switch sections, and a digit may first change
 * the selection so that the base class overwrites old digits with it.
 */
#include "CTimeEdit.h"

#include <QKeyEvent>
#include <QLineEdit>

CTimeEdit::CTimeEdit(QWidget *parent)
    : QTimeEdit(parent)
{
}

void CTimeEdit::keyPressEvent(QKeyEvent *event)
{
    // Keypad keys carry their own modifier and count as plain; other combinations, such as Shift
    // with an arrow, keep the base behaviour.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Right && currentSection() == HourSection) {
            setSelectedSection(MinuteSection);
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Left && currentSection() == MinuteSection) {
            setSelectedSection(HourSection);
            event->accept();
            return;
        }
    }
    const QString text = event->text();
    if (text.size() == 1 && text.at(0).isDigit()) {
        const QLineEdit *edit = lineEdit();
        if (edit->hasSelectedText() && edit->selectedText() == edit->text()) {
            // Everything selected: a typed time starts with the hour.
            setSelectedSection(HourSection);
        } else if (!edit->hasSelectedText() && sectionText(currentSection()).size() >= 2) {
            // With 14 in the hours and nothing selected, typing 9 selects the 14 first, so the 9
            // takes its place.
            setSelectedSection(currentSection());
        }
    }
    QTimeEdit::keyPressEvent(event);
}
