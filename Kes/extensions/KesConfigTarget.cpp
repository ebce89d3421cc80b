/*
 * Defines the virtual destructor through which targets are destroyed as a KesConfigTarget.
 */
#include "Kes/extensions/KesConfigTarget.h"

KesConfigTarget::~KesConfigTarget() = default;
