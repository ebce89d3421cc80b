/*
 * The destructor's one definition, defaulted here away from the class body.
 */
#include "Kes/layout/KesLayoutProviders.h"

KesLayoutProviders::~KesLayoutProviders() = default;
