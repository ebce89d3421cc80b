/*
 * Turns the key and focus events of a line edit into calls of two optional handlers: a plain
 * Return, Enter or Escape goes to the finish handler and never reaches the line edit.
 */
#include "Kes/actionspane/KesPrefsInlineRenameField.h"

#include <QFocusEvent>
#include <QKeyEvent>

KesPrefsInlineRenameField::KesPrefsInlineRenameField(QWidget *parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("KesPrefsInlineRenameField"));
}

void KesPrefsInlineRenameField::keyPressEvent(QKeyEvent *event)
{
    // Enter on the keypad carries the keypad modifier, so it is masked out here. Shift+Return
    // still counts as modified and goes to the line edit.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            if (m_finishHandler)
                m_finishHandler(true);
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            if (m_finishHandler)
                m_finishHandler(false);
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
    // The list below would move its selection on Up and Down, or act on the row.
    event->accept();
}

void KesPrefsInlineRenameField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (m_focusOutHandler)
        m_focusOutHandler(event->reason());
}
