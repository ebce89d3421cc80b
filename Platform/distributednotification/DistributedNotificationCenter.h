#pragma once

// Notifications between programs of the same user: a name and an object string, posted to every program
// that observes the name. The Linux implementation sends them as signals on the session bus, so any
// process (also one of our own from another build) can post or hear one; tests install the fake.

#include <QString>

#include <functional>
#include <memory>

namespace platform {

class DistributedNotificationCenter {
public:
    using Handler = std::function<void(const QString &object)>;

    virtual ~DistributedNotificationCenter();
    /// Posts the notification; false when it could not be sent (no session bus). Main thread.
    virtual bool post(const QString &name, const QString &object) = 0;
    /// Calls the handler on the main thread for every notification of the name, also the program's own.
    /// Returns a token above 0, or 0 when nothing can be heard. Main thread.
    virtual int addObserver(const QString &name, Handler handler) = 0;
    /// No call of the token's handler starts after this. Main thread.
    virtual void removeObserver(int token) = 0;

    /// The installed center; the session-bus implementation until another is installed. Thread-safe.
    static std::shared_ptr<DistributedNotificationCenter> shared();
    /// Installs a center (nullptr restores the session-bus implementation). Thread-safe.
    static void setShared(std::shared_ptr<DistributedNotificationCenter> center);
};

} // namespace platform
