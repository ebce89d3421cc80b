#pragma once

// Services that tests script: the names that perform, and every request in order.

#include "Platform/services/SystemServices.h"

#include <QList>
#include <QSet>

#include <mutex>
#include <utility>

namespace platform {

class FakeSystemServices final : public SystemServices {
public:
    void addService(const QString &name);
    /// (name, content) of every request, performed or not.
    QList<std::pair<QString, QVariantMap>> requests() const;

    bool performService(const QString &name, const QVariantMap &content) override;

private:
    mutable std::mutex m_mutex;
    QSet<QString> m_names;
    QList<std::pair<QString, QVariantMap>> m_requests;
};

} // namespace platform
