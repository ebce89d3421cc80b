#pragma once

// The program's implementation of what extensions need of the layers above them: requirement-keyword
// flags, icons from the icon layer, and two replaceable hooks, which the application delegate fills with
// the menu model's node conversion and the resolved item as its own runtime host. Without a menu-node
// converter, menu nodes are not converted (an empty answer, logged once); without a host lookup, an item
// has no runtime host. Config-declared actions are refused until their implementation lands. Installed
// by the application delegate.

#include "Kes/extensions/KesExtensionServices.h"

#include <functional>
#include <mutex>

class KesProgramExtensionServices : public KesExtensionServices {
public:
    using Converter =
        std::function<QList<std::shared_ptr<KesMenuNode>>(const QList<KesProvidedMenuNodePtr> &)>;
    using HostLookup = std::function<KesRuntimeHostPtr(const std::shared_ptr<KesResolvedActionItem> &)>;

    KesActionProviderFlagsPtr actionFlags(const QVariantMap &dictionary,
                                          const KesActionProviderFlagsPtr &baseFlags,
                                          const KesExtension &loadingExtension,
                                          KesErrorPtr *error) const override;
    std::shared_ptr<const KesIcon> iconFromConfig(const QVariantMap &config,
                                                  const KesExtension &loadingExtension,
                                                  const QString &title) const override;
    KesRuntimeHostPtr runtimeHostForItem(const std::shared_ptr<KesResolvedActionItem> &item) const override;
    QList<std::shared_ptr<KesMenuNode>> menuNodes(const QList<KesProvidedMenuNodePtr> &nodes) const override;
    std::shared_ptr<KesExtensionImplementation>
    configDeclaredImplementation(const QVariantMap &config,
                                 const std::shared_ptr<const KesExtension> &extension,
                                 KesErrorPtr *error) const override;

    /// Any thread.
    void setMenuNodeConverter(Converter converter);
    void setHostLookup(HostLookup lookup);
    /// Both hooks from the menu model: provided nodes become its nodes (run by their own execution until
    /// the runtime performers exist), and a resolved item is its own runtime host.
    void useMenuModel();

private:
    mutable std::mutex m_mutex;
    Converter m_converter;
    HostLookup m_hostLookup;
    mutable bool m_loggedMissingConverter = false;
};
