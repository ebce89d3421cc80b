#pragma once

// Distributed notifications within the test: post() reaches every observer of the name at once, on the
// calling thread, as a notification from another program would. Records what was posted.

#include "Platform/distributednotification/DistributedNotificationCenter.h"

#include <QList>
#include <QPair>

#include <map>

namespace platform {

class FakeDistributedNotificationCenter final : public DistributedNotificationCenter {
public:
    bool post(const QString &name, const QString &object) override;
    int addObserver(const QString &name, Handler handler) override;
    void removeObserver(int token) override;

    /// Every notification posted, in order: name and object.
    const QList<QPair<QString, QString>> &posted() const { return m_posted; }
    int observerCount() const { return int(m_observers.size()); }

private:
    std::map<int, std::pair<QString, Handler>> m_observers;
    int m_nextToken = 1;
    QList<QPair<QString, QString>> m_posted;
};

} // namespace platform
