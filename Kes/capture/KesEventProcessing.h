#pragma once

// The event pipeline as its callers hand it events: detected ones from the click detector and the
// synthetic ones of the summon shortcut, the "appear" command and scripts that ask for the popup again.

#include "Kes/capture/KesEvent.h"

class KesEventProcessing {
public:
    virtual ~KesEventProcessing() = default;

    /// Main thread.
    virtual void processEvent(const KesEventPtr &event) = 0;
    /// Stops the current event's work and forgets it (a click sequence goes on). Main thread.
    virtual void abandonCurrentEvent() = 0;
};
