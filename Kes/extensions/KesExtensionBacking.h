#pragma once

// Where an extension's package comes from: a stored package row (installed extensions) or a snippet
// resource of the program (built-ins). The extension reads its files only through its backing. Used on
// the main thread (a stored row belongs to the store's main context).

#include "Kes/extensions/KesPackageListing.h"

#include <QList>
#include <QString>

#include <memory>

class KesdPackage;

class KesExtensionBacking {
public:
    virtual ~KesExtensionBacking();

    /// The extension's files; null when there are none (a stored row that is gone).
    virtual KesPackageListingPtr package() const = 0;
    /// The package digest of the stored package; null when nothing is stored.
    virtual QString packageDigest() const = 0;
    /// The name the package was installed under.
    virtual QString packageName() const = 0;
    /// The extension ships with the program: its parse allows reserved identifiers.
    virtual bool isBuiltIn() const = 0;
    /// The stored row; null for built-ins.
    virtual std::shared_ptr<KesdPackage> packageEntity() const = 0;
    /// The files the extension source viewer lists.
    virtual QList<KesPackageFilePtr> sortedExposedPackageFiles() const = 0;
    /// Whether adoptCurrentPackageEntity does anything.
    virtual bool adoptsPackageEntities() const;
    /// Binds the backing to a newer row of the same package; nothing by default.
    virtual void adoptCurrentPackageEntity(const std::shared_ptr<KesdPackage> &row);
};

using KesExtensionBackingPtr = std::shared_ptr<KesExtensionBacking>;
