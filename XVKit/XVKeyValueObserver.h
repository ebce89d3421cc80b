#pragma once

// Observation of a value by key path, as the defaults controller offers it for "values.<key>".

#include <QString>
#include <QVariantMap>

class XVKeyValueObserver {
public:
    /// Options of an observation, or-ed together. New and Old put the new and the old value into the
    /// change dictionary; Initial sends one notification with the current value when the observation
    /// begins, before addObserver() returns.
    static constexpr unsigned OptionNew = 0x01;
    static constexpr unsigned OptionOld = 0x02;
    static constexpr unsigned OptionInitial = 0x04;

    /// The keys of the change dictionary. "kind" is always there; "new" and "old" when requested, holding
    /// an invalid QVariant when the key has no value.
    static inline const QString ChangeKindKey = QStringLiteral("kind");
    static inline const QString ChangeNewKey = QStringLiteral("new");
    static inline const QString ChangeOldKey = QStringLiteral("old");
    /// The kind of every change the defaults controller reports: a value was set (or removed).
    static constexpr qint64 ChangeKindSetting = 1;

    virtual ~XVKeyValueObserver() = default;

    /// The value at the key path of the object changed. The context is the one given when observing.
    virtual void observeValueForKeyPath(const QString &keyPath, const void *object, const QVariantMap &change,
                                        void *context) = 0;
};
