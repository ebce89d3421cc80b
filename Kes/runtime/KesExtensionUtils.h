#pragma once

// The script global `util`: locale and time-zone facts, key-code constants, HTML conversion, Base64,
// localisation, dictionary and spelling look-ups, query strings, a light decoding function, secure random
// values, digests and HMAC. One shared instance without mutable state; it works in every phase and
// checks no frame. Refusals throw a one-line Error into the calling script and return nothing.
//
// Usage guide
// -----------
//   KesExtensionUtils::extend(context);   // on the context's queue: the global `util`
//   // script: util.hash(new Uint8Array([1, 2]), "sha256"); util.randomUniform(6);
//   KesExtensionUtils::setLookups(std::make_shared<MyLookups>());   // spelling, dictionary, localize

#include "Kes/runtime/KesExtensionUtilsLookups.h"
#include "Platform/javascript/JSCall.h"
#include "Platform/javascript/JSContext.h"
#include "Platform/javascript/JSNativeClass.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class KesExtensionUtils {
public:
    static const std::shared_ptr<KesExtensionUtils> &sharedInstance();
    static platform::JSNativeClassPtr nativeClass();
    /// Sets the global `util` (read-only) to the shared instance's wrapper.
    static void extend(const platform::JSContextPtr &context);

    static void setLookups(KesExtensionUtilsLookupsPtr lookups);
    static KesExtensionUtilsLookupsPtr lookups();

    /// The 52 key codes and modifier masks of `util.constant`.
    static const QVariantMap &constantTable();
    static QVariantMap localeInfo();
    static QVariantMap timeZoneInfo();

    /// Uniform in 0 to max inclusive by rejection sampling over 32-bit words from the secure source; the
    /// range size is computed in 64 bits, so max 4294967295 takes every word as it comes. None when the
    /// source fails.
    static std::optional<quint32> randomUniform(quint32 max);
    /// The digest of the name ("md5", "sha1", "sha224", "sha256", "sha384", "sha512", compared exactly);
    /// none for another name.
    static std::optional<QByteArray> hash(const QByteArray &data, const QString &algorithm);
    static std::optional<QByteArray> hmac(const QByteArray &data, const QByteArray &key,
                                          const QString &algorithm);

    KesExtensionUtils() = default;
    KesExtensionUtils(const KesExtensionUtils &) = delete;
    KesExtensionUtils &operator=(const KesExtensionUtils &) = delete;
};
