#pragma once

// A package whose whole file list can be read, in the one path order every package uses
// (KesComparePackagePaths): the order digests and signed messages are built in.

#include "Kes/extensions/model/KesPackageReading.h"

#include <QList>

class KesPackageListing : public KesPackageReading {
public:
    ~KesPackageListing() override;

    /// Every file, sorted by KesComparePackagePaths.
    virtual QList<KesPackageFilePtr> sortedPackageFiles() const = 0;
};

using KesPackageListingPtr = std::shared_ptr<const KesPackageListing>;
