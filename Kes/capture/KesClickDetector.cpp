#include "Kes/capture/KesClickDetector.h"

#include "Kes/capture/KesEvent.h"
#include "Kes/capture/KesMonitorConnection.h"
#include "Kes/capture/KesUniversalMonitor.h"
#include "Kes/shell/core/KesLogger.h"
#include "Platform/keyboard/Keyboard.h"
#include "Platform/workspace/Workspace.h"
#include "XVKit/XVDispatch.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace {

// The detector waits for the filter with a timer of its own, so the filter's own wait is none.
KesMouseFilter::Environment filterWithoutWait(KesMouseFilter::Environment environment)
{
    environment.wait = [](double) {
    };
    return environment;
}

} // namespace

KesClickDetector::KesClickDetector() : KesClickDetector(Environment{}) {}

KesClickDetector::KesClickDetector(Environment environment)
    : m_env(std::move(environment)), m_mouseFilter(filterWithoutWait(m_env.filter)),
      m_self(std::make_shared<KesClickDetector *>(this))
{}

KesClickDetector::~KesClickDetector()
{
    cancelHoldTimer();
    dropPendingClick();
}

double KesClickDetector::systemDoubleClickInterval()
{
    if (const auto seconds = platform::Workspace::shared()->doubleClickInterval())
        return *seconds;
    if (qGuiApp)
        return QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
    return 0.4;
}

KesClickDetector::Cancel KesClickDetector::schedule(double seconds, std::function<void()> block)
{
    if (m_env.schedule)
        return m_env.schedule(seconds, std::move(block));
    auto cancelled = std::make_shared<bool>(false);
    auto run = [cancelled, block = std::move(block)] {
        if (!*cancelled)
            block();
    };
    if (seconds <= 0)
        XVDispatchMainAsync(std::move(run));
    else
        XVDispatchMainAfter(std::move(run), seconds);
    return [cancelled] {
        *cancelled = true;
    };
}

void KesClickDetector::setActive(bool active)
{
    if (active == isActive())
        return;
    if (active) {
        start();
    } else {
        cancelHoldTimer();
        dropPendingClick();
        m_monitor.reset(); // releasing it unregisters it; the last one stops the connection
        m_tracking = Tracking{};
    }
    if (m_activeObserver)
        m_activeObserver(isActive());
}

void KesClickDetector::start()
{
    m_tracking = Tracking{};
    const std::weak_ptr<KesClickDetector *> weakSelf = m_self;
    XVUniversalMonitorBlock block = [weakSelf](quint64 eventType, qint64 windowNumber) {
        if (const auto self = weakSelf.lock())
            (*self)->handleMouseEvent(eventType, windowNumber);
    };
    m_monitor = m_env.makeMonitor ? m_env.makeMonitor(kEventMask, std::move(block))
                                  : KesUniversalMonitor::monitorWithMask(kEventMask, std::move(block));
}

void KesClickDetector::handleMouseEvent(quint64 eventType, qint64 windowNumber)
{
    const auto owner = delegate();
    if (owner && owner->clickDetectorSuppressMouseEvent()) {
        m_tracking.suppressed = true;
        m_tracking.state = Idle;
        // The gesture is over for us: a hold timer left running would dispatch "hold" after the
        // button went up.
        cancelHoldTimer();
        return;
    }
    // The filter's window list before anything else: the press may be opening a menu right now. A click
    // still waiting for the filter is dropped first, since the filter now starts the new press.
    if (eventType == 1) {
        dropPendingClick();
        m_mouseFilter.mouseDown();
    }
    const XVPoint location =
        m_env.mouseLocation ? m_env.mouseLocation() : XVPoint::currentFlippedMouseLocation();
    switch (eventType) {
    case 1:
        m_tracking.suppressed = false;
        mouseDown(location, windowNumber);
        break;
    case 2:
        if (!m_tracking.suppressed)
            mouseUp(location, m_env.eventTime ? m_env.eventTime()
                                              : KesUniversalMonitor::sharedConnection().currentEventTime());
        break;
    case 6:
        if (!m_tracking.suppressed)
            mouseDragged(location);
        break;
    default:
        break;
    }
}

void KesClickDetector::mouseDown(const XVPoint &location, qint64 windowNumber)
{
    m_tracking.state = Pressed; // the filter's mouseDown() ran first, in handleMouseEvent()
    m_tracking.mouseDownLocation = location;
    m_tracking.mouseDownModifierFlags =
        m_env.modifierFlags ? m_env.modifierFlags() : platform::Keyboard::shared()->currentModifierFlags();
    if (m_tracking.clickCount != 0) {
        if (const auto owner = delegate())
            owner->clickDetectorDidContinueSequence();
        return;
    }
    cancelHoldTimer();
    const std::weak_ptr<KesClickDetector *> weakSelf = m_self;
    m_holdTimer = schedule(kHoldSeconds, [weakSelf] {
        if (const auto self = weakSelf.lock())
            (*self)->holdTimerFired();
    });
    m_currentSequence = m_env.makeSequence ? m_env.makeSequence(windowNumber)
                                           : KesClickSequence::sequenceWithWindowNumber(windowNumber);
}

void KesClickDetector::holdTimerFired()
{
    m_holdTimer = nullptr;
    m_tracking.state = Held;
    m_mouseFilter.held();
    dispatch(QStringLiteral("hold"));
}

void KesClickDetector::mouseDragged(const XVPoint &location)
{
    m_mouseFilter.dragged();
    if ((m_tracking.state == Pressed || m_tracking.state == Held) && m_tracking.mouseDownLocation &&
        !location.isWithinDistance(kDragThreshold, *m_tracking.mouseDownLocation)) {
        cancelHoldTimer();
        if (const auto owner = delegate())
            owner->clickDetectorDidAbortHold();
        m_tracking.state = Dragging;
    }
    if (m_tracking.state == Dragging) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        if (m_tracking.lastDragUpdate.isNull() ||
            m_tracking.lastDragUpdate.msecsTo(now) > qint64(kDragUpdateSeconds * 1000)) {
            m_tracking.lastDragUpdate = now;
            if (m_currentSequence)
                m_currentSequence->dragged();
        }
    }
}

void KesClickDetector::mouseUp(const XVPoint &location, const std::optional<QDateTime> &time)
{
    cancelHoldTimer();
    // The wait before the popup counts from this release, not from when its message got here.
    if (m_currentSequence)
        m_currentSequence->setTimeReleased(time);
    if (m_tracking.state == Pressed) {
        if (m_tracking.lastMouseUpLocation &&
            location.isWithinDistance(kDragThreshold, *m_tracking.lastMouseUpLocation))
            m_tracking.clickCount += 1;
        else
            m_tracking.clickCount = 1;
        const unsigned count = m_tracking.clickCount;
        const double interval =
            m_env.doubleClickInterval ? m_env.doubleClickInterval() : systemDoubleClickInterval();
        const std::weak_ptr<KesClickDetector *> weakSelf = m_self;
        schedule(interval, [weakSelf, count] {
            const auto self = weakSelf.lock();
            if (!self)
                return;
            KesClickDetector *detector = *self;
            if (detector->m_tracking.clickCount == count && detector->m_tracking.state == Idle)
                detector->m_tracking.clickCount = 0;
        });
        if (count == 2 || count == 3)
            dispatchClick(QStringLiteral("multi"));
        else if (count == 1)
            dispatchClick((m_tracking.mouseDownModifierFlags & kModifierMask) == kShiftFlag
                              ? QStringLiteral("shift")
                              : QStringLiteral("single"));
        else
            logFail(QStringLiteral("Too many clicks"), QVariant(quint64(count)));
    } else if (m_tracking.state == Dragging) {
        m_mouseFilter.dragged();
        dispatch(QStringLiteral("drag"));
    }
    m_tracking.lastMouseUpLocation = location;
    m_tracking.state = Idle;
}

void KesClickDetector::dispatch(const QString &trigger)
{
    cancelHoldTimer();
    if (m_mouseFilter.shouldRejectActivity()) {
        logFail(QStringLiteral("Mouse activity rejected"), m_mouseFilter.lastRejectionReason());
        return;
    }
    const KesClickSequencePtr sequence = m_currentSequence;
    if (!sequence)
        return;
    const std::weak_ptr<KesClickDetector *> weakSelf = m_self;
    schedule(0, [weakSelf, sequence, trigger] {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        KesClickDetector *detector = *self;
        const std::shared_ptr<KesEvent> event = detector->m_env.makeEvent
                                                    ? detector->m_env.makeEvent(sequence, trigger)
                                                    : KesEvent::eventWithSequence(sequence, trigger);
        if (!event)
            return;
        if (const auto owner = detector->delegate())
            owner->clickDetectorDidDetectEvent(event);
    });
}

void KesClickDetector::dispatchClick(const QString &trigger)
{
    cancelHoldTimer();
    dropPendingClick();
    const KesClickSequencePtr sequence = m_currentSequence;
    if (!sequence)
        return;
    auto pending = std::make_shared<PendingClick>();
    m_pendingClick = pending;
    const std::weak_ptr<KesClickDetector *> weakSelf = m_self;
    // The button is up: the event reads the target now, while the filter waits.
    schedule(0, [weakSelf, pending, sequence, trigger] {
        const auto self = weakSelf.lock();
        if (!self || pending->dropped)
            return;
        KesClickDetector *detector = *self;
        pending->event = detector->m_env.makeEvent ? detector->m_env.makeEvent(sequence, trigger)
                                                   : KesEvent::eventWithSequence(sequence, trigger);
        pending->made = true;
        detector->deliverClickWhenReady(pending);
    });
    pending->cancelWait = schedule(KesMouseFilter::kClickWaitSeconds, [weakSelf, pending] {
        const auto self = weakSelf.lock();
        if (!self || pending->dropped)
            return;
        KesClickDetector *detector = *self;
        detector->m_mouseFilter.clicked();
        if (detector->m_mouseFilter.shouldRejectActivity()) {
            detector->m_pendingClick.reset();
            pending->dropped = true;
            detector->logFail(QStringLiteral("Mouse activity rejected"),
                              detector->m_mouseFilter.lastRejectionReason());
            return;
        }
        pending->checked = true;
        detector->deliverClickWhenReady(pending);
    });
}

void KesClickDetector::deliverClickWhenReady(const std::shared_ptr<PendingClick> &pending)
{
    if (pending->dropped || !pending->made || !pending->checked || m_pendingClick != pending)
        return;
    m_pendingClick.reset();
    if (!pending->event)
        return;
    if (const auto owner = delegate())
        owner->clickDetectorDidDetectEvent(pending->event);
}

void KesClickDetector::dropPendingClick()
{
    const std::shared_ptr<PendingClick> pending = std::exchange(m_pendingClick, nullptr);
    if (!pending)
        return;
    pending->dropped = true;
    if (pending->cancelWait)
        pending->cancelWait();
}

void KesClickDetector::cancelHoldTimer()
{
    if (const Cancel cancel = std::exchange(m_holdTimer, nullptr))
        cancel();
}

void KesClickDetector::logFail(const QString &reason, const QVariant &object)
{
    if (m_env.logFail) {
        m_env.logFail(reason, object);
        return;
    }
    const std::shared_ptr<KesLogger> log = KesLogger::startLogging();
    log->setFailReason(reason, object);
    log->flush(QStringLiteral("ClickDetector"));
}
