/*
 * Defines the destructor out of line, in one translation unit.
 */
#include "Kes/extensions/model/KesPackageMaterializing.h"

KesPackageMaterializing::~KesPackageMaterializing() = default;
