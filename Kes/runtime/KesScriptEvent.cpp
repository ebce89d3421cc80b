/*
 * Defines the script event's virtual destructor out of line.
 */
#include "Kes/runtime/KesScriptEvent.h"

#include "Kes/runtime/KesJSRef.h"

KesScriptEvent::~KesScriptEvent() = default;
