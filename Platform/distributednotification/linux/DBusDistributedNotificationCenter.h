#pragma once

// Distributed notifications as session-bus signals. A name "a.b.c.Member" is the signal Member of the
// interface "a.b.c" on the path "/a/b/c", with the object as its one string argument; observers match
// the interface and member from any sender and path. Main thread.

#include "Platform/distributednotification/DistributedNotificationCenter.h"

#include <QObject>

#include <map>
#include <optional>

class QDBusMessage;

namespace platform {

class DBusDistributedNotificationCenter final : public QObject, public DistributedNotificationCenter {
    Q_OBJECT
public:
    DBusDistributedNotificationCenter();
    ~DBusDistributedNotificationCenter() override;

    bool post(const QString &name, const QString &object) override;
    int addObserver(const QString &name, Handler handler) override;
    void removeObserver(int token) override;

    struct SignalName {
        QString path;
        QString interface;
        QString member;
    };
    /// The signal a notification name stands for; none for a name the bus cannot carry.
    static std::optional<SignalName> signalNameFor(const QString &name);

private slots:
    void handleSignal(const QDBusMessage &message);

private:
    struct Observer {
        QString name;
        Handler handler;
    };
    std::map<int, Observer> m_observers;
    int m_nextToken = 1;
};

} // namespace platform
