#pragma once

// One pane of the settings window, as the window controller sees it: its view, and what the controller
// forwards to the Actions pane (the other panes keep the defaults, which do nothing). The panes are made
// by factories the program hands the controller, so that this area never includes the panes above it.

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class KesPrefsServices;
class QUndoStack;

class KesPrefsPane {
public:
    virtual ~KesPrefsPane() = default;

    /// The pane's view; the window shows it in its slot and owns it from then on.
    virtual QWidget *view() = 0;

    // The Actions pane's entry points.
    /// Gives the keyboard focus to the list of actions.
    virtual void focusActionsList() {}
    /// Gives the keyboard focus to the filter field.
    virtual void focusFilterField() {}
    /// A bar shown above the slot only while this pane shows; null when the pane has none.
    virtual QWidget *filterBarAccessory() { return nullptr; }
    virtual void reloadActionsFromLayout() {}
    virtual void refreshActionsAfterRemoteImport() {}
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

    // The App pane's.
    virtual void showReleaseNotes() {}
};

using KesPrefsPanePtr = std::shared_ptr<KesPrefsPane>;
/// Makes one pane with the window's services and its undo stack (the window's for every pane).
using KesPrefsPaneFactory = std::function<KesPrefsPanePtr(KesPrefsServices &services, QUndoStack *undoStack)>;
