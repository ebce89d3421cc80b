#pragma once

// The command menu of one extension: "Extension Info" (Ctrl+I, only with an info handler), "New
// Instance", "View Source" and "View Web Page" (only with a web-page handler). Each item carries the
// extension's identifier and hands it to its handler; the menu never enables items by itself.

#include <QString>

#include <functional>
#include <memory>

class QMenu;

class KesExtensionCommandsMenu {
public:
    using Handler = std::function<void(const QString &providerIdentifier)>;
    struct Command {
        Handler handler;
        bool enabled = false;
    };

    KesExtensionCommandsMenu() = delete;

    /// A command without a handler for info or web page leaves its item out; for the other two the item
    /// stays, doing nothing.
    static std::unique_ptr<QMenu> menu(const Command &info, const Command &newInstance,
                                       const Command &viewSource, const Command &viewWebPage,
                                       const QString &representedObject, bool includeInfo = true,
                                       bool includeWebPage = true);
};
