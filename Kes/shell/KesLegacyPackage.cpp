#include "Kes/shell/KesLegacyPackage.h"

KesLegacyPackage::~KesLegacyPackage() = default;
