#include "Kes/extensions/KesExtensionBacking.h"

KesExtensionBacking::~KesExtensionBacking() = default;

bool KesExtensionBacking::adoptsPackageEntities() const
{
    return false;
}

void KesExtensionBacking::adoptCurrentPackageEntity(const std::shared_ptr<KesdPackage> &) {}
