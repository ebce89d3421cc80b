#pragma once

// The icon-only button of boxes, sheets and list rows that opens a menu (the "…" and gear buttons). Its
// menu is either given once (syncWithMenu) or asked of a provider each time it opens and each time the
// key router tries a key on it (syncWithMenuProvider); a provider's menu is emptied again once it has
// closed, so the menu never shows stale items. The key router (KesPrefsKeyRouter) performs the
// shortcuts of the menus of visible buttons, which Qt would not do for a menu that is not open.

#include <QKeyCombination>
#include <QToolButton>

#include <functional>
#include <memory>

class QMenu;

/// A fresh menu each time it is called; its actions live as long as the menu.
using KesMenuProvider = std::function<std::unique_ptr<QMenu>()>;

class KesCompatMenuButton : public QToolButton {
    Q_OBJECT
public:
    /// An icon-only button; accessibleName names it for screen readers, since it shows no text.
    KesCompatMenuButton(const QIcon &image, const QString &accessibleName, QWidget *parent = nullptr);
    ~KesCompatMenuButton() override;

    QIcon buttonImage() const { return icon(); }
    QMenu *managedMenu() const { return m_managedMenu; }
    bool hasMenuProvider() const { return bool(m_menuProvider); }

    /// Shows the menu's actions (shared, not copied: they stay the caller's, and the caller keeps the
    /// menu); forgets any provider. Disabled when the menu is null or has no actions.
    void syncWithMenu(const QMenu *menu);
    /// Takes the menu from the provider each time it opens; until then the menu is empty. Disabled
    /// without a provider.
    void syncWithMenuProvider(KesMenuProvider provider);
    /// Asks the provider for its menu now and shows it; disabled when it has no actions.
    void reloadManagedMenuFromProvider();
    /// Empties a provider's menu again (a given menu stays); the enabled state stays as it is.
    void resetManagedMenuToPlaceholder();

    /// Performs the action of the menu whose shortcut is the key: only while the button is enabled and
    /// visible, after asking the provider afresh. Whether an action was triggered.
    bool performKeyEquivalent(QKeyCombination key);
    /// The same for a menu that no button shows (the rows a list paints): asks the provider once.
    static bool performKeyEquivalentWithProvider(const KesMenuProvider &provider, QKeyCombination key);
    /// The enabled, visible action of the menu or its submenus whose shortcut is the key, or null.
    static QAction *actionForKey(const QMenu *menu, QKeyCombination key);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showActionsOf(const QMenu *menu);
    void menuAboutToShow();
    void menuAboutToHide();

    QMenu *m_managedMenu;
    KesMenuProvider m_menuProvider;
    std::unique_ptr<QMenu> m_providedMenu;
};
