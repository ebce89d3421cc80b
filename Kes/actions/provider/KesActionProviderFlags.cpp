#include "Kes/actions/provider/KesActionProviderFlags.h"

KesActionProviderFlags::~KesActionProviderFlags() = default;
