#pragma once

// A small bounded key-to-object cache: a fixed capacity, values held strongly or weakly, and eviction of
// the key stored longest ago (first in, first out, a re-stored key counting as new; retrieval does not
// change the order). It takes no lock: use each cache from one thread at a time.
//
// The key order is a plain list, so re-storing a key costs a linear search; fine for the capacities in
// use (a few hundred).

#include "XVKit/XVNil.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <memory>

/// Key needs == and qHash; a null QString, invalid QVariant or empty pointer key is "no key".
template <typename Key, typename Value> class XVSimpleCache {
public:
    /// One map-table entry: the object held strongly, or weakly in a weak cache.
    struct Entry {
        std::shared_ptr<Value> strong;
        std::weak_ptr<Value> weak;

        /// The object, or null once a weakly held one has been released.
        std::shared_ptr<Value> object() const { return strong ? strong : weak.lock(); }
    };
    using MapTable = QHash<Key, Entry>;

    /// An empty cache for at most size keys.
    XVSimpleCache(quint64 size, bool weak) : m_isWeak(weak), m_size(size)
    {
        m_keys.reserve(static_cast<qsizetype>(std::min<quint64>(size, kMaxReservedKeys)));
    }

    /// Stores the object under the key, evicting the oldest stored key when the cache is full. Does nothing
    /// when the capacity is 0 or the object or the key is missing.
    void cacheObject(std::shared_ptr<Value> object, const Key &key)
    {
        if (m_size == 0 || !object || xvkit::isNil(key))
            return;
        // An entry whose weak object has gone still holds its place in m_keys: dropping it here keeps
        // the key from being listed twice, where evicting the stale copy would remove the new object.
        if (m_mapTable.contains(key))
            m_keys.removeOne(key);
        if (!hasSpace()) {
            m_mapTable.remove(m_keys.first());
            m_keys.removeFirst();
        }
        Entry entry;
        if (m_isWeak)
            entry.weak = object;
        else
            entry.strong = std::move(object);
        m_mapTable.insert(key, std::move(entry));
        m_keys.append(key);
    }

    /// The object stored under the key; null when there is none or a weakly held one was released.
    std::shared_ptr<Value> retrieveObjectForKey(const Key &key) const
    {
        const auto it = m_mapTable.constFind(key);
        return it == m_mapTable.constEnd() ? nullptr : it->object();
    }

    /// Whether fewer keys than the capacity are held.
    bool hasSpace() const { return static_cast<quint64>(m_keys.size()) < m_size; }

    bool isWeak() const { return m_isWeak; }
    quint64 size() const { return m_size; }
    /// The keys in the order they were last stored, oldest first.
    const QList<Key> &keys() const { return m_keys; }
    const MapTable &mapTable() const { return m_mapTable; }

private:
    // Reserve room for the keys up front, but not a huge block for an absurd capacity.
    static constexpr quint64 kMaxReservedKeys = 4096;

    bool m_isWeak;
    quint64 m_size;
    QList<Key> m_keys;
    MapTable m_mapTable;
};
