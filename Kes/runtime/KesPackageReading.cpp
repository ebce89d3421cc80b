#include "Kes/runtime/KesPackageReading.h"

KesPackageReading::~KesPackageReading() = default;
