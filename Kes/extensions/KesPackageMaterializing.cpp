#include "Kes/extensions/KesPackageMaterializing.h"

KesPackageMaterializing::~KesPackageMaterializing() = default;
