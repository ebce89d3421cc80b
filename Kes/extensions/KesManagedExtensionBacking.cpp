/*
 * Gives out package data by first settling which row is current and then reading from it. The
 * accessors go through packageEntity(), which may replace the cached row even though it is const,
 * so two calls in a row can answer from different rows. With no current row they return null, a
 * null string or an empty list.
 */
#include "Kes/extensions/KesManagedExtensionBacking.h"

#include "Kes/extensions/KesStoredPackage.h"
#include "Kes/shell/core/KesdPackage.h"
#include "Platform/store/ObjectContext.h"

// The identifier is read from m_cachedEntity because row has already been moved from; this relies
// on m_cachedEntity being declared before m_resolutionIdentifier.
KesManagedExtensionBacking::KesManagedExtensionBacking(
    std::shared_ptr<KesdPackage> row, std::weak_ptr<const KesExtensionEntityResolving> resolver)
    : m_entityResolver(std::move(resolver)), m_cachedEntity(std::move(row)),
      m_resolutionIdentifier(m_cachedEntity ? m_cachedEntity->identifier() : QString())
{}

KesPackageListingPtr KesManagedExtensionBacking::package() const
{
    std::shared_ptr<KesdPackage> row = packageEntity();
    return row ? KesStoredPackage::withRow(std::move(row)) : nullptr;
}

QString KesManagedExtensionBacking::packageDigest() const
{
    const std::shared_ptr<KesdPackage> row = packageEntity();
    return row ? row->digest() : QString();
}

QString KesManagedExtensionBacking::packageName() const
{
    const std::shared_ptr<KesdPackage> row = packageEntity();
    return row ? row->packageName() : QString();
}

std::shared_ptr<KesdPackage> KesManagedExtensionBacking::packageEntity() const
{
    const std::shared_ptr<const KesExtensionEntityResolving> resolver = m_entityResolver.lock();
    const std::shared_ptr<platform::ObjectContext> context =
        resolver ? resolver->managedObjectContext() : nullptr;
    if (!context)
        return m_cachedEntity;
    if (m_cachedEntity && m_cachedEntity->context() == context && !m_cachedEntity->isDeleted())
        return m_cachedEntity;
    // A null answer leaves the cache empty, so the next call with a context asks the resolver
    // again.
    m_cachedEntity = resolver->packageEntityWithIdentifier(m_resolutionIdentifier);
    return m_cachedEntity;
}

QList<KesPackageFilePtr> KesManagedExtensionBacking::sortedExposedPackageFiles() const
{
    std::shared_ptr<KesdPackage> row = packageEntity();
    return row ? KesStoredPackage::withRow(std::move(row))->sortedExposedPackageFiles()
               : QList<KesPackageFilePtr>();
}

// m_resolutionIdentifier stays as the constructor set it, so a later lookup still searches for the
// first row's identifier.
void KesManagedExtensionBacking::adoptCurrentPackageEntity(const std::shared_ptr<KesdPackage> &row)
{
    if (row)
        m_cachedEntity = row;
}
