/*
 * Keeps a suite's settings in two layers, stored values over registered fallbacks, and converts
 * them to the type a getter asks for. Incoming values are checked and normalized, the maps change
 * under one mutex, and the observer calls collected there run after it is released. A change to
 * the stored layer marks it dirty and queues one background flush that saves a snapshot of the
 * whole layer; synchronize() and the destructor flush on the calling thread. Registered values are
 * not saved.
 */
#include "Platform/defaults/UserDefaults.h"

#include "Platform/dispatch/DispatchQueue.h"
#include "Platform/plist/PropertyList.h"
#include "Platform/syslog/SystemLog.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QTimeZone>
#include <QVariantHash>

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// Integers of every width become qint64, float becomes double, QStringList and QVariantHash become
// QVariantList and QVariantMap, dates become UTC: what the store hands out is what a reload would give.
// Only called on values that PropertyList::isPropertyListValue() accepted.
QVariant normalized(const QVariant &value)
{
    // The getters and sameValue() compare exact type ids, so they depend on this reduction to a
    // few types. Containers are converted recursively, at any depth.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::LongLong:
        return QVariant::fromValue<qint64>(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::ULongLong:
        return QVariant::fromValue<qint64>(static_cast<qint64>(value.toULongLong()));
    case QMetaType::Float:
        return QVariant(value.toDouble());
    case QMetaType::QString:
        // A null string is stored as the empty one, so that stringForKey() can tell it from a missing key.
        return value.toString().isNull() ? QVariant(QString(QLatin1String(""))) : value;
    case QMetaType::QDateTime:
        return QVariant(value.toDateTime().toUTC());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (QVariant &item : list)
            item = normalized(item);
        return list;
    }
    case QMetaType::QVariantHash: {
        QVariantMap map;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
            map.insert(it.key(), normalized(it.value()));
        return map;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map = value.toMap();
        for (QVariant &item : map)
            item = normalized(item);
        return map;
    }
    default:
        return value;
    }
}

// Equality that tells types apart: QVariant's own operator== finds true equal to 1 and 1 equal to 1.0,
// and a change between those is a change observers must hear of.
bool sameValue(const QVariant &a, const QVariant &b)
{
    // An invalid value stands for a missing one: two missing values are equal, a missing and a
    // present one are not.
    if (a.isValid() != b.isValid())
        return false;
    if (!a.isValid())
        return true;
    if (a.metaType() != b.metaType())
        return false;
    // Containers are walked here because their own operator== would apply the loose comparison to
    // the items and take [1] and [true] for equal.
    if (a.typeId() == QMetaType::QVariantList) {
        const QVariantList la = a.toList();
        const QVariantList lb = b.toList();
        if (la.size() != lb.size())
            return false;
        for (qsizetype i = 0; i < la.size(); ++i) {
            if (!sameValue(la.at(i), lb.at(i)))
                return false;
        }
        return true;
    }
    if (a.typeId() == QMetaType::QVariantMap) {
        const QVariantMap ma = a.toMap();
        const QVariantMap mb = b.toMap();
        if (ma.size() != mb.size())
            return false;
        // QVariantMap iterates in key order, so equal maps yield the same keys in step. The size
        // check above keeps ib from running past its end.
        for (auto ia = ma.constBegin(), ib = mb.constBegin(); ia != ma.constEnd(); ++ia, ++ib) {
            if (ia.key() != ib.key() || !sameValue(ia.value(), ib.value()))
                return false;
        }
        return true;
    }
    return a == b;
}

bool isInteger(const QVariant &v)
{
    return v.typeId() == QMetaType::LongLong;
}

bool isReal(const QVariant &v)
{
    return v.typeId() == QMetaType::Double;
}

qint64 truncatedToInteger(double d)
{
    // 2^63 is exactly representable, INT64_MAX is not.
    constexpr double kTwoToThe63 = 9223372036854775808.0;
    // Casting NaN or an out-of-range double to an integer is undefined in C++, so these cases are
    // settled first: NaN gives 0, 1e30 the largest qint64. The rest truncates toward zero, -2.9 to
    // -2.
    if (std::isnan(d))
        return 0;
    if (d >= kTwoToThe63)
        return std::numeric_limits<qint64>::max();
    if (d < -kTwoToThe63)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}

// Both number fields are usable when ok is true; integral says that the text was a whole number
// and integer holds it exactly.
struct ParsedNumber {
    bool ok = false;
    bool integral = false;
    qint64 integer = 0;
    double real = 0;
};

ParsedNumber parseNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    ParsedNumber n;
    // Integers are tried first because a double would round large ones: 9007199254740993 has no
    // exact double. "1.9" fails here and ends up with real 1.9 and integer 1.
    n.integer = trimmed.toLongLong(&n.ok);
    if (n.ok) {
        n.integral = true;
        n.real = static_cast<double>(n.integer);
        return n;
    }
    n.real = trimmed.toDouble(&n.ok);
    if (n.ok)
        n.integer = truncatedToInteger(n.real);
    return n;
}

} // namespace

struct UserDefaults::Impl {
    // Shared between the observer lists and the changes being delivered, so an entry removed
    // during delivery stays valid until that ends.
    struct ObserverEntry {
        Token token;
        QString key;
        Observer observer;
        // Atomic because deliver() reads it without holding the mutex.
        std::atomic<bool> alive{true};
    };
    using EntryList = QList<std::shared_ptr<ObserverEntry>>;

    // One change with the observers registered when it happened. The list is copied under the
    // mutex, so delivery does not need it.
    struct Change {
        QString key;
        QVariant oldValue;
        QVariant newValue;
        EntryList observers;
    };

    std::shared_ptr<DefaultsPersistence> persistence;
    QString suite;
    DispatchQueueRef saveQueue;

    mutable std::mutex mutex; // guards everything below
    QVariantMap persistent;
    QVariantMap registered;
    bool dirty = false;
    // True from queueing a flush until its block starts.
    bool saveScheduled = false;
    QHash<QString, EntryList> observersByKey;
    // Leads from a token to its key, so that removeObserver() searches one key's list only.
    std::map<Token, QString> observerKeys;
    Token nextToken = 1;

    std::mutex saveMutex; // one save at a time, so that an older snapshot never lands after a newer one

    // Methods ending in "Locked" expect the caller to hold the mutex. The result is invalid when
    // neither layer has the key.
    QVariant effectiveLocked(const QString &key) const
    {
        const auto it = persistent.constFind(key);
        return it != persistent.constEnd() ? it.value() : registered.value(key);
    }

    void noteChangeLocked(const QString &key, const QVariant &oldValue, const QVariant &newValue,
                          std::vector<Change> *changes) const
    {
        // A layer can change without changing what readers see, for example when 5 is stored over
        // a registered 5. Observers are not told then.
        if (sameValue(oldValue, newValue))
            return;
        const EntryList observers = observersByKey.value(key);
        if (!observers.isEmpty())
            changes->push_back({key, oldValue, newValue, observers});
    }

    // Must run without the mutex: an observer may call back into the store, which would otherwise
    // deadlock.
    static void deliver(const std::vector<Change> &changes)
    {
        for (const Change &change : changes) {
            for (const auto &entry : change.observers) {
                if (entry->alive.load())
                    entry->observer(change.key, change.oldValue, change.newValue);
            }
        }
    }

    void markDirtyLocked()
    {
        dirty = true;
        // Changes made before the block runs share it, so ten quick ones cost one save.
        if (saveScheduled)
            return;
        saveScheduled = true;
        // The store drains this queue before it goes away, so the raw pointer outlives the block.
        saveQueue->async([this] {
            {
                std::lock_guard lock(mutex);
                // Cleared before flush() takes its snapshot, so a change that arrives during the
                // save queues another block and is not left waiting.
                saveScheduled = false;
            }
            flush();
        });
    }

    bool flush()
    {
        // Lock order is saveMutex, then mutex. Code that holds the mutex must not call flush().
        std::lock_guard saving(saveMutex);
        QVariantMap snapshot;
        {
            std::lock_guard lock(mutex);
            // Another flush may have saved everything already, as when synchronize() ran before
            // the queued block.
            if (!dirty)
                return true;
            // Copied so that the save runs without the mutex and readers do not wait for it.
            // Clearing dirty in the same locked section lets a change made during the save set it
            // again.
            snapshot = persistent;
            dirty = false;
        }
        KesErrorPtr error;
        if (persistence->save(snapshot, &error))
            return true;
        {
            // Left dirty so that the next change or synchronize() tries again.
            std::lock_guard lock(mutex);
            dirty = true;
        }
        systemLogWrite(error ? error->localizedDescription()
                             : QStringLiteral("The settings of %1 couldn't be saved.").arg(suite));
        return false;
    }

    // The word in what is the verb of the log message, such as "store". A refusal is logged here,
    // so callers only skip the value.
    bool accept(const QVariant &value, const QString &key, const char *what) const
    {
        if (key.isEmpty()) {
            systemLogWrite(QStringLiteral("Refused to %1 a value without a key in the settings of %2.")
                               .arg(QLatin1String(what), suite));
            return false;
        }
        if (!PropertyList::isPropertyListValue(value)) {
            systemLogWrite(
                QStringLiteral("Refused to %1 a value of type %2 under the key \"%3\" in the settings of %4: "
                               "it is no property-list type.")
                    .arg(QLatin1String(what),
                         QString::fromLatin1(value.isValid() ? value.metaType().name() : "(invalid)"), key,
                         suite));
            return false;
        }
        return true;
    }
};

UserDefaults::UserDefaults(std::shared_ptr<DefaultsPersistence> persistence) : d(std::make_unique<Impl>())
{
    // The persistence must not be null, as its suite name and contents are read right away.
    d->persistence = std::move(persistence);
    d->suite = d->persistence->suiteName();
    d->saveQueue = DispatchQueue::create("com.harrowind.kestrix.defaults." + d->suite.toStdString());
    const QVariantMap loaded = d->persistence->load();
    for (auto it = loaded.constBegin(); it != loaded.constEnd(); ++it) {
        // Refused entries do not enter the stored layer, so the next save leaves them out of the
        // store as well.
        if (d->accept(it.value(), it.key(), "load"))
            d->persistent.insert(it.key(), normalized(it.value()));
    }
}

UserDefaults::~UserDefaults()
{
    // Wait for a write-behind block already queued, then write whatever is still pending.
    d->saveQueue->sync([] {});
    // A failure here is only logged, since no later call can try again.
    d->flush();
}

QVariant UserDefaults::objectForKey(const QString &key) const
{
    std::lock_guard lock(d->mutex);
    return d->effectiveLocked(key);
}

QString UserDefaults::stringForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    if (isInteger(v))
        return QString::number(v.toLongLong());
    // The shortest text that reads back as the same double: 0.1 gives "0.1".
    if (isReal(v))
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // Lists, dictionaries, data and dates have no text form here and give a null string, as a
    // missing key does.
    return {};
}

bool UserDefaults::boolForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isInteger(v))
        return v.toLongLong() != 0;
    if (isReal(v))
        return v.toDouble() != 0.0;
    if (v.typeId() == QMetaType::QString) {
        const QString text = v.toString().trimmed();
        if (text.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0 ||
            text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        const ParsedNumber n = parseNumber(text);
        // "YES", "true" and "1" are true; "0", "no" and "abc" are false. "0.5" is true, which is
        // why the real value is tested for non-integers.
        return n.ok && (n.integral ? n.integer != 0 : n.real != 0.0);
    }
    return false;
}

qint64 UserDefaults::integerForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (isInteger(v))
        return v.toLongLong();
    // Truncates toward zero and clamps to the range of qint64, so 2.9 gives 2.
    if (isReal(v))
        return truncatedToInteger(v.toDouble());
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (v.typeId() == QMetaType::QString) {
        const ParsedNumber n = parseNumber(v.toString());
        // Text follows the same rules: "12.7" gives 12, while "abc" gives 0 and cannot be told
        // from a stored zero.
        return n.ok ? n.integer : 0;
    }
    return 0;
}

double UserDefaults::doubleForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (isInteger(v))
        return static_cast<double>(v.toLongLong());
    if (isReal(v))
        return v.toDouble();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1.0 : 0.0;
    if (v.typeId() == QMetaType::QString) {
        const ParsedNumber n = parseNumber(v.toString());
        return n.ok ? n.real : 0.0;
    }
    return 0.0;
}

// Unlike the scalar getters, this and the ones below convert nothing: a missing key and a value of
// another type both give nullopt.
std::optional<QVariantList> UserDefaults::arrayForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return v.toList();
}

std::optional<QStringList> UserDefaults::stringArrayForKey(const QString &key) const
{
    const std::optional<QVariantList> list = arrayForKey(key);
    if (!list)
        return std::nullopt;
    QStringList strings;
    strings.reserve(list->size());
    for (const QVariant &item : *list) {
        // One item that is not a string rejects the whole list, so ["a", 1] gives nullopt. An
        // empty list gives an empty result.
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
        strings.append(item.toString());
    }
    return strings;
}

std::optional<QVariantMap> UserDefaults::dictionaryForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return v.toMap();
}

std::optional<QByteArray> UserDefaults::dataForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return v.toByteArray();
}

std::optional<QDateTime> UserDefaults::dateForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() != QMetaType::QDateTime)
        return std::nullopt;
    return v.toDateTime();
}

bool UserDefaults::setObject(const QVariant &value, const QString &key)
{
    // Storing an invalid value means removing the key, and counts as success even if nothing was
    // stored.
    if (!value.isValid()) {
        if (key.isEmpty())
            return false;
        removeObjectForKey(key);
        return true;
    }
    if (!d->accept(value, key, "store"))
        return false;
    // Normalized before the comparison below, so that an int 5 matches the qint64 5 already
    // stored.
    const QVariant stored = normalized(value);
    std::vector<Impl::Change> changes;
    {
        std::lock_guard lock(d->mutex);
        const auto existing = d->persistent.constFind(key);
        // Only the stored layer is compared. A value equal to the registered default is still
        // stored, and so survives a later change of that default.
        if (existing != d->persistent.constEnd() && sameValue(existing.value(), stored))
            return true;
        // Has to be read before the insert, which hides the registered value.
        const QVariant oldValue = d->effectiveLocked(key);
        d->persistent.insert(key, stored);
        d->markDirtyLocked();
        d->noteChangeLocked(key, oldValue, stored, &changes);
    }
    // The lock's scope has ended, so observers may read or change settings here.
    Impl::deliver(changes);
    return true;
}

// The typed setters drop the result of setObject(), so a refusal because of an empty key shows
// only in the log.
void UserDefaults::setBool(bool value, const QString &key)
{
    setObject(QVariant(value), key);
}

void UserDefaults::setInteger(qint64 value, const QString &key)
{
    setObject(QVariant::fromValue(value), key);
}

void UserDefaults::setDouble(double value, const QString &key)
{
    setObject(QVariant(value), key);
}

void UserDefaults::setString(const QString &value, const QString &key)
{
    setObject(QVariant(value), key);
}

void UserDefaults::removeObjectForKey(const QString &key)
{
    std::vector<Impl::Change> changes;
    {
        std::lock_guard lock(d->mutex);
        const auto existing = d->persistent.find(key);
        if (existing == d->persistent.end())
            return;
        // Copied out first, as erase() invalidates the iterator.
        const QVariant oldValue = existing.value();
        d->persistent.erase(existing);
        d->markDirtyLocked();
        // The registered default shows through again: removing a stored 5 over a registered 3
        // reports 5 to 3. Without a default the new value is invalid.
        d->noteChangeLocked(key, oldValue, d->registered.value(key), &changes);
    }
    Impl::deliver(changes);
}

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    std::vector<Impl::Change> changes;
    QVariantMap accepted;
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it) {
        if (d->accept(it.value(), it.key(), "register"))
            accepted.insert(it.key(), normalized(it.value()));
    }
    {
        std::lock_guard lock(d->mutex);
        for (auto it = accepted.constBegin(); it != accepted.constEnd(); ++it) {
            const QVariant oldValue = d->effectiveLocked(it.key());
            // Adds to earlier registrations and replaces equal keys. Nothing is marked dirty,
            // because this layer lives in memory only.
            d->registered.insert(it.key(), it.value());
            // A stored value still hides the new default, in which case old and new are equal and
            // no observer is called.
            d->noteChangeLocked(it.key(), oldValue, d->effectiveLocked(it.key()), &changes);
        }
    }
    Impl::deliver(changes);
}

QVariantMap UserDefaults::registeredDefaults() const
{
    std::lock_guard lock(d->mutex);
    return d->registered;
}

QVariantMap UserDefaults::dictionaryRepresentation() const
{
    std::lock_guard lock(d->mutex);
    QVariantMap merged = d->registered;
    // Inserting a map overwrites equal keys, so stored values win over registered ones.
    merged.insert(d->persistent);
    return merged;
}

QVariantMap UserDefaults::persistentDomain() const
{
    std::lock_guard lock(d->mutex);
    return d->persistent;
}

bool UserDefaults::synchronize()
{
    // Waits for a save in progress on another thread, and returns true when nothing is left to
    // write.
    return d->flush();
}

// The observer hears of later changes only; it is not called with the current value.
UserDefaults::Token UserDefaults::addObserver(const QString &key, Observer observer)
{
    auto entry = std::make_shared<Impl::ObserverEntry>();
    entry->key = key;
    entry->observer = std::move(observer);
    std::lock_guard lock(d->mutex);
    // Tokens start at 1 and are not reused. The entry is completed under the mutex before other
    // threads can find it.
    entry->token = d->nextToken++;
    d->observersByKey[key].append(entry);
    d->observerKeys.emplace(entry->token, key);
    return entry->token;
}

// Unknown tokens are ignored. This does not wait for a call in progress, so the observer may still
// be running on another thread when it returns.
void UserDefaults::removeObserver(Token token)
{
    std::lock_guard lock(d->mutex);
    const auto keyIt = d->observerKeys.find(token);
    if (keyIt == d->observerKeys.end())
        return;
    const auto listIt = d->observersByKey.find(keyIt->second);
    if (listIt != d->observersByKey.end()) {
        Impl::EntryList &list = listIt.value();
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list.at(i)->token == token) {
                // A change already being delivered on another thread skips it from now on.
                list.at(i)->alive.store(false);
                list.removeAt(i);
                break;
            }
        }
        // Drops the key with its last observer, so that keys nobody watches do not pile up.
        if (list.isEmpty())
            d->observersByKey.erase(listIt);
    }
    d->observerKeys.erase(keyIt);
}

} // namespace platform
