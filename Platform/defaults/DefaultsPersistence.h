#pragma once

// Where a defaults suite's persistent layer lives. The Linux implementation is a property-list file per
// suite in $XDG_CONFIG_HOME/kestrix/, written atomically; the fake keeps the dictionary in memory.

#include "Platform/foundation/KesError.h"

#include <QString>
#include <QVariantMap>

namespace platform {

class DefaultsPersistence {
public:
    virtual ~DefaultsPersistence();
    /// The suite name, for messages.
    virtual QString suiteName() const = 0;
    /// The stored dictionary; empty when nothing was stored yet. A damaged store is set aside (not
    /// overwritten), reported in the log, and reads as empty.
    virtual QVariantMap load() = 0;
    /// Replaces the stored dictionary as a whole: either the old or the new contents survive a crash.
    virtual bool save(const QVariantMap &values, KesErrorPtr *error) = 0;
};

} // namespace platform
