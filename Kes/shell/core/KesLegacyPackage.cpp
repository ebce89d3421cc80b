#include "Kes/shell/core/KesLegacyPackage.h"

KesLegacyPackage::~KesLegacyPackage() = default;
