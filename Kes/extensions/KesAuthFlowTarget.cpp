#include "Kes/extensions/KesAuthFlowTarget.h"

KesAuthFlowTarget::~KesAuthFlowTarget() = default;
