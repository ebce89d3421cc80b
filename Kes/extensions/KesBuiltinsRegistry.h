#pragma once

// The registry of the program's eight built-in actions, each a snippet resource made into an extension
// once, when the registry is created; nothing changes afterwards. A resource that fails to load, or that
// names no built-in of the default order, is logged and left out. Main thread.

#include "Kes/actions/provider/KesActionProviderRegistry.h"
#include "Kes/extensions/KesBundledBuiltinExtension.h"

#include <QHash>
#include <QList>
#include <QStringList>

class KesBuiltinsRegistry : public KesActionProviderRegistry {
public:
    /// Loads the manifest's resources at once.
    KesBuiltinsRegistry();
    /// The same over another list of resource names (tests).
    explicit KesBuiltinsRegistry(const QStringList &manifest);

    /// spelling, search, openlink, cut, copy, paste, revealfile, lookup.
    static QStringList defaultProviderOrder();
    /// The resource names in load order.
    static QStringList manifest();

    KesActionProviderPtr providerWithIdentifier(const QString &identifier) const override;
    /// The loaded built-ins in manifest order.
    QList<KesActionProviderPtr> allProviders() const override;
    const QList<std::shared_ptr<KesBundledBuiltinExtension>> &builtins() const { return m_allProviders; }

private:
    void loadProviders(const QStringList &manifest);

    QList<std::shared_ptr<KesBundledBuiltinExtension>> m_allProviders;
    QHash<QString, std::shared_ptr<KesBundledBuiltinExtension>> m_providersByIdentifier;
};
