#include "Kes/prefs/KesPrefsKeyRouter.h"

#include "Kes/prefs/KesCompatMenuButton.h"
#include "Kes/prefs/KesRowMenuProviding.h"
#include "XVKit/XVModifierKeys.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

namespace {

bool isModifierKey(int key)
{
    // Qt gives keys it cannot name Key_unknown: nothing to route either.
    return XVModifierKeys::isModifierKey(key) || key == Qt::Key_unknown;
}

QKeyCombination combinationOf(const QKeyEvent *event)
{
    // Keypad digits and Enter match the shortcuts written for the main keys.
    return QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key()));
}

// The rows from the top of the model down: each index's chain of rows from the root, compared in order.
QList<int> pathOf(QModelIndex index)
{
    QList<int> path;
    for (; index.isValid(); index = index.parent())
        path.prepend(index.row());
    return path;
}

} // namespace

KesPrefsKeyRouter::KesPrefsKeyRouter(QObject *parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

KesPrefsKeyRouter::~KesPrefsKeyRouter()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void KesPrefsKeyRouter::addWindow(QWidget *window)
{
    if (window && !servesWindow(window))
        m_windows.append(window);
}

void KesPrefsKeyRouter::removeWindow(QWidget *window)
{
    m_windows.removeAll(window);
}

bool KesPrefsKeyRouter::servesWindow(const QWidget *window) const
{
    return window && std::any_of(m_windows.begin(), m_windows.end(),
                                 [window](const QPointer<QWidget> &served) { return served == window; });
}

bool KesPrefsKeyRouter::isTextEditing(const QWidget *focus)
{
    for (const QWidget *widget = focus; widget;
         widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
        if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget) ||
            qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget) ||
            qobject_cast<const QKeySequenceEdit *>(widget))
            return true;
    }
    return false;
}

bool KesPrefsKeyRouter::performKeyEquivalent(QKeyCombination key, QWidget *view)
{
    if (!view || !view->isVisible())
        return false;
    if (auto *list = qobject_cast<QAbstractItemView *>(view))
        return performKeyEquivalentInRows(key, list);
    if (auto *button = qobject_cast<KesCompatMenuButton *>(view)) {
        if (button->performKeyEquivalent(key))
            return true;
    }
    for (QObject *child : view->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        // A sheet or dialog is a window of its own, served for its own keys.
        if (widget && !widget->isWindow() && performKeyEquivalent(key, widget))
            return true;
    }
    return false;
}

bool KesPrefsKeyRouter::hasGivenKeyEquivalent(QKeyCombination key, QWidget *window)
{
    const QList<KesCompatMenuButton *> buttons = window->findChildren<KesCompatMenuButton *>();
    return std::any_of(buttons.begin(), buttons.end(), [key, window](const KesCompatMenuButton *button) {
        return button->window() == window && !button->hasMenuProvider() &&
               KesCompatMenuButton::actionForKey(button->managedMenu(), key);
    });
}

bool KesPrefsKeyRouter::performKeyEquivalentInRows(QKeyCombination key, QAbstractItemView *view)
{
    // Rows paint their buttons, so only the list knows their menus; the rows not selected are not asked.
    const auto *rows = dynamic_cast<const KesRowMenuProviding *>(view);
    if (!rows || !view->selectionModel())
        return false;
    QList<QModelIndex> selected;
    for (const QModelIndex &index : view->selectionModel()->selectedIndexes()) {
        const QModelIndex row = index.siblingAtColumn(0);
        if (!selected.contains(row))
            selected.append(row);
    }
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return pathOf(a) < pathOf(b); });
    for (const QModelIndex &row : selected) {
        if (KesCompatMenuButton::performKeyEquivalentWithProvider(rows->rowMenuProvider(row), key))
            return true;
    }
    return false;
}

bool KesPrefsKeyRouter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    auto *receiver = qobject_cast<QWidget *>(watched);
    if (!receiver)
        return false;
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    if (event->type() == QEvent::KeyPress) {
        // Whoever has the focus now (the action may have moved it) must not see the routed key too.
        if (!m_swallowPending)
            return false;
        m_swallowPending = false;
        return m_swallowKey == combinationOf(keyEvent);
    }
    m_swallowPending = false;
    // The override travels up from the focus widget to its parents: route it once, at the focus.
    QWidget *focus = QApplication::focusWidget();
    if (receiver != (focus ? focus : receiver->window()) || !servesWindow(receiver->window()))
        return false;
    if (isModifierKey(keyEvent->key()))
        return false;
    const QKeyCombination key = combinationOf(keyEvent);
    if (isTextEditing(receiver)) {
        // A given menu keeps its actions while closed, and Qt's shortcut map would perform them behind
        // the field's back: claim the key for the field instead.
        if (!hasGivenKeyEquivalent(key, receiver->window()))
            return false;
        event->accept();
        return true;
    }
    if (!performKeyEquivalent(key, receiver->window()))
        return false;
    event->accept();
    m_swallowPending = true;
    m_swallowKey = key;
    return true;
}
