#pragma once

// Mutable containers kept inside a configuration dictionary, edited in place.
//
// The returned pointer points into the QVariant stored in the map. It stays valid until the map's entry
// is replaced or removed, the map is destroyed, or the map is copied and one of the two is then modified
// (the modified map detaches and its entries move). Do not keep it across such changes.

#include <QMetaType>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

Q_DECLARE_METATYPE(QSet<QString>)

namespace XVConfigUtils {

/// The array stored under the key, to be edited in place. A value of another kind is replaced by a new
/// empty array (a QStringList counts as another kind). A null key gives nullptr and leaves the map as it was.
QVariantList *storageArrayForKey(QVariantMap &dict, const QString &key);
/// The same for a set of strings (a QSet<QString> in the map).
QSet<QString> *storageSetForKey(QVariantMap &dict, const QString &key);

} // namespace XVConfigUtils
