/*
 * Reads and switches the login entry through a service that holds the only copy of the state. Each
 * switch runs between a will-change and a did-change call, and a failed one still ends with the
 * second call.
 */
#include "XVKit/XVStartAtLogin.h"

#include "XVKit/XVLog.h"

XVStartAtLogin::XVStartAtLogin(std::shared_ptr<platform::LoginItemService> service)
    : m_service(std::move(service))
{}

XVStartAtLogin &XVStartAtLogin::sharedInstance()
{
    static auto *instance = new XVStartAtLogin(); // lives for the life of the process
    return *instance;
}

std::shared_ptr<platform::LoginItemService> XVStartAtLogin::service() const
{
    return m_service ? m_service : platform::LoginItemService::shared();
}

bool XVStartAtLogin::startAtLogin() const
{
    return service()->isEnabled();
}

QVariant XVStartAtLogin::valueForKey(const QString &key) const
{
    return key == StartAtLoginKey ? QVariant(startAtLogin()) : QVariant();
}

void XVStartAtLogin::setStartAtLogin(bool on)
{
    willChangeValueForKey(StartAtLoginKey);
    const auto loginItems = service();
    KesErrorPtr error;
    bool ok;
    if (on) {
        KesErrorPtr unregisterError;
        bool unregistered = true;
        // An existing entry is removed before registering anew. A failed removal doesn't stop the
        // registration: both are tried first, and the removal's error is reported only if
        // registering worked.
        if (loginItems->isEnabled())
            unregistered = loginItems->unregisterItem(&unregisterError);
        ok = loginItems->registerItem(&error);
        if (ok && !unregistered) {
            ok = false;
            error = unregisterError; // only the unregistering failed: that is the error to tell
        }
    } else {
        ok = loginItems->unregisterItem(&error);
    }
    if (!ok) {
        XVLogError(QStringLiteral("Error setting startAtLogin to %@: %@"), QVariant(on),
                   error ? error->description() : QStringLiteral("(null)"));
    }
    didChangeValueForKey(StartAtLoginKey);
}

void XVStartAtLogin::refreshState()
{
    // Nothing changes between these two calls; the pair alone announces that the service's state
    // may differ.
    willChangeValueForKey(StartAtLoginKey);
    didChangeValueForKey(StartAtLoginKey);
}
