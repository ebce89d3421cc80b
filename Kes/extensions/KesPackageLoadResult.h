#pragma once

// What a package loader hands back: the package and, for folders and zip archives, the package folder's
// name with its extension (none for snippet text).

#include "Kes/extensions/KesPackage.h"

#include <QString>

#include <memory>

class KesPackageLoadResult {
public:
    /// The name is normalized to NFC; a null name stays null.
    KesPackageLoadResult(KesPackagePtr package, const QString &packageName);

    const KesPackagePtr &package() const { return m_package; }
    const QString &packageName() const { return m_packageName; }

private:
    KesPackagePtr m_package;
    QString m_packageName;
};

using KesPackageLoadResultPtr = std::shared_ptr<const KesPackageLoadResult>;
