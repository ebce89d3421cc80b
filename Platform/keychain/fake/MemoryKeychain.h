#pragma once

// The keychain in memory, for tests: items by (service, account, scope), a lock switch, a status to fail
// the next writes with, and a record of every call ("add item#L1#key sync=1") without the data.

#include "Platform/keychain/Keychain.h"

#include <QMap>
#include <QStringList>

#include <mutex>
#include <optional>
#include <tuple>

namespace platform {

class MemoryKeychain : public Keychain {
public:
    ReadResult find(const QString &service, const QString &account, bool synchronizable) override;
    Status add(const QString &service, const QString &account, bool synchronizable, const QString &label,
               const QByteArray &data) override;
    Status update(const QString &service, const QString &account, bool synchronizable, const QString &label,
                  const QByteArray &data) override;
    Status remove(const QString &service, const QString &account, bool synchronizable) override;
    ListResult list(const QString &service) override;

    /// A locked keychain answers Locked to every call.
    void setLocked(bool locked);
    /// Every later add, update and remove fails with the status (none: they work again).
    void setWriteFailure(std::optional<Status> status);

    /// The stored data, read without recording a call.
    std::optional<QByteArray> storedData(const QString &service, const QString &account,
                                         bool synchronizable) const;
    QString storedLabel(const QString &service, const QString &account, bool synchronizable) const;
    QStringList calls() const;
    void clearCalls();

private:
    using Key = std::tuple<QString, QString, bool>;
    struct Entry {
        QString label;
        QByteArray data;
    };

    void record(const QString &what, const QString &account, bool synchronizable);

    mutable std::mutex m_mutex;
    QMap<Key, Entry> m_items;
    bool m_locked = false;
    std::optional<Status> m_writeFailure;
    QStringList m_calls;
};

} // namespace platform
