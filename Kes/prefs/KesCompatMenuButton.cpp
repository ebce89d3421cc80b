/*
 * A tool button with one permanent menu that only borrows actions from menus built elsewhere. A
 * fixed menu's actions stay until the next sync; a provider is asked for a fresh menu whenever the
 * popup opens or a key is looked up, and that menu is dropped afterwards. Borrowed actions are
 * taken out of the permanent menu before the provided menu that supplied them is destroyed.
 */
#include "Kes/prefs/KesCompatMenuButton.h"

#include <QMenu>
#include <QPointer>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace {

// Only shortcuts of a single stroke match; a sequence such as Ctrl+K, Ctrl+C has a count of 2 and
// is passed over.
bool matches(const QAction *action, QKeyCombination key)
{
    for (const QKeySequence &shortcut : action->shortcuts()) {
        if (shortcut.count() == 1 && shortcut[0] == key)
            return true;
    }
    return false;
}

} // namespace

KesCompatMenuButton::KesCompatMenuButton(const QIcon &image, const QString &accessibleName, QWidget *parent)
    : QToolButton(parent), m_managedMenu(new QMenu(this))
{
    setIcon(image);
    setAccessibleName(accessibleName);
    setToolTip(accessibleName);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setMenu(m_managedMenu);
    connect(m_managedMenu, &QMenu::aboutToShow, this, &KesCompatMenuButton::menuAboutToShow);
    connect(m_managedMenu, &QMenu::aboutToHide, this, &KesCompatMenuButton::menuAboutToHide);
    // Nothing to show until one of the sync methods supplies a menu or a provider.
    setEnabled(false);
}

KesCompatMenuButton::~KesCompatMenuButton()
{
    // The managed menu shows the provided menu's actions: let go of them before they are deleted.
    showActionsOf(nullptr);
}

// The caller keeps ownership of the menu and its actions. Null or an empty menu disables the
// button.
void KesCompatMenuButton::syncWithMenu(const QMenu *menu)
{
    m_menuProvider = nullptr;
    showActionsOf(menu);
    m_providedMenu.reset();
    setEnabled(!m_managedMenu->actions().isEmpty());
}

void KesCompatMenuButton::syncWithMenuProvider(KesMenuProvider provider)
{
    m_menuProvider = std::move(provider);
    showActionsOf(nullptr);
    m_providedMenu.reset();
    // The provider is not called yet, so the button is enabled before it is known whether the menu
    // has entries.
    setEnabled(bool(m_menuProvider));
}

void KesCompatMenuButton::reloadManagedMenuFromProvider()
{
    if (!m_menuProvider)
        return;
    std::unique_ptr<QMenu> menu = m_menuProvider();
    // The new actions replace the old ones first; the assignment below then destroys the former
    // menu. A null menu leaves nothing shown and disables the button.
    showActionsOf(menu.get());
    m_providedMenu = std::move(menu);
    setEnabled(!m_managedMenu->actions().isEmpty());
}

void KesCompatMenuButton::resetManagedMenuToPlaceholder()
{
    // A fixed menu could not be rebuilt, so it keeps its actions.
    if (!m_menuProvider)
        return;
    showActionsOf(nullptr);
    m_providedMenu.reset();
}

bool KesCompatMenuButton::performKeyEquivalent(QKeyCombination key)
{
    if (!isEnabled() || !isVisible())
        return false;
    reloadManagedMenuFromProvider();
    // The triggered action may delete this button; after that only locals are touched.
    QPointer<KesCompatMenuButton> self(this);
    bool performed = false;
    if (QAction *action = actionForKey(m_managedMenu, key)) {
        action->trigger();
        performed = true;
    }
    if (self)
        resetManagedMenuToPlaceholder();
    return performed;
}

bool KesCompatMenuButton::performKeyEquivalentWithProvider(const KesMenuProvider &provider,
                                                           QKeyCombination key)
{
    if (!provider)
        return false;
    // The menu lives until the return, so its action outlasts the trigger.
    const std::unique_ptr<QMenu> menu = provider();
    QAction *action = actionForKey(menu.get(), key);
    if (!action)
        return false;
    action->trigger();
    return true;
}

// Searches depth first, and the first match wins. A disabled or hidden submenu is skipped with all
// its entries, and an entry that opens a submenu is not matched itself.
QAction *KesCompatMenuButton::actionForKey(const QMenu *menu, QKeyCombination key)
{
    if (!menu)
        return nullptr;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator() || !action->isEnabled() || !action->isVisible())
            continue;
        if (QMenu *submenu = action->menu()) {
            if (QAction *found = actionForKey(submenu, key))
                return found;
        } else if (matches(action, key)) {
            return action;
        }
    }
    return nullptr;
}

void KesCompatMenuButton::paintEvent(QPaintEvent *)
{
    // Icon only: the style's menu arrow would crowd a 16-pixel "…" or gear.
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.features &= ~QStyleOptionToolButton::HasMenu;
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

void KesCompatMenuButton::showActionsOf(const QMenu *menu)
{
    // The managed menu never owns what it shows, so taking actions out deletes nothing.
    for (QAction *action : m_managedMenu->actions())
        m_managedMenu->removeAction(action);
    if (!menu)
        return;
    m_managedMenu->setTitle(menu->title());
    m_managedMenu->addActions(menu->actions());
}

void KesCompatMenuButton::menuAboutToShow()
{
    reloadManagedMenuFromProvider();
}

void KesCompatMenuButton::menuAboutToHide()
{
    // Queued: the menu hides before it triggers the chosen action, which must still be there.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<KesCompatMenuButton>(this)] {
            // If the menu was opened again before this call arrived, its actions are in use and
            // must stay.
            if (self && !self->m_managedMenu->isVisible())
                self->resetManagedMenuToPlaceholder();
        },
        Qt::QueuedConnection);
}
