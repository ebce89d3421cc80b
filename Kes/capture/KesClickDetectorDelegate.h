#pragma once

// What the click detector asks of and tells its owner (the application delegate).

#include <memory>

class KesEvent;

class KesClickDetectorDelegate {
public:
    virtual ~KesClickDetectorDelegate() = default;
    /// True while the program wants mouse activity ignored (a service action at work, the pointer in the
    /// popup or over the feedback window).
    virtual bool clickDetectorSuppressMouseEvent() = 0;
    /// A gesture produced an event.
    virtual void clickDetectorDidDetectEvent(const std::shared_ptr<KesEvent> &event) = 0;
    /// A press turned into a drag, or a held press moved away.
    virtual void clickDetectorDidAbortHold() = 0;
    /// A mouse down continued a click series within the double-click interval.
    virtual void clickDetectorDidContinueSequence() = 0;
};
