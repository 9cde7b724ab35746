/*
 * A text view that refuses typing from construction on.
 */
#include "CContentText.h"

CContentText::CContentText(QWidget *parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
}
