/*
 * Defines the abstract listing's virtual destructor out of line, anchoring its vtable here.
 */
#include "Kes/extensions/KesPackageListing.h"

KesPackageListing::~KesPackageListing() = default;
