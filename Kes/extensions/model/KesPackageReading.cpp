/*
 * Holds the interface's out-of-line destructor, which permits deletion through base pointers.
 */
#include "Kes/extensions/model/KesPackageReading.h"

KesPackageReading::~KesPackageReading() = default;
