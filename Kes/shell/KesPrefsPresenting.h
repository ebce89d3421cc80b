#pragma once

// The settings window as the shell opens it. The window controller is made on first use, so the shell
// holds a factory for it rather than the window itself.

#include <QString>

#include <functional>

class KesPrefsPresenting {
public:
    virtual ~KesPrefsPresenting() = default;

    /// False when the window has no pane of that identifier ("General", "Actions", "App").
    virtual bool switchToPane(const QString &paneIdentifier) = 0;
    virtual bool isWindowVisible() const = 0;
    virtual void centerWindow() = 0;
    virtual void bounceWindow() = 0;
    virtual void showWindow() = 0;
    virtual void showReleaseNotes() = 0;
    /// Shows the layout again after it changed underneath the window.
    virtual void reloadActionsFromLayout() {}
    /// Shows the layout after sync imported other machines' changes; the undo steps recorded against the
    /// layout before them are dropped, since their inverse edits may no longer fit.
    virtual void refreshActionsAfterRemoteImport() {}
    /// Draws attention to the rows of the extension's actions.
    virtual void flashActionsWithProviderIdentifier(const QString &providerIdentifier)
    {
        (void)providerIdentifier;
    }
    /// Opens the action's settings sheet; onClose runs when it closes (at once when it cannot open).
    virtual void showActionSettingsSheetForLayoutItemIdentifier(const QString &layoutItemIdentifier,
                                                                std::function<void()> onClose)
    {
        (void)layoutItemIdentifier;
        if (onClose)
            onClose();
    }
};
