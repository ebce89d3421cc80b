#pragma once

// The user-defaults store of one suite: a registration layer (registered defaults are read, never
// written) under a persistent layer that the DefaultsPersistence of the suite loads and saves. Typed
// values: bool, integer, real, string, date, data, array, dictionary (the property-list types).
// Readable and writable from any thread. Observers by key hear of every change of a key's value.
// Changes are saved soon after they are made, on a private serial queue (several changes may go out as
// one save); synchronize() saves at once and the destructor saves what is still pending.

#include "Platform/defaults/DefaultsPersistence.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

class UserDefaults {
public:
    using Token = std::uint64_t;
    /// Called with the key, the value before and the value after the change (the values an objectForKey
    /// call would have returned), on the thread that made the change, outside the store's lock.
    using Observer =
        std::function<void(const QString &key, const QVariant &oldValue, const QVariant &newValue)>;

    /// A store over the persistence; loads the persistent layer at once.
    explicit UserDefaults(std::shared_ptr<DefaultsPersistence> persistence);
    ~UserDefaults(); ///< saves pending changes

    /// The persistent value, else the registered one, else an invalid QVariant.
    QVariant objectForKey(const QString &key) const;
    /// Strings as they stand, numbers as their text; else empty (isNull()).
    QString stringForKey(const QString &key) const;
    /// Numbers (non-zero), and strings "YES", "true", "1" (case-insensitive) or any non-zero number text.
    bool boolForKey(const QString &key) const;
    /// Numbers (reals truncated), booleans as 0/1, strings parsed; else 0.
    qint64 integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    std::optional<QVariantList> arrayForKey(const QString &key) const;
    /// Arrays whose every element is a string; else empty.
    std::optional<QStringList> stringArrayForKey(const QString &key) const;
    std::optional<QVariantMap> dictionaryForKey(const QString &key) const;
    std::optional<QByteArray> dataForKey(const QString &key) const;
    std::optional<QDateTime> dateForKey(const QString &key) const;

    /// Sets a persistent value; an invalid QVariant removes it. A value that is no property-list type
    /// is refused (logged, false, nothing changes).
    bool setObject(const QVariant &value, const QString &key);
    void setBool(bool value, const QString &key);
    void setInteger(qint64 value, const QString &key);
    void setDouble(double value, const QString &key);
    void setString(const QString &value, const QString &key);
    void removeObjectForKey(const QString &key);

    /// Merges into the registration layer (later registrations of a key win).
    void registerDefaults(const QVariantMap &defaults);
    QVariantMap registeredDefaults() const;
    /// Registered values overlaid by persistent ones.
    QVariantMap dictionaryRepresentation() const;
    /// The persistent layer alone.
    QVariantMap persistentDomain() const;

    /// Writes pending changes now; false when the write failed (the error is logged).
    bool synchronize();

    /// Observes changes of the key's value (as objectForKey() returns it), including those that
    /// registerDefaults() brings about.
    Token addObserver(const QString &key, Observer observer);
    /// After it returns, the observer is not called again, except by a delivery that had already begun
    /// calling it on another thread.
    void removeObserver(Token token);

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace platform
