#include "XVKit/XVUIElementHelper.h"

#include "Platform/dispatch/DispatchQueue.h"
#include "XVKit/XVDispatch.h"

#include <mutex>

using platform::Accessibility;
using platform::AXElementRef;

XVUIElementHelper &XVUIElementHelper::sharedInstance()
{
    static auto *helper = new XVUIElementHelper(); // leaked: lookups may still finish on workers at exit
    return *helper;
}

AXElementRef XVUIElementHelper::systemWideElement()
{
    return Accessibility::shared()->systemWideElement();
}

AXElementRef XVUIElementHelper::elementAtUnflippedLocation(const XVPoint &point)
{
    m_lastError = 0;
    auto ax = Accessibility::shared();
    AXElementRef element;
    // The hit test expects top-left coordinates already; no conversion here whatever the name says.
    m_lastError = ax->copyElementAtPosition(ax->systemWideElement(), static_cast<float>(point.x()),
                                            static_cast<float>(point.y()), &element);
    return element;
}

AXElementRef XVUIElementHelper::focusedElement()
{
    m_lastError = 0;
    auto ax = Accessibility::shared();
    QVariant value;
    m_lastError =
        ax->copyAttributeValue(ax->systemWideElement(), QStringLiteral("AXFocusedUIElement"), &value);
    return platform::axElementFromVariant(value);
}

AXElementRef XVUIElementHelper::focusedElementForProcessIdentifier(qint32 pid)
{
    m_lastError = 0;
    auto ax = Accessibility::shared();
    AXElementRef app = ax->createApplication(pid);
    if (!app)
        return nullptr;
    QVariant value;
    m_lastError = ax->copyAttributeValue(app, QStringLiteral("AXFocusedUIElement"), &value);
    return platform::axElementFromVariant(value);
}

AXElementRef XVUIElementHelper::withTimeout(double timeout, std::function<AXElementRef()> lookup)
{
    struct Slot {
        std::mutex mutex;
        AXElementRef result;
        bool callerGone = false;
    };
    auto slot = std::make_shared<Slot>();
    platform::DispatchGroup group;
    group.enter();
    XVDispatchBackground([slot, group, lookup = std::move(lookup)] {
        AXElementRef result = lookup();
        {
            std::lock_guard lock(slot->mutex);
            if (!slot->callerGone)
                slot->result = std::move(result);
        }
        // A late result is released here, with the last reference to it.
        group.leave();
    });
    const std::int64_t ns = XVDispatchDelayNanoseconds(timeout);
    group.wait(std::chrono::nanoseconds(ns > 0 ? ns : 0));
    std::lock_guard lock(slot->mutex);
    slot->callerGone = true;
    return std::move(slot->result);
}

AXElementRef XVUIElementHelper::elementAtUnflippedLocation(const XVPoint &point, double timeout)
{
    return withTimeout(timeout, [this, point] { return elementAtUnflippedLocation(point); });
}

AXElementRef XVUIElementHelper::focusedElementForProcessIdentifier(qint32 pid, double timeout)
{
    return withTimeout(timeout, [this, pid] { return focusedElementForProcessIdentifier(pid); });
}

AXElementRef XVUIElementHelper::focusedElementWithTimeout(double timeout)
{
    return withTimeout(timeout, [this] { return focusedElement(); });
}
