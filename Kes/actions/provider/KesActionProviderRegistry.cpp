#include "Kes/actions/provider/KesActionProviderRegistry.h"

KesActionProviderRegistry::~KesActionProviderRegistry() = default;
