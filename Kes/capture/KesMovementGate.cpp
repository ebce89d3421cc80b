#include "Kes/capture/KesMovementGate.h"

#include "Kes/shell/core/KesConstants.h"
#include "Kes/shell/core/KesLogger.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>

namespace {

std::function<XVPoint()> g_mouseLocation;

} // namespace

void KesMovementGate::setMouseLocationForTesting(std::function<XVPoint()> mouseLocation)
{
    g_mouseLocation = std::move(mouseLocation);
}

std::optional<QDateTime> KesMovementGate::referenceTime(const KesEventPtr &event)
{
    return referenceTime(event->timeDragged(), event->timeReleased(), event->timeEnd());
}

std::optional<QDateTime> KesMovementGate::referenceTime(const std::optional<QDateTime> &dragged,
                                                        const std::optional<QDateTime> &released,
                                                        const QDateTime &end)
{
    if (dragged)
        return *dragged;
    if (!end.isValid())
        return std::nullopt;
    // The release cannot have come after the event was made from it: such a time is no help.
    if (released && released->isValid() && *released < end)
        return *released;
    return end;
}

qint64 KesMovementGate::remainingDelayMs(const std::optional<QDateTime> &reference, const QDateTime &now)
{
    if (!reference)
        return 0;
    const double delay = std::max(0.0, KesConstants::timeIntervalNamed(QStringLiteral("FilterDelay")));
    const QDateTime until = reference->addMSecs(qint64(std::llround(delay * 1000.0)));
    return std::max<qint64>(0, now.msecsTo(until));
}

bool KesMovementGate::passesNow(const KesEventPtr &event)
{
    // A logger of its own: the gate judges while discovery may still be recording on the event's.
    const std::shared_ptr<KesLogger> log = KesLogger::scopedLogger();
    if (event->synthetic()) {
        log->flush(QStringLiteral("MovementGate"));
        return true;
    }
    if (const std::optional<QDateTime> reference = referenceTime(event))
        log->logDouble(double(reference->msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0,
                       QStringLiteral("elapsedTime"));
    const XVPoint mouse = g_mouseLocation ? g_mouseLocation() : XVPoint::currentFlippedMouseLocation();
    const double distance = mouse.distanceToPoint(event->locationEnd());
    log->logDouble(distance, QStringLiteral("distance"));
    const double limit = KesConstants::cgfloatNamed(QStringLiteral("FilterDistance"));
    const bool passes = distance <= limit;
    if (!passes)
        log->setFailReason(QStringLiteral("Mouse too far away (limit %1 pixels)").arg(limit), distance);
    log->flush(QStringLiteral("MovementGate"));
    return passes;
}

void KesMovementGate::checkEvent(const KesEventPtr &event, std::function<bool()> stillCurrent,
                                 std::function<void(bool passes)> completion)
{
    const auto finish = [event, stillCurrent = std::move(stillCurrent), completion = std::move(completion)] {
        if (stillCurrent && !stillCurrent())
            return;
        completion(passesNow(event));
    };
    const qint64 wait =
        event->synthetic() ? 0 : remainingDelayMs(referenceTime(event), QDateTime::currentDateTimeUtc());
    if (wait <= 0) {
        finish();
        return;
    }
    QTimer::singleShot(std::chrono::milliseconds(wait), QCoreApplication::instance(), finish);
}
