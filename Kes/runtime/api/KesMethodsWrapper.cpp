#include "Kes/runtime/api/KesMethodsWrapper.h"

#include "Kes/capture/KesEvent.h"
#include "Kes/runtime/KesJSBuiltinFunctions.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/runtime/KesRuntimeFrame.h"
#include "Kes/runtime/KesRuntimeInvocationState.h"
#include "Kes/runtime/api/KesClipboardActions.h"
#include "Kes/runtime/api/KesOutsideScriptMethods.h"
#include "Kes/shell/core/KesLogger.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/pasteboard/Pasteboard.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVLog.h"

namespace {
constexpr qsizetype kDescriptionLength = 1024;

KesRuntimeInvocationStatePtr currentState()
{
    const KesRuntimeFramePtr frame = KesJSRuntime::sharedInstance().currentFrame();
    return frame ? frame->state() : nullptr;
}

platform::JSValue valueOrUndefined(const std::shared_ptr<KesJSRef> &ref,
                                   const platform::JSContextPtr &context)
{
    platform::JSValue value = ref ? ref->valueInContext(context) : platform::JSValue();
    return value.isEmpty() ? context->undefinedValue() : value;
}

/// A missing options argument counts as an empty object.
platform::JSValue optionsArgument(const platform::JSCall &call, std::size_t index)
{
    const platform::JSValue value = call.argument(index);
    return value.isUndefined() ? call.context()->makeObject() : value;
}

/// An options argument as a dictionary: anything but an object counts as empty.
QVariantMap optionsOf(const platform::JSValue &value)
{
    return value.isObject() && !value.isArray() ? value.toVariantMap() : QVariantMap();
}
} // namespace

KesMethodsWrapper::KesMethodsWrapper(const std::shared_ptr<KesEvent> &event) : m_event(event) {}

bool KesMethodsWrapper::guard(const std::function<void()> &block)
{
    const KesRuntimeInvocationStatePtr state = currentState();
    if (!state || !state->methodsEnabled()) {
        XVLogError(QStringLiteral("Methods call made while not enabled"));
        KesThrowJSException(QStringLiteral("Method may not be called at this time"));
        return false;
    }
    block();
    return true;
}

QString KesMethodsWrapper::describe(const platform::JSValue &value, bool isPrivate)
{
    QString text;
    if (value.isString())
        text = value.toString();
    else if (value.isObject() && !value.isFunction())
        text = value.toJSON();
    if (text.isNull())
        text = value.toString();
    if (isPrivate && !XVDefaults::defaults().boolForKey(KesLogPrivateStringsKey))
        return QStringLiteral("<string of length %1>").arg(text.size());
    if (text.size() <= kDescriptionLength)
        return text;
    return text.left(kDescriptionLength) + QStringLiteral("\u2026");
}

void KesMethodsWrapper::logCall(const QString &name, const std::optional<platform::JSValue> &arg,
                                const std::optional<platform::JSValue> &arg2, bool argIsPrivate)
{
    if (!platform::JSContext::current())
        return;
    const KesRuntimeFramePtr frame = KesJSRuntime::sharedInstance().currentFrame();
    const KesRuntimeHostPtr host = frame ? frame->host() : nullptr;
    if (!host)
        return;
    QString line = QStringLiteral("Script called '%1'").arg(name);
    if (arg)
        line += QStringLiteral(" with arg '%1'").arg(describe(*arg, argIsPrivate));
    if (arg2)
        line += QStringLiteral(" and arg2 '%1'").arg(describe(*arg2, false));
    host->logMessage(line);
}

platform::JSValue KesMethodsWrapper::signalError(const platform::JSContextPtr &context, const QString &signal,
                                                 const QString &message, const QString &defaultMessage)
{
    const platform::JSValue error = context->makeError(message.isEmpty() ? defaultMessage : message);
    error.setProperty(QStringLiteral("__kestrixSignal"), context->makeString(signal),
                      platform::JSPropertyAttribute::DontEnum);
    return error;
}

platform::JSValue KesMethodsWrapper::optionsValueWithSnapshot(const KesOptionsSnapshotPtr &snapshot,
                                                              KesOptionsExposure exposure,
                                                              const platform::JSContextPtr &context)
{
    if (!snapshot)
        XVLogError(QStringLiteral("No options snapshot for options value build"));
    const platform::JSValue object = context->makeObject();
    const QStringList identifiers = snapshot ? snapshot->identifiersForExposure(exposure) : QStringList();
    if (identifiers.isEmpty())
        return object;
    const platform::JSValue define =
        context->evaluateScript(QStringLiteral("(function (o, k, v) { Object.defineProperty(o, k, {get: "
                                               "function () { return v; }, enumerable: true});"
                                               " })"));
    for (const QString &identifier : identifiers) {
        if (identifier == QLatin1String("authsecret"))
            continue;
        define.call({object, context->makeString(identifier),
                     context->makeValue(snapshot->valueForIdentifier(identifier))});
    }
    return object;
}

platform::JSNativeClassPtr KesMethodsWrapper::nativeClass()
{
    static const platform::JSNativeClassPtr cls = [] {
        auto c = platform::JSNativeClass::create(QStringLiteral("KesMethodsWrapper"));
        using Self = KesMethodsWrapper;
        using platform::JSCall;
        using platform::JSContextPtr;
        using platform::JSValue;

        c->addProperty<Self>(QStringLiteral("input"), [](Self &self, const JSContextPtr &context) {
            const KesEventPtr event = self.event();
            return valueOrUndefined(event ? event->selection() : nullptr, context);
        });
        c->addProperty<Self>(QStringLiteral("context"), [](Self &self, const JSContextPtr &context) {
            const KesEventPtr event = self.event();
            return valueOrUndefined(event ? event->context() : nullptr, context);
        });
        c->addProperty<Self>(QStringLiteral("options"), [](Self &, const JSContextPtr &context) {
            const KesRuntimeInvocationStatePtr state = currentState();
            return valueOrUndefined(state ? state->options() : nullptr, context);
        });
        c->addProperty<Self>(QStringLiteral("modifierKeys"), [](Self &, const JSContextPtr &context) {
            const KesRuntimeInvocationStatePtr state = currentState();
            return context->makeNumber(state ? state->modifierKeys() : 0);
        });
        c->addProperty<Self>(QStringLiteral("modifiers"), [](Self &, const JSContextPtr &context) {
            const KesRuntimeInvocationStatePtr state = currentState();
            return context->makeValue(state ? state->modifiers() : QVariantMap());
        });

        c->addMethod<Self>(QStringLiteral("signInRequiredError"), [](Self &, const JSCall &call) {
            const JSValue message = call.argument(0);
            return signalError(call.context(), QStringLiteral("signInRequired"),
                               message.isString() ? message.toString() : QString(),
                               QStringLiteral("Not signed in"));
        });
        c->addMethod<Self>(QStringLiteral("settingsRequiredError"), [](Self &, const JSCall &call) {
            const JSValue message = call.argument(0);
            return signalError(call.context(), QStringLiteral("settingsRequired"),
                               message.isString() ? message.toString() : QString(),
                               QStringLiteral("Settings required"));
        });

        c->addMethod<Self>(QStringLiteral("copyText"), [](Self &, const JSCall &call) {
            const JSValue text = call.argument(0), options = optionsArgument(call, 1);
            logCall(QStringLiteral("copyText"), text, options, true);
            JSValue result;
            guard([&] {
                if (!text.isString()) {
                    KesThrowJSException(QStringLiteral("copyText: text must be a string"));
                    return;
                }
                result = KesClipboardActions::copyContent(
                    QVariantMap{{KesEvent::plainTextType(), text.toString()}}, optionsOf(options));
            });
            return result.isEmpty() ? call.undefinedValue() : result;
        });
        c->addMethod<Self>(QStringLiteral("copyContent"), [](Self &, const JSCall &call) {
            const JSValue content = call.argument(0), options = optionsArgument(call, 1);
            logCall(QStringLiteral("copyItems"), content, options, true);
            JSValue result;
            guard([&] {
                const QVariant items =
                    content.isObject() && !content.isArray() ? QVariant(content.toVariantMap()) : QVariant();
                result = KesClipboardActions::copyContent(items, optionsOf(options));
            });
            return result.isEmpty() ? call.undefinedValue() : result;
        });
        KesOutsideScriptMethods::addMethods(*c);
        return platform::JSNativeClassPtr(c);
    }();
    return cls;
}
