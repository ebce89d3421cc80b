#pragma once

// A package whose files also exist on disk, in a folder of their own (the stored packages' runtime
// folders), so that tools which need file locations can be given them.

#include "Kes/extensions/model/KesPackageReading.h"

#include <QUrl>

#include <optional>

class KesPackageMaterializing : public KesPackageReading {
public:
    ~KesPackageMaterializing() override;

    /// The location of the file at the path on disk, or none.
    virtual std::optional<QUrl> materializedPackageFileNamed(const QString &path) const = 0;
    /// The folder holding the package's files, or none.
    virtual std::optional<QUrl> materializedPackageUrl() const = 0;
};
