#pragma once

// The observable side of key-value observation for objects whose properties are computed: a subclass
// announces a change with willChangeValueForKey/didChangeValueForKey and observers of the key are told at
// the end of the outermost pair, with the old and new values read through valueForKey.

#include "XVKit/XVKeyValueObserver.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <mutex>

class XVKeyValueObservable {
public:
    virtual ~XVKeyValueObservable() = default;

    /// Observes the key with XVKeyValueObserver options; the observer is not owned and must be removed
    /// before it is destroyed.
    void addObserver(XVKeyValueObserver *observer, const QString &keyPath, unsigned options = 0,
                     void *context = nullptr);
    void removeObserver(XVKeyValueObserver *observer, const QString &keyPath);

    /// The current value of an observable key.
    virtual QVariant valueForKey(const QString &key) const = 0;

protected:
    void willChangeValueForKey(const QString &key);
    /// The same, for a property whose old value the object remembers better than a read now would tell.
    void willChangeValueForKey(const QString &key, const QVariant &oldValue);
    /// Tells the key's observers, on the calling thread, once the outermost announced change ends.
    void didChangeValueForKey(const QString &key);

private:
    struct Registration {
        XVKeyValueObserver *observer;
        QString keyPath;
        unsigned options;
        void *context;
    };
    struct Pending {
        int depth = 0;
        QVariant oldValue;
    };
    QVariantMap changeFor(unsigned options, const QVariant *oldValue, const QVariant &newValue) const;

    std::mutex m_mutex;
    QList<Registration> m_registrations;
    QMap<QString, Pending> m_pending;
};
