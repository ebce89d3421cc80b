#include "Platform/store/StoreError.h"

#include <QVariant>

namespace platform {

KesErrorPtr makeStoreError(StoreErrorCode code, const QString &description, KesErrorPtr underlying)
{
    QVariantMap userInfo{{KesLocalizedDescriptionKey, description}};
    if (underlying)
        userInfo.insert(KesUnderlyingErrorKey, QVariant::fromValue(underlying));
    return KesError::make(StoreErrorDomain, static_cast<qint64>(code), userInfo);
}

bool failStore(KesErrorPtr *out, KesErrorPtr error)
{
    if (out)
        *out = std::move(error);
    return false;
}

} // namespace platform
