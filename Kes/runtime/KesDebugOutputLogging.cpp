/*
 * Gives the interface's virtual destructor its one out-of-line definition.
 */
#include "Kes/runtime/KesDebugOutputLogging.h"

KesDebugOutputLogging::~KesDebugOutputLogging() = default;
