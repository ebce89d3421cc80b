#pragma once

// An extension's behaviour: the menu nodes it offers for an event. A script extension's module
// (KesJSExtensionImplementation) or the actions its configuration declares (made by the installed
// KesExtensionServices). The extension owns its implementation strongly; the implementation holds the
// extension weakly.

#include "Kes/actions/provider/KesActionProvider.h"

#include <memory>

class KesEvent;
class KesExtension;
class KesIcon;
class KesResolvedActionItem;

class KesExtensionImplementation {
public:
    virtual ~KesExtensionImplementation();

    /// The provider's answer (KesActionProvider::menuNodesForResolvedActionItem): called on the main
    /// thread; the completion runs on the main queue, once.
    virtual void menuNodesForResolvedActionItem(const std::shared_ptr<KesResolvedActionItem> &item,
                                                const std::shared_ptr<KesEvent> &event,
                                                KesActionProvider::MenuNodesCompletion completion) const = 0;
    /// Null once the extension is gone.
    virtual std::shared_ptr<const KesExtension> owningExtension() const = 0;
    /// An icon for an extension whose configuration declares none; null here.
    virtual std::shared_ptr<const KesIcon> suggestIcon() const;
};

using KesExtensionImplementationPtr = std::shared_ptr<const KesExtensionImplementation>;
