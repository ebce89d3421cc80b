#pragma once

// Flags by key, so that work on a key can be claimed by one party at a time. Usable from any thread: every
// operation takes the cache's own lock.

#include "XVKit/XVFlag.h"

#include <QHash>
#include <QString>

#include <mutex>

class XVFlagCache {
public:
    /// Raises the key's flag, made on first use: true for the first raiser, false while it stays raised.
    bool raiseFlagForKey(const QString &key);
    /// Lowers the key's flag; nothing when the key has none.
    void lowerFlagForKey(const QString &key);
    /// Forgets the key's flag when it is not raised; a raised flag stays.
    void discardFlagIfNotRaised(const QString &key);

    /// Whether the cache holds a flag for the key.
    bool hasFlagForKey(const QString &key) const;

private:
    mutable std::mutex m_mutex;
    QHash<QString, XVFlag> m_flags;
};
