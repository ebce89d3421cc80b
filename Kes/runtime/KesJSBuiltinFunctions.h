#pragma once

// How native code called from script throws into it, and moves bytes between native data and typed
// arrays of the calling script's context.

#include "Platform/foundation/StringFormat.h"
#include "Platform/javascript/JSValue.h"

#include <QByteArray>
#include <QString>

#include <utility>

namespace kes::detail {
void throwJSException(const QString &message);
} // namespace kes::detail

/// Inside a call from script: sets a new Error with the formatted message as the exception of the calling
/// context, thrown into the script when the native function returns. Anywhere else it only logs
/// "Internal error: no JS context to throw in: <message>".
template <typename... Args> void KesThrowJSException(const QString &format, Args &&...args)
{
    kes::detail::throwJSException(platform::format(format, std::forward<Args>(args)...));
}

/// The bytes of a typed array without a copy (byteLength bytes from its byteOffset): valid only while
/// the array lives and never beyond the native call that asked. Null outside a call from script, for a
/// non-object, for anything without typed-array bytes and, with uint8Only, for anything but a Uint8Array.
QByteArray KesDataFromTypedArray(const platform::JSValue &value, bool uint8Only);

/// A new Uint8Array of the calling context over a copy of the data; the empty value outside a call from
/// script.
platform::JSValue KesTypedArrayFromData(const QByteArray &data);
