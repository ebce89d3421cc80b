/*
 * Defines the abstract host's destructor out of line, in one place.
 */
#include "Kes/runtime/KesRuntimeHost.h"

KesRuntimeHost::~KesRuntimeHost() = default;
