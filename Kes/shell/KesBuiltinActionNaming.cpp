#include "Kes/shell/KesBuiltinActionNaming.h"

KesBuiltinActionNaming::~KesBuiltinActionNaming() = default;
