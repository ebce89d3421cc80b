/*
 * Tells whether accessibility is switched on and announces changes of that state. Reads go
 * straight to platform::AccessibilityStatus; the helper stores only the value its last refresh
 * saw, which refreshState compares with the live one to decide whether to announce. A prompting
 * check first asks the session to switch accessibility on and falls back to the explanation,
 * handed to one process-wide handler guarded by a mutex. Announcements finish on the main queue,
 * so their blocks can outlive the helper that queued them.
 */
#include "XVKit/XVUniversalAccessHelper.h"

#include "Platform/a11ystatus/AccessibilityStatus.h"
#include "Platform/notification/NotificationCenter.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"

#include <mutex>

namespace {
struct PromptSlot {
    std::mutex mutex;
    std::function<void(const QString &)> handler;
};
PromptSlot &promptSlot()
{
    static auto *slot = new PromptSlot(); // lives for the life of the process
    return *slot;
}
} // namespace

XVUniversalAccessHelper::XVUniversalAccessHelper()
{
    // The remembered state starts as false, so a helper made while accessibility is on announces a
    // change from false to true; one made while it is off announces nothing.
    refreshState();
}

XVUniversalAccessHelper::~XVUniversalAccessHelper() = default;

XVUniversalAccessHelper &XVUniversalAccessHelper::sharedInstance()
{
    static auto *helper = new XVUniversalAccessHelper(); // lives for the life of the process
    return *helper;
}

QString XVUniversalAccessHelper::permissionExplanation()
{
    return QStringLiteral(
        "Kestrix reads the text you select through the desktop's accessibility services, and these are "
        "switched off. Turn on assistive technologies in your desktop's accessibility settings (on many "
        "desktops: gsettings set org.gnome.desktop.interface toolkit-accessibility true), then log out and "
        "back in. Applications that were already running before accessibility was switched on may need to "
        "be restarted before Kestrix can read their text.");
}

void XVUniversalAccessHelper::setPromptHandler(std::function<void(const QString &)> handler)
{
    auto &slot = promptSlot();
    std::lock_guard lock(slot.mutex);
    slot.handler = std::move(handler);
}

bool XVUniversalAccessHelper::checkAxTrustedWithPrompt(bool prompt)
{
    const auto status = platform::AccessibilityStatus::shared();
    if (status->isEnabled() || !prompt)
        return status->isEnabled();
    KesErrorPtr error;
    if (status->setEnabled(true, &error))
        return status->isEnabled();
    std::function<void(const QString &)> handler;
    {
        // The handler is copied out and called after the lock is released: the mutex is not
        // recursive, so a handler that calls setPromptHandler would otherwise deadlock.
        auto &slot = promptSlot();
        std::lock_guard lock(slot.mutex);
        handler = slot.handler;
    }
    if (handler)
        handler(permissionExplanation());
    else
        XVLogInfo(QStringLiteral("Accessibility could not be switched on (%@). %@"),
                  error ? error->localizedDescription() : QStringLiteral("(null)"), permissionExplanation());
    return status->isEnabled();
}

bool XVUniversalAccessHelper::enableUniversalAccess()
{
    return checkAxTrustedWithPrompt(true);
}

bool XVUniversalAccessHelper::isAxEnabled() const
{
    return checkAxTrustedWithPrompt(false);
}

QVariant XVUniversalAccessHelper::valueForKey(const QString &key) const
{
    return key == AxEnabledKey ? QVariant(isAxEnabled()) : QVariant();
}

void XVUniversalAccessHelper::refreshState()
{
    const bool enabled = isAxEnabled();
    if (enabled != m_axWasEnabled) {
        // The live state is already the new one; the old one is what the last refresh saw.
        willChangeValueForKey(AxEnabledKey, m_axWasEnabled);
        XVDispatchMainAsync([this, alive = std::weak_ptr<bool>(m_alive), enabled] {
            // The weak pointer expires with the helper, so a block that runs after its destruction
            // returns before touching this.
            if (alive.expired())
                return;
            didChangeValueForKey(AxEnabledKey);
            platform::NotificationCenter::defaultCenter().post(XVUniversalAccessStateChangedNotification,
                                                               this, {{AxEnabledKey, enabled}});
        });
    }
    // Stored without waiting for the queued block, so a second refresh that finds the same state
    // announces nothing, even if the main queue has not turned yet.
    m_axWasEnabled = enabled;
}
