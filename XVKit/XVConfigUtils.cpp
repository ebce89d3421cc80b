#include "XVKit/XVConfigUtils.h"

namespace {

template <typename T> T *storageForKey(QVariantMap &dict, const QString &key)
{
    if (key.isNull())
        return nullptr;
    QVariant &slot = dict[key];
    if (slot.metaType() != QMetaType::fromType<T>())
        slot = QVariant::fromValue(T());
    // data() detaches the variant if it is shared, so the pointer is to this map's own copy.
    return static_cast<T *>(slot.data());
}

} // namespace

namespace XVConfigUtils {

QVariantList *storageArrayForKey(QVariantMap &dict, const QString &key)
{
    return storageForKey<QVariantList>(dict, key);
}

QSet<QString> *storageSetForKey(QVariantMap &dict, const QString &key)
{
    static const int registered = qRegisterMetaType<QSet<QString>>();
    Q_UNUSED(registered);
    return storageForKey<QSet<QString>>(dict, key);
}

} // namespace XVConfigUtils
