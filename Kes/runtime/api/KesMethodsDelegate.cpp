/*
 * Gives the abstract delegate's virtual destructor its one out-of-line definition.
 */
#include "Kes/runtime/api/KesMethodsDelegate.h"

KesMethodsDelegate::~KesMethodsDelegate() = default;
