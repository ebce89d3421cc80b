#pragma once

// The package of a built-in action: a snippet resource loaded in memory. It is never written to disk,
// so it has no runtime folder. Immutable; any thread.

#include "Kes/extensions/KesPackage.h"
#include "Kes/extensions/KesPackageListing.h"
#include "Kes/extensions/model/KesPackageMaterializing.h"

#include <memory>

class KesBundledSnippetPackage : public KesPackageListing, public KesPackageMaterializing {
public:
    explicit KesBundledSnippetPackage(KesPackagePtr underlying);

    const KesPackagePtr &underlying() const { return m_underlying; }

    KesPackageFilePtr packageFileWithPath(const QString &path) const override;
    bool containsFileWithPath(const QString &path) const override;
    std::optional<QByteArray> contentsOfFileWithPath(const QString &path) const override;
    QList<KesPackageFilePtr> sortedPackageFiles() const override;
    /// None: a snippet resource is never materialized.
    std::optional<QUrl> materializedPackageUrl() const override { return std::nullopt; }
    std::optional<QUrl> materializedPackageFileNamed(const QString &) const override { return std::nullopt; }

private:
    KesPackagePtr m_underlying;
};
