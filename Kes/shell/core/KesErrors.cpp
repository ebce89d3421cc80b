#include "Kes/shell/core/KesErrors.h"

#include <QStringList>
#include <QVariantMap>

#include <unordered_set>

namespace kes::detail {

KesErrorPtr makeError(KesErrorPtr underlying, qint64 code, const QString &description)
{
    QVariantMap userInfo;
    if (!description.isNull())
        userInfo.insert(KesLocalizedDescriptionKey, description);
    if (underlying)
        userInfo.insert(KesUnderlyingErrorKey, QVariant::fromValue(std::move(underlying)));
    return KesError::make(KestrixErrorDomain, code, std::move(userInfo));
}

} // namespace kes::detail

void KesSetErrorOut(KesErrorPtr *out, KesErrorPtr error)
{
    if (out)
        *out = std::move(error);
}

QString KesErrorChainDescription(const KesErrorPtr &error)
{
    if (!error)
        return QStringLiteral("Unknown error");
    QStringList parts{error->localizedDescription()};
    // An error naming itself as its cause is listed once more and ends the walk; a longer cycle, which
    // only a hand-built error can form, ends it too instead of looping forever.
    std::unordered_set<const KesError *> seen{error.get()};
    KesErrorPtr current = error->underlyingError();
    while (current) {
        parts.append(current->localizedDescription());
        KesErrorPtr next = current->underlyingError();
        if (!next || next == current || seen.count(next.get()))
            break;
        seen.insert(current.get());
        current = std::move(next);
    }
    return parts.join(QStringLiteral("; "));
}
