#include "Kes/runtime/api/KesOutsideScriptMethods.h"

#include "Kes/runtime/KesJSBuiltinFunctions.h"
#include "Kes/runtime/KesRevealFile.h"
#include "Kes/runtime/KesShellScript.h"
#include "Kes/runtime/api/KesMethodsWrapper.h"
#include "Kes/runtime/api/KesRunAppleScript.h"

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

void KesOutsideScriptMethods::addMethods(platform::JSNativeClass &cls)
{
    cls.addMethod(
        QStringLiteral("runAppleScript"), [](const platform::JSNativeClass::Object &, const JSCall &call) {
            const JSValue source = call.argument(0), options = optionsArgument(call, 1);
            KesMethodsWrapper::logCall(QStringLiteral("runAppleScript"),
                                       sourceLength(call, source).toVariant(), options.toVariant(), false);
            JSValue result;
            KesMethodsWrapper::guard([&] {
                result = KesRunAppleScript(textArgument(source).value_or(QString()), std::nullopt, options);
            });
            return orUndefined(result, call);
        });
    cls.addMethod(QStringLiteral("runAppleScriptFile"),
                  [](const platform::JSNativeClass::Object &, const JSCall &call) {
                      const JSValue path = call.argument(0), options = optionsArgument(call, 1);
                      KesMethodsWrapper::logCall(QStringLiteral("runAppleScriptFile"), path.toVariant(),
                                                 options.toVariant(), false);
                      JSValue result;
                      KesMethodsWrapper::guard([&] {
                          if (!path.isString() || path.toString().isEmpty()) {
                              KesThrowJSException(QStringLiteral("A file path is required"));
                              return;
                          }
                          result = KesRunAppleScript(std::nullopt, path.toString(), options);
                      });
                      return orUndefined(result, call);
                  });
    cls.addMethod(QStringLiteral("runShortcut"),
                  [](const platform::JSNativeClass::Object &, const JSCall &call) {
                      const JSValue name = call.argument(0), options = optionsArgument(call, 1);
                      KesMethodsWrapper::logCall(QStringLiteral("runShortcut"), name.toVariant(),
                                                 options.toVariant(), false);
                      JSValue result;
                      KesMethodsWrapper::guard(
                          [&] { result = KesRunShortcut(textArgument(name).value_or(QString()), options); });
                      return orUndefined(result, call);
                  });
    cls.addMethod(
        QStringLiteral("runShellScript"), [](const platform::JSNativeClass::Object &, const JSCall &call) {
            const JSValue source = call.argument(0), options = optionsArgument(call, 1);
            KesMethodsWrapper::logCall(QStringLiteral("runShellScript"),
                                       sourceLength(call, source).toVariant(), options.toVariant(), false);
            JSValue result;
            KesMethodsWrapper::guard([&] {
                result = KesRunShellScript(QStringLiteral("runShellScript"),
                                           textArgument(source).value_or(QString()), std::nullopt, options);
            });
            return orUndefined(result, call);
        });
    cls.addMethod(QStringLiteral("runShellScriptFile"),
                  [](const platform::JSNativeClass::Object &, const JSCall &call) {
                      const JSValue path = call.argument(0), options = optionsArgument(call, 1);
                      KesMethodsWrapper::logCall(QStringLiteral("runShellScriptFile"), path.toVariant(),
                                                 options.toVariant(), false);
                      JSValue result;
                      KesMethodsWrapper::guard([&] {
                          if (!path.isString() || path.toString().isEmpty()) {
                              KesThrowJSException(QStringLiteral("A file path is required"));
                              return;
                          }
                          result = KesRunShellScript(QStringLiteral("runShellScriptFile"), std::nullopt,
                                                     path.toString(), options);
                      });
                      return orUndefined(result, call);
                  });
    cls.addMethod(
        QStringLiteral("revealFile"), [](const platform::JSNativeClass::Object &, const JSCall &call) {
            const JSValue path = call.argument(0);
            KesMethodsWrapper::logCall(QStringLiteral("revealFile"), path.toVariant(), std::nullopt, false);
            KesMethodsWrapper::guard([&] { KesRevealFile(path); });
            return call.undefinedValue();
        });
}
