/*
 * Turns a `$` template call into one shell command line and starts it through KesRunShellScript.
 * KesShellTag is the body of the plain tag and of the configured ones: the first argument tells a
 * configuring call from a template call, and the settings come from a property that configure()
 * puts on the new function object. In a template call the raw pieces go in as written, while the
 * values between them pass through KesShellTagInterpolate and KesShellTagQuote. A helper that
 * fails throws into the script and returns an empty optional or an empty JSValue, so its caller
 * only has to return.
 */
#include "Kes/runtime/KesShellTag.h"

#include "Kes/runtime/KesJSBuiltinFunctions.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/runtime/KesRuntimeFrame.h"
#include "Kes/runtime/KesShellScript.h"

#include <QFileInfo>
#include <QStringList>

#include <cmath>

namespace {

using platform::JSValue;

// Holds the options object on a configured tag. A tag without this property counts as unconfigured
// and gets the defaults.
const QString kOptionsProperty = QStringLiteral("__kestrixShellOptions");
const QString kTemplateMessage = QStringLiteral("$ must be called as a template tag: $`...`");
// "quote" is used up here while the command is built; the other four are handed on to
// KesRunShellScript.
const QStringList kTagOptionKeys = {QStringLiteral("interpreter"), QStringLiteral("env"),
                                    QStringLiteral("shellMode"), QStringLiteral("prefix"),
                                    QStringLiteral("quote")};

// Makes a second function with the same native body, set apart only by its options property;
// returns the empty value after throwing. Only the key names, "quote" and "interpreter" are
// checked here. The values of "env", "shellMode" and "prefix" are first looked at when the tag
// runs a script.
JSValue configure(const platform::JSCall &call, const JSValue &options)
{
    const platform::JSContextPtr &context = call.context();
    for (const QString &key : options.ownKeys()) {
        if (!kTagOptionKeys.contains(key)) {
            KesThrowJSException(QStringLiteral("Unknown option '%@'"), key);
            return {};
        }
    }
    const JSValue quote = options.property(QStringLiteral("quote"));
    if (!quote.isUndefinedOrNull() && !quote.isFunction()) {
        KesThrowJSException(QStringLiteral("quote must be a function"));
        return {};
    }
    const JSValue interpreter = options.property(QStringLiteral("interpreter"));
    if (!interpreter.isUndefinedOrNull() && (!interpreter.isString() || interpreter.toString().isEmpty())) {
        KesThrowJSException(QStringLiteral("interpreter must be a non-empty string"));
        return {};
    }
    const JSValue tag = context->makeFunction(QStringLiteral("$"), KesShellTag);
    // The attributes fix which object the tag holds, not what is in it: KesShellTag reads the
    // options again at each call.
    tag.setProperty(kOptionsProperty, options,
                    platform::JSPropertyAttribute::ReadOnly | platform::JSPropertyAttribute::DontEnum |
                        platform::JSPropertyAttribute::DontDelete);
    return tag;
}

} // namespace

QString KesShellTagDefaultInterpreter()
{
    // Looked up once per process, so a shell installed later is not noticed until a restart.
    static const QString interpreter = QFileInfo(QStringLiteral("/bin/zsh")).isExecutable()
                                           ? QStringLiteral("/bin/zsh")
                                           : QStringLiteral("/bin/bash");
    return interpreter;
}

std::optional<QString> KesShellTagQuote(const QString &text, const platform::JSValue &quote)
{
    // Any value but a function, the empty JSValue included, selects the built-in shell quoting.
    if (!quote.isFunction())
        return KesShellQuote(text);
    const platform::JSContextPtr &context = quote.context();
    const JSValue result = quote.call({context->makeString(text)});
    // The quote function's own exception stands.
    if (context->hasException())
        return std::nullopt;
    if (!result.isString()) {
        KesThrowJSException(QStringLiteral("quote must return a string"));
        return std::nullopt;
    }
    return result.toString();
}

// The cases are tried in order, and whatever matches none of them is refused. With the default
// quoting, "a b" gives 'a b', 3 gives '3' and ["a b", 3] gives 'a b' '3'.
std::optional<QString> KesShellTagInterpolate(const platform::JSValue &value, qsizetype position, bool nested,
                                              const platform::JSValue &quote)
{
    if (value.isString())
        return KesShellTagQuote(value.toString(), quote);
    if (value.isNumber()) {
        // NaN and the infinities would otherwise reach the command as ordinary words.
        if (!std::isfinite(value.toDouble())) {
            KesThrowJSException(QStringLiteral("Interpolated number at position %lu is not finite"),
                                position);
            return std::nullopt;
        }
        return KesShellTagQuote(value.toString(), quote);
    }
    // A shell result is known by its shape alone: any object with a string "stdout" and a number
    // "status" will do. The test stands before the array case, so it wins for an array that has
    // both.
    if (value.isObject() && value.property(QStringLiteral("stdout")).isString() &&
        value.property(QStringLiteral("status")).isNumber())
        return KesShellTagQuote(KesTrimTrailingNewlines(value.property(QStringLiteral("stdout")).toString()),
                                quote);
    if (value.isArray()) {
        if (nested) {
            KesThrowJSException(
                QStringLiteral("Interpolated array at position %lu may not hold nested arrays"), position);
            return std::nullopt;
        }
        QStringList parts;
        // Each element is quoted by itself and so stays one shell word. An empty array adds
        // nothing at all, whereas an empty string adds ''. The array's own position is passed
        // down, so an error names the substitution and not the element.
        const unsigned count = unsigned(value.property(QStringLiteral("length")).toDouble());
        for (unsigned i = 0; i < count; ++i) {
            const std::optional<QString> part =
                KesShellTagInterpolate(value.propertyAtIndex(i), position, true, quote);
            if (!part)
                return std::nullopt;
            parts << *part;
        }
        return parts.join(QLatin1Char(' '));
    }
    // Undefined, null, booleans and other objects end here instead of being turned into text, so
    // an unset variable cannot become the word "undefined".
    if (nested)
        KesThrowJSException(
            QStringLiteral("Interpolated array at position %lu may only hold strings, finite numbers "
                           "and shell script results"),
            position);
    else
        KesThrowJSException(
            QStringLiteral("Interpolated value at position %lu must be a string, a finite number, a "
                           "shell script result, or an array of those"),
            position);
    return std::nullopt;
}

platform::JSValue KesShellTag(const platform::JSCall &call)
{
    const KesRuntimeFramePtr frame = KesJSRuntime::sharedInstance().currentFrame();
    const KesRuntimeInvocationStatePtr state = frame ? frame->state() : nullptr;
    // Comes before the arguments are looked at, so configuring a tag is refused under the same
    // conditions as running one.
    if (!state || !state->methodsEnabled()) {
        KesThrowJSException(QStringLiteral("$ may not be used at this time"));
        return call.undefinedValue();
    }
    if (const KesRuntimeHostPtr host = frame->host())
        host->logFormat(QStringLiteral("Script called '$' with %@ argument(s)"),
                        qulonglong(call.argumentCount()));

    const platform::JSContextPtr &context = call.context();
    // Read from the function being called, which lets differently configured tags live side by
    // side in one context.
    const JSValue configuration = call.callee().property(kOptionsProperty);
    const bool configured = configuration.isObject();
    const JSValue first = call.argument(0);
    // A template call passes its array of strings first, so an object that is no array can only be
    // options.
    if (first.isObject() && !first.isArray()) {
        if (configured) {
            KesThrowJSException(QStringLiteral("This tag is already configured"));
            return call.undefinedValue();
        }
        if (call.argumentCount() != 1) {
            KesThrowJSException(QStringLiteral("$ takes a single options object"));
            return call.undefinedValue();
        }
        const JSValue tag = configure(call, first);
        return tag.isEmpty() ? call.undefinedValue() : tag;
    }
    // "raw" is the template text before JavaScript handles its escapes, so \n reaches the shell as
    // a backslash and an n. A plain array, as in $(["ls"]), has no "raw" and is refused.
    const JSValue raw = first.isArray() ? first.property(QStringLiteral("raw")) : JSValue();
    if (!raw.isArray()) {
        KesThrowJSException(kTemplateMessage);
        return call.undefinedValue();
    }
    const auto option = [&](const QString &name) {
        return configured ? configuration.property(name) : context->undefinedValue();
    };
    const JSValue quoteOption = option(QStringLiteral("quote"));
    const JSValue quote = quoteOption.isFunction() ? quoteOption : JSValue();

    QString command;
    const unsigned pieces = unsigned(raw.property(QStringLiteral("length")).toDouble());
    // The first argument is known to be an array by now, so the count is at least 1 and the
    // subtraction cannot wrap. A template has one piece more than it has values: `ls ${a} -l ${b}`
    // has the pieces "ls ", " -l " and "" with two values, and value i is argument i + 1.
    const std::size_t values = call.argumentCount() - 1;
    for (unsigned i = 0; i < pieces; ++i) {
        const JSValue piece = raw.propertyAtIndex(i);
        if (!piece.isString()) {
            KesThrowJSException(kTemplateMessage);
            return call.undefinedValue();
        }
        command += piece.toString();
        if (i < values) {
            const std::optional<QString> text = KesShellTagInterpolate(call.argument(i + 1), i, false, quote);
            if (!text)
                return call.undefinedValue();
            command += *text;
        }
    }

    // A new object, so the defaults below are not written into the script's own options.
    const JSValue options = context->makeObject();
    const JSValue interpreter = option(QStringLiteral("interpreter"));
    options.setProperty(QStringLiteral("interpreter"),
                        interpreter.isUndefinedOrNull() ? context->makeString(KesShellTagDefaultInterpreter())
                                                        : interpreter);
    const JSValue prefix = option(QStringLiteral("prefix"));
    // Only undefined brings in the default prefix; null is passed on as given and so keeps it out.
    // A quote function keeps it out too, as the default is shell syntax.
    if (!prefix.isUndefined())
        options.setProperty(QStringLiteral("prefix"), prefix);
    else if (!quote.isFunction())
        options.setProperty(QStringLiteral("prefix"),
                            context->makeString(QStringLiteral("set -euo pipefail")));
    for (const QString &name : {QStringLiteral("env"), QStringLiteral("shellMode")}) {
        const JSValue value = option(name);
        if (!value.isUndefinedOrNull())
            options.setProperty(name, value);
    }
    const JSValue promise = KesRunShellScript(QStringLiteral("$"), command, std::nullopt, options);
    return promise.isEmpty() ? call.undefinedValue() : promise;
}

void KesInstallShellTag(const platform::JSContextPtr &context)
{
    context->globalObject().setProperty(QStringLiteral("$"),
                                        context->makeFunction(QStringLiteral("$"), KesShellTag));
}
