#pragma once

// A click-detector delegate made of blocks, for owners that are not themselves shared objects (the
// application delegate hands events on to the event pipeline through it).

#include "Kes/capture/KesClickDetectorDelegate.h"

#include <functional>

class KesClickDetectorCallbacks final : public KesClickDetectorDelegate {
public:
    std::function<bool()> suppressMouseEvent;
    std::function<void(const std::shared_ptr<KesEvent> &)> didDetectEvent;
    std::function<void()> didAbortHold;
    std::function<void()> didContinueSequence;

    bool clickDetectorSuppressMouseEvent() override { return suppressMouseEvent && suppressMouseEvent(); }
    void clickDetectorDidDetectEvent(const std::shared_ptr<KesEvent> &event) override
    {
        if (didDetectEvent)
            didDetectEvent(event);
    }
    void clickDetectorDidAbortHold() override
    {
        if (didAbortHold)
            didAbortHold();
    }
    void clickDetectorDidContinueSequence() override
    {
        if (didContinueSequence)
            didContinueSequence();
    }
};
