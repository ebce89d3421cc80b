#pragma once

// Safe reading of loosely typed data (configuration dictionaries, property lists, script results), block
// transforms of collections, and JSON text. Nothing here fails on a missing key, an index out of range or
// a nil value: nil, a fallback or an empty result comes back instead. Nil is an invalid QVariant, a null
// QString or an empty std::optional; the null-object placeholder (a QVariant holding std::nullptr_t) is a
// value like any other.
//
// Arrays are QVariantList and dictionaries QVariantMap. Sets are QSet<T> of a hashable T, since QVariant
// has no hash. Functions that take a collection by const reference return a new one; those that take a
// non-const reference change it in place. Blocks run once per element, in order, on the calling thread;
// they must not change the collection being enumerated.
//
// The namespaces are the extension groups (XVBlocks, Transform, XVConfigUtils), which other headers add to.

#include "XVKit/XVNil.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace xvkit::detail {

template <typename T> struct IsSharedPtr : std::false_type {};
template <typename T> struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

// A model object's empty instance is a new object, not an empty pointer.
template <typename T> T newEmptyInstance()
{
    if constexpr (IsSharedPtr<T>::value)
        return std::make_shared<typename T::element_type>();
    else
        return T();
}

template <typename T> bool holds(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<T>();
}

} // namespace xvkit::detail

/// JSON text of any value.
namespace XVBlocks {

/// Whether the value is an array (QVariantList, QStringList) or a dictionary (QVariantMap, QVariantHash)
/// holding only strings, finite numbers, booleans, the null-object placeholder, arrays and dictionaries.
bool isValidJSONObject(const QVariant &object);
/// The value as indented, multi-line JSON when it is a valid JSON object, else "{}". Key order is not
/// defined; "/" is written as "\/".
QString prettyJSONString(const QVariant &object);
/// The same without white space between tokens.
QString JSONString(const QVariant &object);

} // namespace XVBlocks

/// Reading dictionaries.
namespace Transform {

/// The dictionary in XML, binary or old-style text property-list data; nil for null or empty data,
/// unparsable data and a property list whose top level is not a dictionary.
std::optional<QVariantMap> dictionaryWithData(const QByteArray &data);
/// The dictionary's entries, then the other's, which replace entries under equal keys.
QVariantMap dictionaryByAddingEntriesFromDictionary(const QVariantMap &dictionary, const QVariantMap &other);

/// The value under the key when it holds exactly a T; otherwise a new empty T (a new object for a
/// std::shared_ptr), which is not stored.
template <typename T> T guaranteedObjectForKey(const QVariantMap &dictionary, const QString &key)
{
    if (!key.isNull()) {
        const auto it = dictionary.constFind(key);
        if (it != dictionary.constEnd() && xvkit::detail::holds<T>(*it))
            return it->template value<T>();
    }
    return xvkit::detail::newEmptyInstance<T>();
}

/// When the key is not null and a number (integer, real or boolean) is stored under it: whether the number
/// is non-zero. Otherwise, a string value too whatever it spells, the fallback.
bool optionBoolForKey(const QVariantMap &dictionary, const QString &key, bool fallback);
/// When the key is not null and a string is stored under it: that string; otherwise the fallback.
QString optionStringForKey(const QVariantMap &dictionary, const QString &key, const QString &fallback);

} // namespace Transform

/// Safe access and block transforms.
namespace XVConfigUtils {

/// Negative when a sorts before b, 0 when they are equal, positive when a sorts after b.
using Comparator = std::function<int(const QVariant &a, const QVariant &b)>;

/// Removes the entry under the key, if any; a null key changes nothing.
void safeRemoveObjectForKey(QVariantMap &dictionary, const QString &key);
/// Stores the object under the key; does nothing when either is nil.
void safeSetObject(QVariantMap &dictionary, const QVariant &object, const QString &key);

/// The value under the key when it holds exactly a T; otherwise a new empty T (a new object for a
/// std::shared_ptr) stored under the key in place of what was there. The pointer is into the map's own
/// entry, to edit it in place: it stays valid until that entry is replaced or removed, the map is
/// destroyed, or the map is copied and one of the copies is then changed. A null key gives nullptr.
template <typename T> T *guaranteedObjectForKey(QVariantMap &dictionary, const QString &key)
{
    if (key.isNull())
        return nullptr;
    QVariant &slot = dictionary[key];
    if (!xvkit::detail::holds<T>(slot))
        slot = QVariant::fromValue(xvkit::detail::newEmptyInstance<T>());
    // data() detaches a shared variant, so the pointer is to this map's copy.
    return static_cast<T *>(slot.data());
}

/// The first element, nil for an empty array.
QVariant safeFirstObject(const QVariantList &array);
/// The element at the index, nil when the index is not below the count.
QVariant safeObjectAtIndex(const QVariantList &array, quint64 index);
/// The block's results in element order, leaving out nil ones.
QVariantList mappedArrayUsingBlock(const QVariantList &array,
                                   const std::function<QVariant(const QVariant &)> &block);
/// The elements for which the block returns true, in order.
QVariantList filteredArrayUsingBlock(const QVariantList &array,
                                     const std::function<bool(const QVariant &)> &block);

/// The set of the block's results, leaving out nil ones (nullopt, and a nil R such as a null QString).
template <typename R>
QSet<R> collectSet(const QVariantList &array,
                   const std::type_identity_t<std::function<std::optional<R>(const QVariant &)>> &block)
{
    QSet<R> result;
    for (const QVariant &element : array) {
        std::optional<R> mapped = block(element);
        if (mapped && !xvkit::isNil(*mapped))
            result.insert(std::move(*mapped));
    }
    return result;
}

/// The elements' %@ descriptions joined with ", ".
QString singleLineDescription(const QVariantList &array);
/// For an array of arrays: the element at the index of each inner array (QVariantList or QStringList), in
/// order. Elements that are not arrays, and inner arrays too short for the index, add nothing.
QVariantList column(const QVariantList &array, quint64 index);

/// The members for which the block returns true.
template <typename T>
QSet<T> filteredSetUsingBlock(const QSet<T> &set,
                              const std::type_identity_t<std::function<bool(const T &)>> &block)
{
    QSet<T> result;
    for (const T &member : set) {
        if (block(member))
            result.insert(member);
    }
    return result;
}

/// Appends the object; nil is ignored.
void safeAddObject(QVariantList &array, const QVariant &object);
/// Adds the object; nil is ignored.
template <typename T> void safeAddObject(QSet<T> &set, const std::type_identity_t<T> &object)
{
    if (!xvkit::isNil(object))
        set.insert(object);
}

/// Inserts the object where a binary search with the comparator over the whole (already sorted) array
/// puts it, after any equal elements. Nil is ignored; without a comparator the object is appended.
void insertObject(QVariantList &array, const QVariant &object, const Comparator &comparator);

} // namespace XVConfigUtils
