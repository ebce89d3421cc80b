/*
 * Keeps a secret typed into a line edit out of the ordinary copy, selection and accessibility
 * paths of QLineEdit. Copy and Cut, whether from keys or the context menu, meet in copySecret and
 * cutSecret, which hand the text to copyConcealed. For keys, event() first claims the shortcut and
 * keyPressEvent then acts on it. A factory registered once per process gives these fields an
 * accessible interface that withholds their value.
 */
#include "Kes/prefs/KesPrefsSecretLineEdit.h"

#include "Kes/capture/KesPasteboardHelper.h"
#include "Platform/pasteboard/Pasteboard.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace {

// One slot shared by all fields, returned by reference so that it can be replaced; it is empty
// until a copier is set.
KesPrefsSecretLineEdit::SecretCopier &copierSlot()
{
    static KesPrefsSecretLineEdit::SecretCopier copier;
    return copier;
}

// An installed copier replaces the pasteboard write entirely. Either way the result matters:
// cutSecret deletes the text only on true.
bool copyConcealed(const QString &secret)
{
    if (const auto &copier = copierSlot())
        return copier(secret);
    return KesPasteboardHelper::sharedInstance()->copyItems(
        {{platform::kPasteboardPlainTextType, secret},
         {platform::kPasteboardConcealedType, QByteArray()},
         {platform::kPasteboardPasswordManagerHintType, platform::kPasteboardPasswordManagerHintSecret}});
}

// Protected text with the field's name and no text interface: a screen reader announces a secret
// field, never its characters.
class SecretAccessible : public QAccessibleWidget {
public:
    explicit SecretAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::EditableText) {}
    QAccessible::State state() const override
    {
        // Both flags are set whatever the echo mode, so an unmasked field is still announced as a
        // password field.
        QAccessible::State state = QAccessibleWidget::state();
        state.passwordEdit = true;
        state.editable = true;
        return state;
    }
    QString text(QAccessible::Text t) const override
    {
        // Only the value is withheld; name and description still come from the base class.
        if (t == QAccessible::Value)
            return {};
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *secretFactory(const QString &className, QObject *object)
{
    // The widget check makes the cast valid. For other classes the null result lets Qt try its
    // remaining factories.
    if (className == QLatin1String("KesPrefsSecretLineEdit") && object && object->isWidgetType())
        return new SecretAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

// The keys that only make or change a selection, done here through the API, which publishes nothing.
bool selectFor(QLineEdit *edit, QKeyEvent *event)
{
    // In a masked field a word step runs to the end or start of the line, so it does not reveal
    // where words break: from the start of "ab cd", selecting the next word takes all five
    // characters.
    const bool word = edit->echoMode() == QLineEdit::Normal;
    if (event == QKeySequence::SelectAll)
        edit->selectAll();
    else if (event == QKeySequence::SelectNextChar)
        edit->cursorForward(true);
    else if (event == QKeySequence::SelectPreviousChar)
        edit->cursorBackward(true);
    else if (event == QKeySequence::SelectNextWord)
        word ? edit->cursorWordForward(true) : edit->end(true);
    else if (event == QKeySequence::SelectPreviousWord)
        word ? edit->cursorWordBackward(true) : edit->home(true);
    else if (event == QKeySequence::SelectStartOfLine || event == QKeySequence::SelectStartOfBlock ||
             event == QKeySequence::SelectStartOfDocument)
        edit->home(true);
    else if (event == QKeySequence::SelectEndOfLine || event == QKeySequence::SelectEndOfBlock ||
             event == QKeySequence::SelectEndOfDocument)
        edit->end(true);
    else if (event == QKeySequence::Undo)
        edit->undo();
    else if (event == QKeySequence::Redo)
        edit->redo();
    else
        return false;
    // True tells keyPressEvent that the key is done and must not reach the base class.
    return true;
}

} // namespace

KesPrefsSecretLineEdit::KesPrefsSecretLineEdit(bool masked, QWidget *parent) : QLineEdit(parent)
{
    installAccessibleFactory();
    setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    // Dragging a selection out would carry the secret as plain text, past copyConcealed.
    setDragEnabled(false);
    setInputMethodHints(inputMethodHints() | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
}

void KesPrefsSecretLineEdit::setSecretCopierForTesting(SecretCopier copier)
{
    // The copier applies to the whole process until replaced; an empty one restores the pasteboard
    // write.
    copierSlot() = std::move(copier);
}

void KesPrefsSecretLineEdit::installAccessibleFactory()
{
    // The static's initializer runs once, so creating many fields registers a single factory.
    static const bool installed = [] {
        QAccessible::installFactory(secretFactory);
        return true;
    }();
    (void)installed;
}

void KesPrefsSecretLineEdit::copySecret()
{
    if (!isMasked() && hasSelectedText())
        copyConcealed(selectedText());
}

void KesPrefsSecretLineEdit::cutSecret()
{
    if (isMasked() || isReadOnly() || !hasSelectedText())
        return;
    // The selection goes only after a successful copy, so a failed one loses no text.
    if (copyConcealed(selectedText()))
        del();
}

bool KesPrefsSecretLineEdit::event(QEvent *event)
{
    // Copy and Cut are this field's own, before any shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key == QKeySequence::Copy || key == QKeySequence::Cut) {
            // Accepting the override makes Qt deliver the combination as a normal key press, which
            // keyPressEvent then handles.
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void KesPrefsSecretLineEdit::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Copy) {
        copySecret();
        // Accepted even when nothing was copied, as in a masked field, so the key never falls
        // through to the base class's own copy.
        event->accept();
        return;
    }
    if (event == QKeySequence::Cut) {
        cutSecret();
        event->accept();
        return;
    }
    // The base class publishes any selection a handled key leaves; these keys leave one by design.
    if (selectFor(this, event)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void KesPrefsSecretLineEdit::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class's left-button release is only where it publishes the mouse selection.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    // Other buttons keep their base behaviour, such as middle-button paste where the platform has
    // a selection clipboard.
    QLineEdit::mouseReleaseEvent(event);
}

void KesPrefsSecretLineEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    // The caller owns this menu and popup() returns at once, so the menu has to delete itself when
    // closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction *action : menu->actions()) {
        const QString name = action->objectName();
        if (name == QLatin1String("edit-copy") || name == QLatin1String("edit-cut")) {
            // Drops the base class's handler first; otherwise the action would also do the
            // ordinary plain copy or cut.
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            const bool copy = name == QLatin1String("edit-copy");
            // With a selection in an unmasked read-only field, Copy is enabled and Cut is not.
            action->setEnabled(!isMasked() && hasSelectedText() && (copy || !isReadOnly()));
            connect(action, &QAction::triggered, this,
                    copy ? &KesPrefsSecretLineEdit::copySecret : &KesPrefsSecretLineEdit::cutSecret);
        }
    }
    menu->popup(event->globalPos());
    event->accept();
}
