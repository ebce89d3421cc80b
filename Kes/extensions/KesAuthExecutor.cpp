#include "Kes/extensions/KesAuthExecutor.h"

KesAuthExecutor::~KesAuthExecutor() = default;
