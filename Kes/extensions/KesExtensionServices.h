#pragma once

// What extensions need of the layers above them: action flags (read from configurations and checked
// against events), icons, the runtime host of a resolved action item, the menu model's nodes, and the
// implementation of an extension whose actions its configuration declares. Extensions stand below the
// menu model, the performers, the icons and the layout; the program installs the implementation of this
// interface at start-up from the layer that sees them all, and tests install fakes.

#include "Kes/actions/provider/KesActionProviderFlags.h"
#include "Kes/actions/provider/KesProvidedMenuNode.h"
#include "Kes/runtime/KesRuntimeHost.h"
#include "Platform/foundation/KesError.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

class KesExtension;
class KesExtensionImplementation;
class KesIcon;
class KesMenuNode;
class KesResolvedActionItem;

class KesExtensionServices {
public:
    virtual ~KesExtensionServices();

    /// Flags from a configuration dictionary with standardized keys (its "regex" may hold a script
    /// RegExp as a KesJSRef), inheriting what it leaves unset from the base flags (null for none); files
    /// named by it are read from the loading extension's package. Null with the error. Any thread (the
    /// runtime queue when the dictionary holds a script value).
    virtual KesActionProviderFlagsPtr actionFlags(const QVariantMap &dictionary,
                                                  const KesActionProviderFlagsPtr &baseFlags,
                                                  const KesExtension &loadingExtension,
                                                  KesErrorPtr *error) const = 0;
    /// The icon of the configuration's "icon" key, resolved against the loading extension's package and
    /// carrying the title (none for a null title): the empty icon for false or null, null when the key
    /// is missing or of another kind. Any thread.
    virtual std::shared_ptr<const KesIcon> iconFromConfig(const QVariantMap &config,
                                                          const KesExtension &loadingExtension,
                                                          const QString &title) const = 0;
    /// The runtime host of the item's action (the resolved item itself); null for none.
    virtual KesRuntimeHostPtr
    runtimeHostForItem(const std::shared_ptr<KesResolvedActionItem> &item) const = 0;
    /// The menu model's nodes for the provided ones, in order. Main thread.
    virtual QList<std::shared_ptr<KesMenuNode>>
    menuNodes(const QList<KesProvidedMenuNodePtr> &nodes) const = 0;
    /// The implementation of an extension without a script module: the actions its configuration
    /// declares. Null with the error.
    virtual std::shared_ptr<KesExtensionImplementation>
    configDeclaredImplementation(const QVariantMap &config,
                                 const std::shared_ptr<const KesExtension> &extension,
                                 KesErrorPtr *error) const = 0;

    /// The installed services; null until the program or a test installs them.
    static std::shared_ptr<const KesExtensionServices> shared();
    static void setShared(std::shared_ptr<const KesExtensionServices> services);
};
