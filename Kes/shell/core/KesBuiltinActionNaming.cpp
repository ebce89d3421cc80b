#include "Kes/shell/core/KesBuiltinActionNaming.h"

KesBuiltinActionNaming::~KesBuiltinActionNaming() = default;
