/*
 * Turns changes in a defaults store into observer calls for key paths that begin with "values.".
 * The state lives in a shared Impl, and the store's callbacks hold it weakly, so one that arrives
 * after the Impl is gone does nothing. All registrations of a key share one store observer, added
 * with the first and removed with the last. A change passes from the store's callback through
 * defaultsChanged, over to the main thread if needed, to deliver, which calls the observers with
 * the mutex released.
 */
#include "XVKit/XVDefaultsController.h"

#include "Platform/dispatch/DispatchQueue.h"
#include "Platform/dispatch/MainThreadExecutor.h"
#include "Platform/syslog/SystemLog.h"

#include <QHash>
#include <QList>

#include <mutex>

namespace {

const QString kValuesPrefix = QStringLiteral("values.");

} // namespace

struct XVDefaultsController::Impl : std::enable_shared_from_this<Impl> {
    struct Registration {
        // Unique within the controller, so an observer removed and added again during a delivery
        // counts as a new registration and isn't called for the old change.
        quint64 id;
        XVKeyValueObserver *observer;
        unsigned options;
        void *context;
    };
    struct KeyObservation {
        platform::UserDefaults::Token token = 0;
        QList<Registration> registrations;
    };

    std::shared_ptr<platform::UserDefaults> defaults;
    // Only handed to observers as the sender; Impl itself never dereferences it.
    const void *object = nullptr;

    mutable std::mutex mutex; // guards what follows
    // An entry stays only while it has registrations, so an empty list means that the store isn't
    // being observed for that key yet.
    QHash<QString, KeyObservation> byKey;
    quint64 nextId = 1;

    // Takes the mutex itself, which is not recursive, so the caller must not hold it.
    bool isRegistered(const QString &key, quint64 id) const
    {
        std::lock_guard lock(mutex);
        const auto it = byKey.constFind(key);
        if (it == byKey.constEnd())
            return false;
        for (const Registration &r : it->registrations) {
            if (r.id == id)
                return true;
        }
        return false;
    }

    // A null oldValue means that there is no previous value, as in the initial call; the old-value
    // entry is then left out even if OptionOld is set.
    static QVariantMap changeFor(unsigned options, const QVariant *oldValue, const QVariant &newValue)
    {
        QVariantMap change{{XVKeyValueObserver::ChangeKindKey, XVKeyValueObserver::ChangeKindSetting}};
        if (options & XVKeyValueObserver::OptionNew)
            change.insert(XVKeyValueObserver::ChangeNewKey, newValue);
        if (oldValue && (options & XVKeyValueObserver::OptionOld))
            change.insert(XVKeyValueObserver::ChangeOldKey, *oldValue);
        return change;
    }

    // On the main thread.
    void deliver(const QString &key, const QVariant &oldValue, const QVariant &newValue)
    {
        // The list is copied so that observers run without the lock and may add or remove
        // observations themselves. One added during the loop is not in the copy and first hears of
        // the next change. A key without an entry gives an empty list.
        QList<Registration> registrations;
        {
            std::lock_guard lock(mutex);
            registrations = byKey.value(key).registrations;
        }
        const QString keyPath = kValuesPrefix + key;
        for (const Registration &r : registrations) {
            // An observer called earlier in this loop may have ended this observation.
            if (!isRegistered(key, r.id))
                continue;
            r.observer->observeValueForKeyPath(keyPath, object, changeFor(r.options, &oldValue, newValue),
                                               r.context);
        }
    }

    // Runs on whichever thread the store calls back on. The queued block captures both values, so
    // a later change can't alter what is delivered.
    void defaultsChanged(const QString &key, const QVariant &oldValue, const QVariant &newValue)
    {
        if (platform::isMainThread()) {
            deliver(key, oldValue, newValue);
            return;
        }
        platform::DispatchQueue::main()->async([weak = weak_from_this(), key, oldValue, newValue] {
            if (const auto self = weak.lock())
                self->deliver(key, oldValue, newValue);
        });
    }
};

XVDefaultsController::XVDefaultsController(std::shared_ptr<platform::UserDefaults> defaults)
    : d(std::make_shared<Impl>())
{
    d->defaults = std::move(defaults);
    d->object = this;
}

XVDefaultsController::~XVDefaultsController()
{
    std::lock_guard lock(d->mutex);
    for (const Impl::KeyObservation &observation : std::as_const(d->byKey))
        d->defaults->removeObserver(observation.token);
    // A delivery still in its loop then finds its remaining registrations gone and skips them.
    d->byKey.clear();
}

platform::UserDefaults &XVDefaultsController::defaults() const
{
    return *d->defaults;
}

QString XVDefaultsController::keyForKeyPath(const QString &keyPath)
{
    // The prefix has seven characters: "values.a.b" gives "a.b", while "values." alone gives a
    // null string, so a key returned here is never empty.
    if (!keyPath.startsWith(kValuesPrefix) || keyPath.size() == kValuesPrefix.size())
        return {};
    return keyPath.mid(kValuesPrefix.size());
}

QVariant XVDefaultsController::valueForKeyPath(const QString &keyPath) const
{
    const QString key = keyForKeyPath(keyPath);
    return key.isNull() ? QVariant() : d->defaults->objectForKey(key);
}

bool XVDefaultsController::setValueForKeyPath(const QVariant &value, const QString &keyPath)
{
    const QString key = keyForKeyPath(keyPath);
    return !key.isNull() && d->defaults->setObject(value, key);
}

bool XVDefaultsController::addObserver(XVKeyValueObserver *observer, const QString &keyPath, unsigned options,
                                       void *context)
{
    const QString key = keyForKeyPath(keyPath);
    if (key.isNull() || !observer) {
        platform::systemLogWrite(QStringLiteral("The defaults controller can't observe the key path \"%1\": "
                                                "only \"values.<key>\" is observable.")
                                     .arg(keyPath));
        return false;
    }
    {
        std::lock_guard lock(d->mutex);
        // Creates the entry if it is missing. The reference holds only while the hash is
        // unchanged, hence the lock over the whole block.
        Impl::KeyObservation &observation = d->byKey[key];
        if (observation.registrations.isEmpty()) {
            // The store never calls out while it holds its lock, so registering under ours cannot deadlock.
            observation.token = d->defaults->addObserver(
                key, [weak = std::weak_ptr<Impl>(d)](const QString &k, const QVariant &oldValue,
                                                     const QVariant &newValue) {
                    if (const auto self = weak.lock())
                        self->defaultsChanged(k, oldValue, newValue);
                });
        }
        observation.registrations.append({d->nextId++, observer, options, context});
    }
    // Done after the lock is released, since the observer may call back into the controller. The
    // registration already exists by now, so the observer may even remove itself here.
    if (options & XVKeyValueObserver::OptionInitial)
        observer->observeValueForKeyPath(
            keyPath, this, Impl::changeFor(options, nullptr, d->defaults->objectForKey(key)), context);
    return true;
}

void XVDefaultsController::removeObserver(XVKeyValueObserver *observer, const QString &keyPath)
{
    // For a path of another form the key is null, which addObserver never stores, so the search
    // fails and the call ends in the log line below.
    const QString key = keyForKeyPath(keyPath);
    std::lock_guard lock(d->mutex);
    const auto it = d->byKey.find(key);
    if (it != d->byKey.end()) {
        QList<Impl::Registration> &registrations = it->registrations;
        // Registrations are appended in order, so searching from the back finds the observer's
        // latest one, and only that one is removed.
        for (qsizetype i = registrations.size() - 1; i >= 0; --i) {
            if (registrations.at(i).observer != observer)
                continue;
            registrations.removeAt(i);
            if (registrations.isEmpty()) {
                d->defaults->removeObserver(it->token);
                // Erasing invalidates both the iterator and the registrations reference, so
                // neither may be used before the return.
                d->byKey.erase(it);
            }
            return;
        }
    }
    platform::systemLogWrite(
        QStringLiteral("An observer of \"%1\" was removed from the defaults controller, which it "
                       "wasn't observing.")
            .arg(keyPath));
}
