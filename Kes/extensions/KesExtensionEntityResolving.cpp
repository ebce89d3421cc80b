#include "Kes/extensions/KesExtensionEntityResolving.h"

KesExtensionEntityResolving::~KesExtensionEntityResolving() = default;
