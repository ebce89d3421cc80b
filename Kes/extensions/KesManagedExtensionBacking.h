#pragma once

// The backing of an installed extension: its stored package row, found again through the resolver (the
// installed-extensions registry, held weakly) by the row's identifier whenever the cached row was
// deleted or belongs to another context. Main thread.

#include "Kes/extensions/KesExtensionBacking.h"
#include "Kes/extensions/KesExtensionEntityResolving.h"

#include <memory>

class KesManagedExtensionBacking : public KesExtensionBacking {
public:
    KesManagedExtensionBacking(std::shared_ptr<KesdPackage> row,
                               std::weak_ptr<const KesExtensionEntityResolving> resolver);

    /// The stored package over the current row.
    KesPackageListingPtr package() const override;
    QString packageDigest() const override;
    QString packageName() const override;
    bool isBuiltIn() const override { return false; }
    /// The cached row while it is live in the resolver's context; otherwise the resolver's newest row of
    /// the identifier (cached, also when null). Without a resolver, the cached row as it is.
    std::shared_ptr<KesdPackage> packageEntity() const override;
    QList<KesPackageFilePtr> sortedExposedPackageFiles() const override;
    bool adoptsPackageEntities() const override { return true; }
    /// Replaces the cached row; null changes nothing.
    void adoptCurrentPackageEntity(const std::shared_ptr<KesdPackage> &row) override;

    const QString &resolutionIdentifier() const { return m_resolutionIdentifier; }

private:
    std::weak_ptr<const KesExtensionEntityResolving> m_entityResolver;
    mutable std::shared_ptr<KesdPackage> m_cachedEntity;
    QString m_resolutionIdentifier;
};
