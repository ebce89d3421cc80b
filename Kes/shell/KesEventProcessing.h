#pragma once

// The event pipeline as the shell hands it events: detected ones from the click detector and the
// synthetic ones of the summon shortcut, the "appear" command and scripts that ask for the popup again.

#include "Kes/capture/KesEvent.h"

class KesEventProcessing {
public:
    virtual ~KesEventProcessing() = default;

    /// Main thread.
    virtual void processEvent(const KesEventPtr &event) = 0;
};
