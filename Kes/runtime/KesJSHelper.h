#pragma once

// Native calls into the program's built-in script modules (the resource folder "js_bundles"): a function
// of a module, or a small one-off script, run synchronously on the internal script queue with a native
// value back. Also LZFSE decompression of script resources and the reading of a script error's stack.
//
// Usage guide
// -----------
//   // From any thread (waits for the internal queue; runs inline when already on it):
//   QString plain = KesJSHelper::callStringFunction(QStringLiteral("transpile"), {source});
//   if (plain.isNull())
//       XVLogError(QStringLiteral("Transpile failed: %@"), KesJSHelper::lastError());
//   QString charset = KesJSHelper::callStringFunction(QStringLiteral("parse"),
//   QStringLiteral("content-type"),
//                                                     {header}, QStringLiteral("parameters.charset"));
//   // A one-off script: one define(...) whose factory returns the function to call.
//   QVariant value = KesJSHelper::callCachedScriptFunction(
//       QStringLiteral("define(['js-yaml'], (yaml) => (text) => yaml.load(text))"), {text});
//
// A module is loaded once for the life of the process, on its first call, into the internal shared
// context; a module that failed to load stays failed. Each one-off script is evaluated once. Failures
// give a null result (false for callBoolFunction) and leave a message in lastError(); lastError() is
// cleared only when a call reaches its target, so after a failed load or a missing function it still
// holds the previous call's text.

#include "Kes/runtime/KesJSDecompression.h"
#include "Platform/javascript/JSValue.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class KesJSHelper {
public:
    KesJSHelper() = delete;

    /// The module of calls that name none: "_utils".
    static const QString &defaultModuleName();

    /// Output above this size is refused (as is output of exactly this size, which may have been cut).
    static constexpr qsizetype kDecompressLimitBytes = KesJSDecompression::kLimitBytes;
    /// The bytes of an LZFSE stream; nothing for empty input, undecodable input, an empty result and a
    /// result of kDecompressLimitBytes or more.
    static std::optional<QByteArray> decompress(const QByteArray &data);

    /// False for the empty value, undefined and null. On the queue of the value's context.
    static bool valueIsDefined(const platform::JSValue &value);
    /// Whether typeof the value is "function". On the queue of the value's context.
    static bool valueIsFunction(const platform::JSValue &value);

    /// The failure text of the most recent call; a null QString when it succeeded.
    static QString lastError();

    /// The function (the module itself for a null name) of the module ("_utils" for a null name) called
    /// with the arguments (native values, or JSValues of the internal shared context), then the dotted key
    /// path followed from its result. The empty value for a module that is not an object or a target that
    /// is not one; undefined when the call threw. Internal queue only: a call from anywhere else is a
    /// programming error, reported, and answered with the empty value.
    static platform::JSValue callValueFunction(const QString &function, const QString &module,
                                               const QVariantList &arguments, const QString &keyPath);

    /// Typed calls of a module function from any thread. Results of another kind read as a failure.
    static bool callBoolFunction(const QString &function, const QString &module,
                                 const QVariantList &arguments);
    static std::optional<QVariantMap> callDictionaryFunction(const QString &function, const QString &module,
                                                             const QVariantList &arguments);
    static std::optional<QVariantList> callArrayFunction(const QString &function, const QString &module,
                                                         const QVariantList &arguments);
    /// A null QString when the result is not a string.
    static QString callStringFunction(const QString &function, const QString &module,
                                      const QVariantList &arguments, const QString &keyPath);
    static QString callStringFunction(const QString &function, const QString &module,
                                      const QVariantList &arguments);
    /// In the module "_utils".
    static QString callStringFunction(const QString &function, const QVariantList &arguments);

    /// The function a one-off script evaluates to, called with the arguments; its result as a native
    /// value. Invalid for a failure and for a result of undefined or null.
    static QVariant callCachedScriptFunction(const QString &script, const QVariantList &arguments);

    /// The frames of a script error's "stack" as "file:line:column" with the line counted in the module's
    /// own source; frames of native code are dropped, frames without a position kept as they are. Nothing
    /// when the value has no string "stack". On the queue of the value's context.
    static std::optional<QStringList> parseStack(const platform::JSValue &error);

    /// Forgets every loaded module (failed ones too) and one-off script, so that the next call loads from
    /// the main bundle's resources as they are then: for tests that install resources of their own, which
    /// would otherwise meet whatever an earlier test of the process loaded. From any thread.
    static void resetForTesting();
};
