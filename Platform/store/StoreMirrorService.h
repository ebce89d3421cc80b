#pragma once

// The process-wide mirror service: makes the mirror of a store and manages the mirrored data itself.
// None is installed until the mirror is set up at start-up; without one, stores open unmirrored and
// operations on the mirrored data fail with "Store mirroring is not available on this system.".

#include "Platform/foundation/KesError.h"
#include "Platform/store/StoreDescription.h"

#include <QString>

#include <functional>
#include <memory>

namespace platform {

class StoreMirror;

class StoreMirrorService {
public:
    virtual ~StoreMirrorService();

    /// The installed service, or null. Thread-safe.
    static std::shared_ptr<StoreMirrorService> installed();
    /// Installs a service (nullptr removes it). Thread-safe.
    static void install(std::shared_ptr<StoreMirrorService> service);

    /// A new, unstarted mirror for a store with these options.
    virtual std::shared_ptr<StoreMirror> makeMirror(const StoreMirrorOptions &options) = 0;
    /// Deletes one zone of a container's mirrored data (local stores are not touched). The completion
    /// runs later, on any thread, with null on success.
    virtual void deleteZone(const QString &containerIdentifier, const QString &zoneName,
                            std::function<void(KesErrorPtr error)> completion) = 0;
};

} // namespace platform
