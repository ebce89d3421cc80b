#pragma once

// The display's side of the event pipeline: the menu of an event whose text was found and analysed, and
// that passed the movement gate, is handed over to be shown. The pipeline keeps the event as its current
// one meanwhile, so the display asks the pipeline whether it still is before it shows anything late.

#include "Kes/actions/KesResolvedMenuNode.h"
#include "Kes/capture/KesEvent.h"

class KesEventDisplaying {
public:
    virtual ~KesEventDisplaying() = default;

    /// Main thread; the nodes are never empty.
    virtual void presentResolvedMenuNodes(const KesResolvedMenuNodeList &nodes, const KesEventPtr &event) = 0;
};
