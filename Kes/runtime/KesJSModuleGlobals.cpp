/*
 * Builds the text and the native functions that a module's code runs with. The loader evaluates
 * the wrapped text, which yields a function, and calls it with require, module, define and print.
 * Results travel back through the module object: both plain assignments and define() end up in its
 * exports property. The loader and the define function share one DefineState, so emptying it from
 * the loader's side switches define() off for code that still holds the function.
 */
#include "Kes/runtime/KesJSModuleGlobals.h"

#include "Kes/runtime/KesJSBuiltinFunctions.h"
#include "Platform/javascript/JSCall.h"

#include <QStringList>
#include <QVariant>

namespace {

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    // Covers line feed to carriage return, U+0085 and the two Unicode separators, a wider set than
    // the four characters JavaScript itself ends a line at.
    return (u >= 0x0a && u <= 0x0d) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

/// The module path for the wrapper's first line, a line comment: a line break would end the comment.
QString withoutLineBreaks(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        if (!isLineBreak(c))
            result.append(c);
    }
    return result;
}

// Loads the dependencies in order and runs the factory at once, before define() returns to the
// script.
platform::JSValue defineModule(const std::shared_ptr<KesJSModuleGlobals::DefineState> &state,
                               const platform::JSCall &call)
{
    if (state->module.isEmpty()) {
        KesThrowJSException(QStringLiteral("define() was called outside the initial script evaluation"));
        return {};
    }
    const platform::JSContextPtr &context = call.context();
    QStringList dependencies{QStringLiteral("require"), QStringLiteral("exports"), QStringLiteral("module")};
    platform::JSValue factory;
    // For define('n', ['exports', 'a'], f) the string is skipped, the array replaces the default
    // list and f ends the loop. The array test must come before the object test, because an array
    // is an object too.
    for (const platform::JSValue &argument : call.arguments()) {
        if (argument.isString())
            continue; // the module's name
        if (argument.isArray()) {
            // An empty array therefore means a factory called with no arguments, not one called
            // with the default three.
            dependencies.clear();
            for (const QVariant &name : argument.toVariantList())
                dependencies.append(name.toString());
            continue;
        }
        if (argument.isObject()) {
            factory = argument;
            break;
        }
    }
    if (factory.isEmpty())
        return {};

    QList<platform::JSValue> arguments;
    for (const QString &name : dependencies) {
        if (name == QLatin1String("require")) {
            arguments.append(state->require);
        } else if (name == QLatin1String("exports")) {
            arguments.append(state->module.property(QStringLiteral("exports")));
        } else if (name == QLatin1String("module")) {
            arguments.append(state->module);
        } else {
            arguments.append(state->requireName(name));
            // Stops before the factory can run with a dependency missing.
            if (context->hasException())
                return {}; // the failed dependency's error goes to the script
        }
    }
    if (!factory.isFunction()) {
        state->module.setProperty(QStringLiteral("exports"), factory);
        return {};
    }
    // A factory that fills the exports object it was given returns undefined, so a falsy result
    // leaves that object in place.
    const platform::JSValue result = factory.call(arguments);
    if (!context->hasException() && result.toBool())
        state->module.setProperty(QStringLiteral("exports"), result);
    return {};
}

QString printText(const platform::JSCall &call, const platform::JSValue &argument)
{
    if (!argument.isObject())
        return argument.toString();
    const platform::JSContextPtr &context = call.context();
    const platform::JSValue json = context->globalObject().property(QStringLiteral("JSON"));
    // JSON.stringify passes key and value, hence argument 1. Without the replacer, functions
    // inside an object would vanish from the output.
    const platform::JSValue replacer =
        context->makeFunction(QStringLiteral("replacer"), [](const platform::JSCall &inner) {
            const platform::JSValue value = inner.argument(1);
            return value.isFunction() ? inner.context()->makeString(QStringLiteral("<function>")) : value;
        });
    return json.property(QStringLiteral("stringify"))
        .callWithThis(json, {argument, replacer, context->makeNumber(2)})
        .toString();
}

} // namespace

QString KesJSModuleGlobals::wrap(const QString &modulePath, const QString &source)
{
    QString wrapped;
    wrapped.reserve(source.size() + modulePath.size() + 128);
    wrapped += QStringLiteral("// ");
    wrapped += withoutLineBreaks(modulePath);
    wrapped += QStringLiteral("\n(require,module,define,print)=>{\nconst exports=module.exports;\n"
                              "const defineExtension=define;\n(()=>{'use strict';\n");
    wrapped += source;
    // The leading line break keeps a source that ends in a line comment from swallowing the
    // closing brackets.
    wrapped += QStringLiteral("\n})()}");
    return wrapped;
}

platform::JSValue KesJSModuleGlobals::makeRequire(const platform::JSContextPtr &context,
                                                  RequireName requireName)
{
    return context->makeFunction(QStringLiteral("require"),
                                 [requireName = std::move(requireName)](const platform::JSCall &call) {
                                     const platform::JSValue name = call.argument(0);
                                     // A name that is not a string becomes a null path, which the
                                     // loader refuses as a request without path or script.
                                     return requireName(name.isString() ? name.toString() : QString());
                                 });
}

platform::JSValue KesJSModuleGlobals::makeDefine(const platform::JSContextPtr &context,
                                                 const std::shared_ptr<DefineState> &state)
{
    platform::JSValue define =
        context->makeFunction(QStringLiteral("define"),
                              [state](const platform::JSCall &call) { return defineModule(state, call); });
    // Modules written for several loaders test define.amd before they choose define().
    define.setProperty(QStringLiteral("amd"), context->makeObject());
    return define;
}

platform::JSValue KesJSModuleGlobals::makePrint(const platform::JSContextPtr &context,
                                                std::weak_ptr<const KesRuntimeHost> host)
{
    // The function holds the host weakly, so a script that keeps print does not keep the host
    // alive.
    return context->makeFunction(QStringLiteral("print"),
                                 [host](const platform::JSCall &call) -> platform::JSValue {
                                     QStringList parts;
                                     for (const platform::JSValue &argument : call.arguments())
                                         parts.append(printText(call, argument));
                                     if (const KesRuntimeHostPtr strongHost = host.lock())
                                         strongHost->printMessage(parts.join(QLatin1Char(' ')));
                                     return {};
                                 });
}
