#pragma once

// How a stored extension's backing finds its package row again once the row it holds has gone stale:
// the installed-extensions registry answers the newest row of an identifier. Main thread.

#include <QString>

#include <memory>

namespace platform {
class ObjectContext;
}
class KesdPackage;

class KesExtensionEntityResolving {
public:
    virtual ~KesExtensionEntityResolving();

    /// The newest stored row of the extension identifier; null for none or an empty identifier.
    virtual std::shared_ptr<KesdPackage> packageEntityWithIdentifier(const QString &identifier) const = 0;
    /// The store context holding the rows.
    virtual std::shared_ptr<platform::ObjectContext> managedObjectContext() const = 0;
};
