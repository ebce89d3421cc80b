#pragma once

// The last check before a popup shows: a short while ("FilterDelay") after the gesture, the pointer must
// still be near where the gesture ended ("FilterDistance"), or the user has moved on and nothing shows.
// The wait is a timer on the main thread, not a blocking sleep, so the interface keeps running; when
// it fires, an event that is no longer the current one is dropped without a word.

#include "Kes/capture/KesEvent.h"
#include "XVKit/XVPoint.h"

#include <QDateTime>

#include <functional>
#include <optional>

class KesMovementGate {
public:
    KesMovementGate() = delete;

    /// The time the wait counts from: the drag's last update, else the mouse up (the release itself when
    /// the helper told when it happened, else the event's making); none (the distant past) when the
    /// event has neither.
    static std::optional<QDateTime> referenceTime(const KesEventPtr &event);
    static std::optional<QDateTime> referenceTime(const std::optional<QDateTime> &dragged,
                                                  const std::optional<QDateTime> &released,
                                                  const QDateTime &end);
    /// Milliseconds from now until the reference time plus "FilterDelay"; 0 when that moment has passed.
    static qint64 remainingDelayMs(const std::optional<QDateTime> &reference, const QDateTime &now);
    /// The distance test at this moment; logs on a logger of its own, flushed under "MovementGate" (the
    /// event's logger may hold a stage still under way). Synthetic events pass.
    static bool passesNow(const KesEventPtr &event);
    /// After the remaining delay: when stillCurrent() holds, completion(passesNow(event)); otherwise
    /// nothing. Main thread; runs at once when no wait is left.
    static void checkEvent(const KesEventPtr &event, std::function<bool()> stillCurrent,
                           std::function<void(bool passes)> completion);

    /// The pointer's position for tests; empty takes the real one.
    static void setMouseLocationForTesting(std::function<XVPoint()> mouseLocation);
};
