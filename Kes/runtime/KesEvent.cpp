/*
 * Creates events with null script objects and pid 0.
 */
#include "Kes/runtime/KesEvent.h"

#include "Kes/runtime/KesJSRef.h"

KesEventPtr KesEvent::mockEvent()
{
    return std::make_shared<KesEvent>();
}
