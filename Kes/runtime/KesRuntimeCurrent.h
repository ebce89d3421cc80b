#pragma once

// What code deep inside the script API asks of the innermost runtime frame of its thread, and how that
// API refuses.

#include "Kes/runtime/KesRuntimeHost.h"
#include "Platform/foundation/StringFormat.h"

#include <QString>
#include <QtGlobal>

#include <utility>

/// The innermost frame's host; null outside frames.
KesRuntimeHostPtr KesCurrentRuntimeHost();
/// The innermost frame's state's modifier keys; without a frame or state the live keyboard flags, masked.
quint32 KesCurrentModifierKeys();

/// With throwError and a current script context, sets a new Error with the message as the context's
/// pending exception; in every case writes the message to the current host's debug output, if any.
void KesJSThrowErrorText(bool throwError, const QString &message);

template <typename... Args> void KesJSThrowError(bool throwError, const QString &format, Args &&...args)
{
    KesJSThrowErrorText(throwError, platform::format(format, std::forward<Args>(args)...));
}
