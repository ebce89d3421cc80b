/*
 * Edits an option's value as multi-line plain text, inside an editing session that the option
 * keeps. Gaining the focus begins the session; losing it, Tab or Ctrl+Return commits, and Escape
 * cancels. Commit and cancel do nothing when the option is not editing, so a key handler can end
 * the session first and then move the focus.
 */
#include "Kes/prefs/KesPrefsMultilineTextView.h"

#include "Kes/prefs/KesPrefsKeyTraversal.h"
#include "Kes/prefs/KesPrefsTextFieldContainer.h"

#include <QFocusEvent>
#include <QKeyEvent>

KesPrefsMultilineTextView::KesPrefsMultilineTextView(KesPrefsOptionPtr option,
                                                     KesPrefsKeyTraversal *keyTraversal, QWidget *parent)
    : QPlainTextEdit(parent), m_option(std::move(option)), m_keyTraversal(keyTraversal)
{
    setFrameShape(QFrame::NoFrame);
    // With this off, Tab reaches keyPressEvent instead of being used up by Qt's own focus change.
    setTabChangesFocus(false);
    setUndoRedoEnabled(true);
    setAccessibleName(m_option->label());
    document()->setDocumentMargin(4);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    viewport()->setAutoFillBackground(false);
    setPlainText(displayStringForValue(m_option->currentValue()));
    const int lineHeight = fontMetrics().lineSpacing();
    // Room for three lines, plus the document margin of 4 above and below. The frame is off and
    // adds 0, so a line spacing of 16 gives 48 + 8 = 56.
    setFixedHeight(3 * lineHeight + 8 + 2 * frameWidth());
}

QString KesPrefsMultilineTextView::displayStringForValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString(QLatin1String(""));
    return value.toString();
}

void KesPrefsMultilineTextView::commitMultilineEditing()
{
    if (!m_option->isEditing())
        return;
    m_option->setCurrentValue(toPlainText());
    m_option->commitEditing();
}

void KesPrefsMultilineTextView::cancelMultilineEditing()
{
    if (!m_option->isEditing())
        return;
    m_option->cancelEditing();
    // Puts the option's value back in place of the typed text; setPlainText also clears the undo
    // history.
    setPlainText(displayStringForValue(m_option->currentValue()));
}

void KesPrefsMultilineTextView::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    // Coming back from another window or a menu continues the visit rather than starting one.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        m_option->beginEditing();
    if (m_fieldContainer)
        m_fieldContainer->update();
}

void KesPrefsMultilineTextView::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    // Skips the same two reasons as focusInEvent, so opening a context menu or switching windows
    // leaves the session open.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        commitMultilineEditing();
    if (m_fieldContainer)
        m_fieldContainer->update();
}

void KesPrefsMultilineTextView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (key == Qt::Key_Escape) {
        // Cancelling must come before the focus is cleared, or focusOutEvent would commit the text
        // being thrown away.
        cancelMultilineEditing();
        if (m_keyTraversal)
            m_keyTraversal->clearFocusFromKeyView(this);
        event->accept();
        return;
    }
    // Return without Ctrl falls through to the base class and inserts a line break.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (mods & Qt::ControlModifier)) {
        commitMultilineEditing();
        if (m_keyTraversal)
            m_keyTraversal->clearFocusFromKeyView(this);
        event->accept();
        return;
    }
    // Shift+Tab can arrive as Backtab or as Tab with Shift; both step back by one control.
    const bool backtab = key == Qt::Key_Backtab || (key == Qt::Key_Tab && (mods & Qt::ShiftModifier));
    // Combinations with Ctrl or Alt are left to the base class.
    if ((key == Qt::Key_Tab || backtab) && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        commitMultilineEditing();
        if (m_keyTraversal)
            m_keyTraversal->moveFocusFromKeyView(this, backtab ? -1 : 1);
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}
