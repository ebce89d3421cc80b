#pragma once

// Turns the helper's stream of global left-mouse messages (down 1, up 2, dragged 6) into the gestures
// "single", "shift", "multi", "drag" and "hold", asks the mouse filter whether the activity was really a
// window drag or a window opening or closing, and hands each remaining gesture's event to its delegate.
// A state machine (0 idle, 1 pressed, 2 held, 3 dragging) with a 0.3 s hold timer, a 3-point drag
// threshold and the desktop's double-click interval. Main thread only; events are made in a later turn of
// the main queue than the message that completed the gesture. A click's event is made at once and handed
// on when the mouse filter's 0.05 s wait for windows opening or closing is over (a timer, not a sleep),
// so the event's reading of the target and the wait overlap; a press before then drops it, since that
// press continues the click series and the pipeline would abandon the event at once.

#include "Kes/capture/KesClickDetectorDelegate.h"
#include "Kes/capture/KesClickSequence.h"
#include "Kes/capture/KesMouseFilter.h"
#include "XVKit/XVPoint.h"
#include "XVKit/XVUniversalMonitor.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class KesEvent;

class KesClickDetector {
public:
    static constexpr quint64 kEventMask = 70; // left mouse down, up and dragged
    static constexpr double kHoldSeconds = 0.3;
    static constexpr double kDragThreshold = 3;
    static constexpr double kDragUpdateSeconds = 0.1;
    static constexpr quint64 kModifierMask = 0x1E0000;
    static constexpr quint64 kShiftFlag = 0x20000;

    enum State { Idle = 0, Pressed = 1, Held = 2, Dragging = 3 };

    /// Cancels a scheduled block; calling it after the block ran does nothing.
    using Cancel = std::function<void()>;
    /// What the detector reads and starts; every member left empty takes the real one.
    struct Environment {
        std::function<XVPoint()> mouseLocation; // top-left origin
        std::function<quint64()> modifierFlags;
        std::function<double()> doubleClickInterval;
        std::function<KesClickSequencePtr(qint64 windowNumber)> makeSequence;
        std::function<std::shared_ptr<KesEvent>(const KesClickSequencePtr &, const QString &trigger)>
            makeEvent;
        /// Runs the block on the main thread after the delay (0: in a later turn of the main queue).
        std::function<Cancel(double seconds, std::function<void()> block)> schedule;
        std::function<std::shared_ptr<XVUniversalMonitor>(quint64 mask, XVUniversalMonitorBlock block)>
            makeMonitor;
        std::function<void(const QString &reason, const QVariant &object)> logFail;
        /// When the message being handled says its event happened; empty asks the shared connection.
        std::function<std::optional<QDateTime>()> eventTime;
        KesMouseFilter::Environment filter;
    };

    KesClickDetector();
    explicit KesClickDetector(Environment environment);
    ~KesClickDetector();
    KesClickDetector(const KesClickDetector &) = delete;
    KesClickDetector &operator=(const KesClickDetector &) = delete;

    void setDelegate(std::weak_ptr<KesClickDetectorDelegate> delegate) { m_delegate = std::move(delegate); }

    /// True starts listening (a fresh tracking state and a monitor); false drops the monitor, and with
    /// it the click count and remembered places.
    void setActive(bool active);
    bool isActive() const { return m_monitor != nullptr; }
    /// Called whenever isActive() changes.
    void setActiveObserver(std::function<void(bool)> observer) { m_activeObserver = std::move(observer); }

    /// The monitor's block: one message of the helper.
    void handleMouseEvent(quint64 eventType, qint64 windowNumber);
    void dispatch(const QString &trigger);
    void cancelHoldTimer();
    /// Records a refusal in the process-wide logger, flushed under "ClickDetector".
    void logFail(const QString &reason, const QVariant &object);

    /// The desktop's double-click interval: XSETTINGS, else the toolkit's.
    static double systemDoubleClickInterval();

    KesMouseFilter &mouseFilter() { return m_mouseFilter; }
    const KesClickSequencePtr &currentSequence() const { return m_currentSequence; }
    State state() const { return m_tracking.state; }
    unsigned clickCount() const { return m_tracking.clickCount; }
    bool hasHoldTimer() const { return bool(m_holdTimer); }
    /// A click's event is being made or waits for the mouse filter.
    bool hasPendingClick() const { return m_pendingClick != nullptr; }

private:
    // A click's event on its way to the delegate: made (event), and the filter's wait over (checked).
    struct PendingClick {
        std::shared_ptr<KesEvent> event;
        bool made = false;
        bool checked = false;
        bool dropped = false;
        Cancel cancelWait;
    };

    struct Tracking {
        State state = Idle;
        bool suppressed = false;
        std::optional<XVPoint> mouseDownLocation;
        std::optional<XVPoint> lastMouseUpLocation;
        quint64 mouseDownModifierFlags = 0;
        unsigned clickCount = 0;
        QDateTime lastDragUpdate; // null: the distant past
    };

    void start();
    void mouseDown(const XVPoint &location, qint64 windowNumber);
    void mouseUp(const XVPoint &location, const std::optional<QDateTime> &time);
    void mouseDragged(const XVPoint &location);
    void holdTimerFired();
    /// Makes the click's event now and hands it on after the filter's wait.
    void dispatchClick(const QString &trigger);
    void deliverClickWhenReady(const std::shared_ptr<PendingClick> &pending);
    void dropPendingClick();
    Cancel schedule(double seconds, std::function<void()> block);
    std::shared_ptr<KesClickDetectorDelegate> delegate() const { return m_delegate.lock(); }

    Environment m_env;
    std::weak_ptr<KesClickDetectorDelegate> m_delegate;
    std::shared_ptr<XVUniversalMonitor> m_monitor;
    Cancel m_holdTimer;
    KesMouseFilter m_mouseFilter;
    std::shared_ptr<PendingClick> m_pendingClick;
    KesClickSequencePtr m_currentSequence;
    Tracking m_tracking;
    std::function<void(bool)> m_activeObserver;
    // Blocks scheduled on the main queue hold this weakly, so none runs after the detector is gone.
    std::shared_ptr<KesClickDetector *> m_self;
};
