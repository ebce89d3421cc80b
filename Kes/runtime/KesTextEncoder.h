#pragma once

// The script global `TextEncoder`: text to UTF-8 bytes as the web's Encoding standard has it. Scripts'
// strings are UTF-16 and may hold lone surrogates; each one becomes U+FFFD (EF BF BD), so the bytes are
// always valid UTF-8.
//
//   new TextEncoder().encode("a\ud800b")   // Uint8Array [97, 239, 191, 189, 98]

#include "Platform/javascript/JSContext.h"
#include "Platform/javascript/JSNativeClass.h"

#include <QByteArray>
#include <QString>

class KesTextEncoder {
public:
    /// The UTF-8 bytes of the text, each lone surrogate as U+FFFD.
    static QByteArray encode(const QString &text);

    /// Defines the global "TextEncoder" (writable, configurable, not enumerable, like the platform's
    /// interface objects).
    static void extend(const platform::JSContextPtr &context);
    static platform::JSNativeClassPtr nativeClass();
};
