/*
 * Defines the option interface's virtual destructor out of line.
 */
#include "Kes/runtime/KesRuntimeOption.h"

KesRuntimeOption::~KesRuntimeOption() = default;
