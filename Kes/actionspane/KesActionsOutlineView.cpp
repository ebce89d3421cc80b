#include "Kes/actionspane/KesActionsOutlineView.h"

#include "Kes/actionspane/KesPrefsActionsViewController.h"
#include "Kes/prefs/KesLocalizedStrings.h"

#include <QKeyEvent>
#include <QMenu>

KesActionsOutlineView::KesActionsOutlineView(QWidget *parent) : KesListOutlineView(parent) {}

void KesActionsOutlineView::keyPressEvent(QKeyEvent *event)
{
    const std::shared_ptr<KesPrefsActionsViewController> controller = m_actionsViewController.lock();
    // The pane's own clipboard: the list's default would put the row's name on the system clipboard.
    if (controller && (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut) ||
                       event->matches(QKeySequence::Paste))) {
        // A held Copy or Cut remembers the row once, as a held Paste pastes once.
        if (event->matches(QKeySequence::Paste))
            controller->pasteClipboardItem(event);
        else if (!event->isAutoRepeat() && event->matches(QKeySequence::Copy))
            controller->copySelectedLayoutItem();
        else if (!event->isAutoRepeat())
            controller->cutSelectedLayoutItem();
        event->accept();
        return;
    }
    if (controller && event->modifiers() == Qt::NoModifier) {
        if (event->key() == Qt::Key_Delete) {
            controller->deleteSelectedLayoutItem(event);
            event->accept();
            return;
        }
        // Holding Space down toggles once: the list's delegate never sees the repeats.
        if (event->key() == Qt::Key_Space && event->isAutoRepeat()) {
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Escape && controller->isFiltering()) {
            controller->clearFilter();
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Up && currentIndex().isValid() && !currentIndex().parent().isValid() &&
            currentIndex().row() == 0) {
            controller->focusFilterField();
            event->accept();
            return;
        }
    }
    KesListOutlineView::keyPressEvent(event);
}

void KesActionsOutlineView::addEditItemsToMenu(QMenu *menu)
{
    const std::shared_ptr<KesPrefsActionsViewController> controller = m_actionsViewController.lock();
    if (!menu || !controller)
        return;
    const std::weak_ptr<KesPrefsActionsViewController> weak = controller;
    const auto add = [&](const char *title, QKeySequence::StandardKey key, bool enabled,
                         std::function<void(KesPrefsActionsViewController &)> command) {
        // The key is shown, not bound: the list runs it itself, with its auto-repeat guard.
        QString text = KesLocalizedStrings::text(QString::fromUtf8(title));
        if (key != QKeySequence::UnknownKey)
            text += QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
        QAction *action = menu->addAction(text);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, menu, [weak, command] {
            if (const auto strong = weak.lock())
                command(*strong);
        });
    };
    const bool canCopy = controller->canCopyOrCutSelectedLayoutItem();
    add("Cut", QKeySequence::Cut, canCopy, [](auto &pane) { pane.cutSelectedLayoutItem(); });
    add("Copy", QKeySequence::Copy, canCopy, [](auto &pane) { pane.copySelectedLayoutItem(); });
    add("Paste", QKeySequence::Paste, controller->canPasteClipboardItem(),
        [](auto &pane) { pane.pasteClipboardItem(); });
    add("Move Here", QKeySequence::UnknownKey, controller->canMoveClipboardItemHere(),
        [](auto &pane) { pane.moveClipboardItemHere(); });
}
