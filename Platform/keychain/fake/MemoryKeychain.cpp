/*
 * Keeps keychain items in memory, keyed by service, account and scope, and lets the caller
 * simulate a locked keyring or failing writes. Each keychain operation takes the mutex, records
 * itself, checks the lock state, then for writes the set failure, and only then touches the items.
 * The stored and calls accessors look at the results without adding to the record.
 */
#include "Platform/keychain/fake/MemoryKeychain.h"

namespace platform {

// Appends a line such as "find alice sync=0"; callers already hold the mutex. Recording comes
// before the checks, so refused calls are listed too.
void MemoryKeychain::record(const QString &what, const QString &account, bool synchronizable)
{
    m_calls.append(QStringLiteral("%1 %2 sync=%3").arg(what, account).arg(synchronizable ? 1 : 0));
}

Keychain::ReadResult MemoryKeychain::find(const QString &service, const QString &account, bool synchronizable)
{
    std::lock_guard lock(m_mutex);
    record(QStringLiteral("find"), account, synchronizable);
    if (m_locked)
        return {Status::Locked, {}};
    const auto it = m_items.constFind({service, account, synchronizable});
    if (it == m_items.cend())
        return {Status::NotFound, {}};
    return {Status::Success, it->data};
}

Keychain::Status MemoryKeychain::add(const QString &service, const QString &account, bool synchronizable,
                                     const QString &label, const QByteArray &data)
{
    std::lock_guard lock(m_mutex);
    record(QStringLiteral("add"), account, synchronizable);
    if (m_locked)
        return Status::Locked;
    // Locked wins over a set write failure, and either one returns before the items change.
    if (m_writeFailure)
        return *m_writeFailure;
    // Creates the entry when the key is new. On a replacement, an empty label keeps the old one:
    // after "Mail", adding again with no label leaves "Mail".
    Entry &entry = m_items[{service, account, synchronizable}];
    entry.data = data;
    if (!label.isEmpty())
        entry.label = label;
    return Status::Success;
}

Keychain::Status MemoryKeychain::update(const QString &service, const QString &account, bool synchronizable,
                                        const QString &label, const QByteArray &data)
{
    std::lock_guard lock(m_mutex);
    record(QStringLiteral("update"), account, synchronizable);
    if (m_locked)
        return Status::Locked;
    if (m_writeFailure)
        return *m_writeFailure;
    // Uses find rather than operator[], which would create the missing item instead of reporting
    // NotFound.
    const auto it = m_items.find({service, account, synchronizable});
    if (it == m_items.end())
        return Status::NotFound;
    it->data = data;
    if (!label.isEmpty())
        it->label = label;
    return Status::Success;
}

Keychain::Status MemoryKeychain::remove(const QString &service, const QString &account, bool synchronizable)
{
    std::lock_guard lock(m_mutex);
    record(QStringLiteral("remove"), account, synchronizable);
    if (m_locked)
        return Status::Locked;
    if (m_writeFailure)
        return *m_writeFailure;
    return m_items.remove({service, account, synchronizable}) > 0 ? Status::Success : Status::NotFound;
}

Keychain::ListResult MemoryKeychain::list(const QString &service)
{
    std::lock_guard lock(m_mutex);
    // A listing has no account or single scope, so the service takes the account's place and the
    // line always ends in sync=1.
    record(QStringLiteral("list"), service, true);
    if (m_locked)
        return {Status::Locked, {}};
    // Stays NotFound unless an item matches, so a service without items does not report Success
    // with an empty list.
    ListResult result{Status::NotFound, {}};
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        if (std::get<0>(it.key()) == service)
            result.items.append({std::get<1>(it.key()), std::get<2>(it.key())});
    }
    if (!result.items.isEmpty())
        result.status = Status::Success;
    return result;
}

void MemoryKeychain::setLocked(bool locked)
{
    std::lock_guard lock(m_mutex);
    m_locked = locked;
}

// The status is returned by add, update and remove until std::nullopt clears it; find and list
// ignore it.
void MemoryKeychain::setWriteFailure(std::optional<Status> status)
{
    std::lock_guard lock(m_mutex);
    m_writeFailure = status;
}

// Reads the item even while the keychain is set to locked, so its content can be checked after a
// refused write.
std::optional<QByteArray> MemoryKeychain::storedData(const QString &service, const QString &account,
                                                     bool synchronizable) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_items.constFind({service, account, synchronizable});
    if (it == m_items.cend())
        return std::nullopt;
    return it->data;
}

// An item that does not exist and one without a label both give an empty string.
QString MemoryKeychain::storedLabel(const QString &service, const QString &account, bool synchronizable) const
{
    std::lock_guard lock(m_mutex);
    return m_items.value({service, account, synchronizable}).label;
}

QStringList MemoryKeychain::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

// Clears only the record; items, lock state and write failure stay as they are.
void MemoryKeychain::clearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

} // namespace platform
