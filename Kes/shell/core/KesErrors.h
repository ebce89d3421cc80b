#pragma once

// How the program makes, hands back and shows its own failures. Failable operations return a success
// flag or a result and, on failure, false or null with the error stored through KesSetErrorOut into an
// optional out-parameter (callers that do not want it pass nullptr).

#include "Platform/foundation/KesError.h"
#include "Platform/foundation/StringFormat.h"

#include <QString>

#include <utility>

/// The domain of every error the program makes itself.
inline const QString KestrixErrorDomain = QStringLiteral("KestrixErrorDomain");
/// The code of KesMakeError.
constexpr qint64 KesGenericErrorCode = -1;

namespace kes::detail {
/// An error in KestrixErrorDomain; a null description or underlying error adds no entry.
KesErrorPtr makeError(KesErrorPtr underlying, qint64 code, const QString &description);
} // namespace kes::detail

/// An error with code -1, no description entry and the underlying error, if any.
inline KesErrorPtr KesMakeError(KesErrorPtr underlying)
{
    return kes::detail::makeError(std::move(underlying), KesGenericErrorCode, QString());
}

/// An error with code -1 whose description is the expanded format (none for a null format).
template <typename... Args>
KesErrorPtr KesMakeError(KesErrorPtr underlying, const QString &format, Args &&...args)
{
    return kes::detail::makeError(std::move(underlying), KesGenericErrorCode,
                                  platform::format(format, std::forward<Args>(args)...));
}

inline KesErrorPtr KesMakeErrorWithCode(KesErrorPtr underlying, qint64 code)
{
    return kes::detail::makeError(std::move(underlying), code, QString());
}

template <typename... Args>
KesErrorPtr KesMakeErrorWithCode(KesErrorPtr underlying, qint64 code, const QString &format, Args &&...args)
{
    return kes::detail::makeError(std::move(underlying), code,
                                  platform::format(format, std::forward<Args>(args)...));
}

/// Stores the error (null clears the caller's variable) when out is not null.
void KesSetErrorOut(KesErrorPtr *out, KesErrorPtr error);

/// The error's description and those of its underlying errors, outermost first, joined by "; ".
/// "Unknown error" for a null error. The walk ends at an error that names itself (or an error already
/// seen) as its cause.
QString KesErrorChainDescription(const KesErrorPtr &error);
