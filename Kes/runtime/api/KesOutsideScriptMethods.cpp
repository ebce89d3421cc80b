#include "Kes/runtime/api/KesOutsideScriptMethods.h"

#include "Kes/runtime/KesJSBuiltinFunctions.h"
#include "Kes/runtime/KesRevealFile.h"
#include "Kes/runtime/KesShellScript.h"
#include "Kes/runtime/api/KesMethodsWrapper.h"
#include "Kes/runtime/api/KesRunAppleScript.h"

#include <functional>

namespace {

using platform::JSCall;
using platform::JSValue;

/// A missing options argument counts as an empty object.
JSValue optionsArgument(const JSCall &call, std::size_t index)
{
    const JSValue value = call.argument(index);
    return value.isUndefined() ? call.context()->makeObject() : value;
}

/// A string argument as the engine hands it to a string parameter: undefined and null give nothing,
/// anything else its text form.
std::optional<QString> textArgument(const JSValue &value)
{
    if (value.isUndefinedOrNull())
        return std::nullopt;
    return value.toString();
}

JSValue orUndefined(const JSValue &value, const JSCall &call)
{
    return value.isEmpty() ? call.undefinedValue() : value;
}

/// The length of the source, for the log line (the source itself may be long or private).
JSValue sourceLength(const JSCall &call, const JSValue &source)
{
    const std::optional<QString> text = textArgument(source);
    return call.context()->makeNumber(text ? double(text->size()) : 0);
}

} // namespace

namespace {

using Runner = std::function<JSValue(const JSValue &argument, const JSValue &options)>;

/// One outside-script method: the call's log line (a source logged by its length), then the run inside
/// the methods guard; a file method first refuses a missing or empty path.
void addRunner(platform::JSNativeClass &cls, const QString &name, bool argumentIsSource, bool argumentIsPath,
               Runner run)
{
    cls.addMethod(name, [name, argumentIsSource, argumentIsPath,
                         run = std::move(run)](const platform::JSNativeClass::Object &, const JSCall &call) {
        const JSValue argument = call.argument(0), options = optionsArgument(call, 1);
        KesMethodsWrapper::logCall(name,
                                   (argumentIsSource ? sourceLength(call, argument) : argument).toVariant(),
                                   options.toVariant(), false);
        JSValue result;
        KesMethodsWrapper::guard([&] {
            if (argumentIsPath && (!argument.isString() || argument.toString().isEmpty())) {
                KesThrowJSException(QStringLiteral("A file path is required"));
                return;
            }
            result = run(argument, options);
        });
        return orUndefined(result, call);
    });
}

} // namespace

void KesOutsideScriptMethods::addMethods(platform::JSNativeClass &cls)
{
    addRunner(cls, QStringLiteral("runAppleScript"), true, false,
              [](const JSValue &source, const JSValue &options) {
                  return KesRunAppleScript(textArgument(source).value_or(QString()), std::nullopt, options);
              });
    addRunner(cls, QStringLiteral("runAppleScriptFile"), false, true,
              [](const JSValue &path, const JSValue &options) {
                  return KesRunAppleScript(std::nullopt, path.toString(), options);
              });
    addRunner(cls, QStringLiteral("runShortcut"), false, false,
              [](const JSValue &name, const JSValue &options) {
                  return KesRunShortcut(textArgument(name).value_or(QString()), options);
              });
    addRunner(cls, QStringLiteral("runShellScript"), true, false,
              [](const JSValue &source, const JSValue &options) {
                  return KesRunShellScript(QStringLiteral("runShellScript"),
                                           textArgument(source).value_or(QString()), std::nullopt, options);
              });
    addRunner(cls, QStringLiteral("runShellScriptFile"), false, true,
              [](const JSValue &path, const JSValue &options) {
                  return KesRunShellScript(QStringLiteral("runShellScriptFile"), std::nullopt,
                                           path.toString(), options);
              });
    cls.addMethod(
        QStringLiteral("revealFile"), [](const platform::JSNativeClass::Object &, const JSCall &call) {
            const JSValue path = call.argument(0);
            KesMethodsWrapper::logCall(QStringLiteral("revealFile"), path.toVariant(), std::nullopt, false);
            KesMethodsWrapper::guard([&] { KesRevealFile(path); });
            return call.undefinedValue();
        });
}
