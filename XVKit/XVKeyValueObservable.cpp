#include "XVKit/XVKeyValueObservable.h"

QVariantMap XVKeyValueObservable::changeFor(unsigned options, const QVariant *oldValue,
                                            const QVariant &newValue) const
{
    QVariantMap change{{XVKeyValueObserver::ChangeKindKey, XVKeyValueObserver::ChangeKindSetting}};
    if (options & XVKeyValueObserver::OptionNew)
        change.insert(XVKeyValueObserver::ChangeNewKey, newValue);
    if ((options & XVKeyValueObserver::OptionOld) && oldValue)
        change.insert(XVKeyValueObserver::ChangeOldKey, *oldValue);
    return change;
}

void XVKeyValueObservable::addObserver(XVKeyValueObserver *observer, const QString &keyPath, unsigned options,
                                       void *context)
{
    if (!observer)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_registrations.append({observer, keyPath, options, context});
    }
    if (options & XVKeyValueObserver::OptionInitial)
        observer->observeValueForKeyPath(keyPath, this, changeFor(options, nullptr, valueForKey(keyPath)),
                                         context);
}

void XVKeyValueObservable::removeObserver(XVKeyValueObserver *observer, const QString &keyPath)
{
    std::lock_guard lock(m_mutex);
    for (qsizetype i = m_registrations.size() - 1; i >= 0; --i) {
        if (m_registrations[i].observer == observer && m_registrations[i].keyPath == keyPath) {
            m_registrations.removeAt(i);
            return;
        }
    }
}

void XVKeyValueObservable::willChangeValueForKey(const QString &key)
{
    willChangeValueForKey(key, valueForKey(key));
}

void XVKeyValueObservable::willChangeValueForKey(const QString &key, const QVariant &old)
{
    std::lock_guard lock(m_mutex);
    Pending &pending = m_pending[key];
    if (pending.depth++ == 0)
        pending.oldValue = old;
}

void XVKeyValueObservable::didChangeValueForKey(const QString &key)
{
    QVariant oldValue;
    QList<Registration> registrations;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_pending.find(key);
        if (it == m_pending.end())
            return; // a did without a will announces nothing
        if (--it->depth > 0)
            return;
        oldValue = it->oldValue;
        m_pending.erase(it);
        for (const auto &r : m_registrations) {
            if (r.keyPath == key)
                registrations.append(r);
        }
    }
    const QVariant newValue = valueForKey(key);
    for (const auto &r : registrations) {
        bool stillRegistered = false;
        {
            std::lock_guard lock(m_mutex);
            for (const auto &current : m_registrations)
                stillRegistered |= current.observer == r.observer && current.keyPath == r.keyPath;
        }
        if (stillRegistered)
            r.observer->observeValueForKeyPath(key, this, changeFor(r.options, &oldValue, newValue),
                                               r.context);
    }
}
