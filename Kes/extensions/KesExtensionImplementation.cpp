#include "Kes/extensions/KesExtensionImplementation.h"

KesExtensionImplementation::~KesExtensionImplementation() = default;

std::shared_ptr<const KesIcon> KesExtensionImplementation::suggestIcon() const
{
    return nullptr;
}
