#pragma once

// The display's side of the event pipeline: an event whose text was found and analysed and that passed
// the movement gate is handed over to be shown. The pipeline keeps it as its current event meanwhile, so
// the display asks the pipeline whether it still is before it shows anything late.

#include "Kes/capture/KesEvent.h"

class KesEventPresenting {
public:
    virtual ~KesEventPresenting() = default;

    /// Main thread.
    virtual void presentEvent(const KesEventPtr &event) = 0;
};
