#pragma once

#include "Platform/defaults/DefaultsPersistence.h"

#include <mutex>

namespace platform {

/// Keeps a suite's dictionary in memory for tests: counts saves and can be told to fail them.
/// Thread-safe, since a store saves from its write-behind queue.
class MemoryDefaultsPersistence : public DefaultsPersistence {
public:
    explicit MemoryDefaultsPersistence(QString suiteName = QStringLiteral("test"), QVariantMap stored = {});

    QString suiteName() const override;
    QVariantMap load() override;
    bool save(const QVariantMap &values, KesErrorPtr *error) override;

    /// What the last successful save left (or what the persistence was made with).
    QVariantMap stored() const;
    void setStored(QVariantMap values);
    /// Successful saves so far.
    int saveCount() const;
    /// Save attempts so far, failed ones included.
    int saveAttempts() const;
    /// While set, saves fail with an error and leave the stored dictionary as it was.
    void setFailSaves(bool fail);

private:
    mutable std::mutex m_mutex;
    QString m_suiteName;
    QVariantMap m_stored;
    int m_saveCount = 0;
    int m_saveAttempts = 0;
    bool m_failSaves = false;
};

} // namespace platform
