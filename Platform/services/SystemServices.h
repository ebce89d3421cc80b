#pragma once

// The system's Services items: named operations of other programs that take text or typed content from a
// private clipboard. Linux has no such thing: the Linux implementation performs nothing and says so, and
// tests install the fake to drive callers' success paths.

#include <QString>
#include <QVariantMap>

#include <memory>

namespace platform {

class SystemServices {
public:
    virtual ~SystemServices();
    /// Runs the named item on the content (type identifier -> non-empty string), handed over on a
    /// private clipboard that the general one never sees; false when it could not be performed.
    virtual bool performService(const QString &name, const QVariantMap &content) = 0;
    /// Whether this system has Services items at all (callers then say so instead of "failed").
    virtual bool isAvailable() const { return true; }

    /// The installed services; the unavailable ones until another is installed.
    static std::shared_ptr<SystemServices> shared();
    /// Installs services (nullptr brings the unavailable ones back). Thread-safe.
    static void setShared(std::shared_ptr<SystemServices> services);
};

} // namespace platform
