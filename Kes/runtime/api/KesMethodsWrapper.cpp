/*
 * Connects the `kestrix` script object to the code that pastes, copies, shows, opens links and
 * presses keys. A script call enters through a lambda registered in nativeClass, which turns the
 * arguments into native values and calls a method that logs, passes the guard and hands over to an
 * action class or the delegate. Methods with a result do this on the calling thread; the show
 * family takes the caller's frame along to the main thread, because the invocation state is found
 * through the frame. The delegate, the secret reader and the share handler are process-wide and
 * share one lock, released before any of them is called.
 */
#include "Kes/runtime/api/KesMethodsWrapper.h"

#include "Kes/capture/KesEvent.h"
#include "Kes/runtime/KesJSBuiltinFunctions.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/runtime/KesRuntimeCurrent.h"
#include "Kes/runtime/KesRuntimeFrame.h"
#include "Kes/runtime/KesRuntimeInvocationState.h"
#include "Kes/runtime/api/KesClipboardActions.h"
#include "Kes/runtime/api/KesKeyActions.h"
#include "Kes/runtime/api/KesLinkActions.h"
#include "Kes/runtime/api/KesMethodsDelegate.h"
#include "Kes/runtime/api/KesServiceActions.h"
#include "Kes/runtime/api/KesShowActions.h"
#include "Kes/runtime/api/KesOutsideScriptMethods.h"
#include "Kes/shell/core/KesLogger.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"

#include <QJsonDocument>

#include <cmath>
#include <mutex>

namespace {
constexpr qsizetype kDescriptionLength = 1024;
const QString kEnableAlternateActionsKey = QStringLiteral("EnableAlternateActions");
/// How long `appear` waits before asking for the popup again.
constexpr double kAppearDelaySeconds = 0.05;

// Protects g_delegate and the two hooks below. Code holding it only copies or assigns; running a
// hook under it would deadlock as soon as that hook reached one of the setters, since std::mutex
// is not recursive.
std::mutex g_hooksLock;
std::weak_ptr<KesMethodsDelegate> g_delegate;
// Allocated on first use and never deleted, so the hook stays valid while other statics are
// destroyed at exit. The reference is to the shared object itself: hold g_hooksLock while reading
// or assigning it.
KesMethodsWrapper::AuthSecretReader &authSecretReader()
{
    static auto *reader = new KesMethodsWrapper::AuthSecretReader;
    return *reader;
}

// Same lifetime and locking rule as authSecretReader.
KesMethodsWrapper::ShareHandler &shareHandler()
{
    static auto *handler = new KesMethodsWrapper::ShareHandler;
    return *handler;
}

// Null outside a frame. The guard then refuses the call, and the script getters fall back to
// undefined, 0 or an empty dictionary.
KesRuntimeInvocationStatePtr currentState()
{
    const KesRuntimeFramePtr frame = KesJSRuntime::sharedInstance().currentFrame();
    return frame ? frame->state() : nullptr;
}

// Covers both a missing reference and one that yields nothing in this context, so a property
// getter hands the engine undefined and not an empty JSValue.
platform::JSValue valueOrUndefined(const std::shared_ptr<KesJSRef> &ref,
                                   const platform::JSContextPtr &context)
{
    platform::JSValue value = ref ? ref->valueInContext(context) : platform::JSValue();
    return value.isEmpty() ? context->undefinedValue() : value;
}

// A refused call leaves its result empty; the script sees undefined in its place.
platform::JSValue orUndefined(const platform::JSCall &call, const platform::JSValue &value)
{
    return value.isEmpty() ? call.undefinedValue() : value;
}

/// An options argument as a dictionary: a missing one, and anything but an object, counts as empty.
QVariantMap optionsArgument(const platform::JSCall &call, std::size_t index)
{
    // Arrays and functions are objects to the engine too, so they are excluded explicitly:
    // pasteText("a", ["x"]) runs with empty options.
    const platform::JSValue value = call.argument(index);
    return value.isObject() && !value.isArray() && !value.isFunction() ? value.toVariantMap() : QVariantMap();
}

QVariant argument(const platform::JSCall &call, std::size_t index)
{
    return call.argument(index).toVariant();
}

/// The engine's conversion of a script value to an unsigned 32-bit integer (ToUint32).
quint32 toUint32(const platform::JSValue &value)
{
    const double number = value.toDouble();
    // NaN and the infinities have no integer value and count as 0; casting them to quint32 would
    // be undefined behaviour.
    if (!std::isfinite(number))
        return 0;
    const double truncated = std::trunc(number);
    // Reduces the number modulo 2^32 so that the cast stays in range. fmod keeps the sign of its
    // first operand, so a negative remainder gets 2^32 added: -1 becomes 4294967295, while
    // 4294967297 becomes 1.
    const double wrapped = std::fmod(truncated, 4294967296.0);
    return static_cast<quint32>(wrapped < 0 ? wrapped + 4294967296.0 : wrapped);
}

// Puts a plain text into the dictionary shape of the content calls, so that text and content share
// one path from here on.
QVariantMap textContent(const QVariant &text)
{
    return QVariantMap{{KesEvent::plainTextType(), text.toString()}};
}

// Anything but a dictionary becomes an invalid variant and raises no error at this point. The
// paste and copy calls pass that variant on; showItems turns it into an empty map.
QVariant contentArgument(const QVariant &content)
{
    return content.typeId() == QMetaType::QVariantMap ? content : QVariant();
}
} // namespace

KesMethodsWrapper::KesMethodsWrapper(const std::shared_ptr<KesEvent> &event) : m_event(event) {}

// The guard and the log

bool KesMethodsWrapper::guard(const std::function<void()> &block)
{
    // Read afresh for each call, since one wrapper serves several invocations. No state at all and
    // a state with methods disabled are refused alike. The block is then skipped, so a caller that
    // fills its result inside the block returns it still empty.
    const KesRuntimeInvocationStatePtr state = currentState();
    if (!state || !state->methodsEnabled()) {
        XVLogError(QStringLiteral("Methods call made while not enabled"));
        KesThrowJSException(QStringLiteral("Method may not be called at this time"));
        return false;
    }
    block();
    return true;
}

bool KesMethodsWrapper::guardOnMain(std::function<void()> block)
{
    // Captured before the thread change, because the caller's frame is not the current one when
    // the main thread gets to the block later. Blocks that call guard again or ask for the current
    // host need it restored.
    const KesRuntimeFramePtr frame = KesJSRuntime::sharedInstance().currentFrame();
    // The check happens on the calling thread, so a refusal is thrown into the script that made
    // the call. A true result means only that the block was accepted, not that it has run. Moving
    // the block is fine because guard runs its argument at most once.
    return guard([&] {
        XVWarpToMain(
            [frame, block = std::move(block)] { KesJSRuntime::sharedInstance().withFrame(frame, block); });
    });
}

QString KesMethodsWrapper::describe(const QVariant &value, bool isPrivate)
{
    QString text;
    switch (value.typeId()) {
    // QJsonDocument takes only an object or an array at the top level, so scalars need the cases
    // below.
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
        text = QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
        break;
    case QMetaType::Bool:
        text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        break;
    case QMetaType::Nullptr:
        text = QStringLiteral("null");
        break;
    // This is the type of an invalid QVariant.
    case QMetaType::UnknownType:
        text = QStringLiteral("undefined");
        break;
    case QMetaType::QUrl:
        text = value.toUrl().toString();
        break;
    default:
        text = value.toString();
    }
    // Comes before the cut, so the length is that of the whole text form. For a dictionary that
    // means its JSON: {"a":"b"} is logged as length 9.
    if (isPrivate && !XVDefaults::defaults().boolForKey(KesLogPrivateStringsKey))
        return QStringLiteral("<string of length %1>").arg(text.size());
    // A text of exactly 1024 units stays as it is; one of 1025 keeps its first 1024 and gains the
    // ellipsis.
    if (text.size() <= kDescriptionLength)
        return text;
    return text.left(kDescriptionLength) + QStringLiteral("\u2026");
}

// The acting methods call this ahead of the guard, so a refused call leaves its line as well.
void KesMethodsWrapper::logCall(const QString &name, const std::optional<QVariant> &arg,
                                const std::optional<QVariant> &arg2, bool argIsPrivate, bool arg2IsPrivate)
{
    if (!platform::JSContext::current())
        return;
    const KesRuntimeHostPtr host = KesCurrentRuntimeHost();
    if (!host)
        return;
    QString line = QStringLiteral("Script called '%1'").arg(name);
    // An absent optional drops the phrase altogether, while a present but invalid variant is
    // written as 'undefined'. Callers can thus tell "takes no argument" from "was given
    // undefined".
    if (arg)
        line += QStringLiteral(" with arg '%1'").arg(describe(*arg, argIsPrivate));
    if (arg2)
        line += QStringLiteral(" and arg2 '%1'").arg(describe(*arg2, arg2IsPrivate));
    host->logMessage(line);
}

// Alternate actions

quint32 KesMethodsWrapper::bigFourModifiers()
{
    // The mask leaves only bits within 0x1E0000. Without it, any further bit in the modifier keys
    // would defeat the exact comparisons in the alternate action tests below.
    return KesCurrentModifierKeys() & (kShift | kControl | kOption | kCommand);
}

bool KesMethodsWrapper::alternateActionShift()
{
    // Tests the one bit and ignores the others: with shift and option held (0xA0000) this is true,
    // while alternateActionCopy, which compares the whole value, is false.
    return bigFourModifiers() & kShift;
}

bool KesMethodsWrapper::alternateActionOption()
{
    return bigFourModifiers() & kOption;
}

bool KesMethodsWrapper::allowAlternateActions()
{
    return XVDefaults::defaults().boolForKey(kEnableAlternateActionsKey);
}

bool KesMethodsWrapper::alternateActionCopy()
{
    return bigFourModifiers() == kShift;
}

bool KesMethodsWrapper::alternateActionPreview()
{
    return allowAlternateActions() && bigFourModifiers() == kOption;
}

bool KesMethodsWrapper::alternateActionPaste()
{
    return allowAlternateActions() && bigFourModifiers() == (kShift | kOption);
}

// At most one of the three can hold, since each compares the same four bits with a different exact
// value; the order of the tests does not matter.
bool KesMethodsWrapper::alternateActionAny()
{
    return alternateActionCopy() || alternateActionPreview() || alternateActionPaste();
}

// Goes by the stored type and does not convert text: the string "false" gives the default, not
// false. A missing key gives an invalid variant and so the default too.
bool KesMethodsWrapper::boolOption(const QVariantMap &options, const QString &key, bool defaultValue)
{
    const QVariant value = options.value(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toDouble() != 0;
    default:
        return defaultValue;
    }
}

void KesMethodsWrapper::setDelegate(std::weak_ptr<KesMethodsDelegate> delegate)
{
    std::lock_guard lock(g_hooksLock);
    g_delegate = std::move(delegate);
}

// The strong reference keeps the delegate alive for the length of a call even if the application
// lets go of it meanwhile. Fetch it for each use and check for null; storing it would defeat the
// weak ownership.
std::shared_ptr<KesMethodsDelegate> KesMethodsWrapper::delegate()
{
    std::lock_guard lock(g_hooksLock);
    return g_delegate.lock();
}

// Affects option objects built from now on. One that exists already keeps the secret it was built
// with.
void KesMethodsWrapper::setAuthSecretReader(AuthSecretReader reader)
{
    std::lock_guard lock(g_hooksLock);
    authSecretReader() = std::move(reader);
}

// Takes effect with the next `share` call, because the handler is looked up each time.
void KesMethodsWrapper::setShareHandler(ShareHandler handler)
{
    std::lock_guard lock(g_hooksLock);
    shareHandler() = std::move(handler);
}

// Values

platform::JSValue KesMethodsWrapper::signalError(const platform::JSContextPtr &context, const QString &signal,
                                                 const QString &message, const QString &defaultMessage)
{
    // The error is only made here, not thrown; raising it is left to whoever receives it.
    const platform::JSValue error = context->makeError(message.isEmpty() ? defaultMessage : message);
    // DontEnum keeps the marker out of for...in loops and Object.keys, while code that asks for
    // the name still finds it.
    error.setProperty(QStringLiteral("__kestrixSignal"), context->makeString(signal),
                      platform::JSPropertyAttribute::DontEnum);
    return error;
}

platform::JSValue KesMethodsWrapper::optionsValueWithSnapshot(const KesOptionsSnapshotPtr &snapshot,
                                                              KesOptionsExposure exposure,
                                                              const platform::JSContextPtr &context)
{
    // Logged but not fatal: the result is then an object without options, whose authsecret getter
    // throws.
    if (!snapshot)
        XVLogError(QStringLiteral("No options snapshot for options value build"));
    const platform::JSValue object = context->makeObject();
    const QStringList identifiers = snapshot ? snapshot->identifiersForExposure(exposure) : QStringList();
    // A getter without a setter makes the option read-only: an assignment is ignored, or throws a
    // TypeError in strict mode. Properties defined this way are not configurable either, so a
    // script cannot redefine them, and each identifier may be defined only once.
    const platform::JSValue define =
        context->evaluateScript(QStringLiteral("(function (o, k, v) { Object.defineProperty(o, k, {get: "
                                               "function () { return v; }, enumerable: true}); })"));
    QString storedSecret;
    for (const QString &identifier : identifiers) {
        // Kept out of the ordinary getters, because the snapshot holds the stored sign-in value
        // here, which the reader must first turn into the secret. Defining it in the loop would
        // also make the second definition below fail.
        if (identifier == QLatin1String("authsecret")) {
            storedSecret = snapshot->valueForIdentifier(identifier).toString();
            continue;
        }
        define.call({object, context->makeString(identifier),
                     context->makeValue(snapshot->valueForIdentifier(identifier))});
    }

    // The secret is read once, here; a read without one throws a fresh signal error each time.
    AuthSecretReader reader;
    {
        // Copying under the lock lets the reader run without it, so a slow reader holds up no
        // other thread and may itself use the hooks.
        std::lock_guard lock(g_hooksLock);
        reader = authSecretReader();
    }
    // Nothing stored, no reader installed and an empty answer from the reader all end in an empty
    // secret, and so in the same getter that throws.
    const QString secret = reader && !storedSecret.isEmpty() ? reader(storedSecret) : QString();
    // The value passed in is either a non-empty string or undefined, and the typeof test tells
    // them apart at each read. Leaving out `enumerable` means that listing the options, or
    // JSON.stringify on them, does not set off the throwing getter. The signal name matches the
    // one signInRequiredError uses.
    const platform::JSValue defineSecret = context->evaluateScript(QStringLiteral(
        "(function (o, secret) { Object.defineProperty(o, 'authsecret', {get: function () {"
        " if (typeof secret === 'string' && secret.length > 0) return secret;"
        " var e = new Error('Not signed in');"
        " Object.defineProperty(e, '__kestrixSignal', {value: 'signInRequired'}); throw e; }}); })"));
    defineSecret.call({object, secret.isEmpty() ? context->undefinedValue() : context->makeString(secret)});
    return object;
}

// Clipboard

platform::JSValue KesMethodsWrapper::pasteText(const QVariant &text, const QVariantMap &options) const
{
    logCall(QStringLiteral("pasteText"), text, options, true);
    platform::JSValue result;
    // The guard runs its block before it returns, so capturing by reference is fine here. The
    // blocks given to guardOnMain may run after the method has returned and must capture by value.
    guard([&] {
        // No conversion takes place: pasteText(5) throws and does not paste "5". The return is
        // needed because the exception is raised in the script, and the C++ block would otherwise
        // carry on.
        if (text.typeId() != QMetaType::QString) {
            KesThrowJSException(QStringLiteral("pasteText: text must be a string"));
            return;
        }
        result = KesClipboardActions::pasteContent(*this, textContent(text), options);
    });
    return result;
}

platform::JSValue KesMethodsWrapper::pasteItems(const QVariant &content, const QVariantMap &options) const
{
    logCall(QStringLiteral("pasteItems"), content, options, true);
    platform::JSValue result;
    guard([&] { result = KesClipboardActions::pasteContent(*this, contentArgument(content), options); });
    return result;
}

platform::JSValue KesMethodsWrapper::copyText(const QVariant &text, const QVariantMap &options) const
{
    logCall(QStringLiteral("copyText"), text, options, true);
    platform::JSValue result;
    guard([&] {
        if (text.typeId() != QMetaType::QString) {
            KesThrowJSException(QStringLiteral("copyText: text must be a string"));
            return;
        }
        result = KesClipboardActions::copyContent(*this, textContent(text), options);
    });
    return result;
}

platform::JSValue KesMethodsWrapper::copyItems(const QVariant &content, const QVariantMap &options) const
{
    logCall(QStringLiteral("copyItems"), content, options, true);
    platform::JSValue result;
    guard([&] { result = KesClipboardActions::copyContent(*this, contentArgument(content), options); });
    return result;
}

platform::JSValue KesMethodsWrapper::performCommand(const QVariant &command, const QVariantMap &options) const
{
    logCall(QStringLiteral("performCommand"), command, options);
    platform::JSValue result;
    guard([&] {
        result = KesClipboardActions::performCommand(
            event(), command.typeId() == QMetaType::QString ? command.toString() : QString(""), options);
    });
    return result;
}

platform::JSValue KesMethodsWrapper::performPaste() const
{
    // Logging and the guard happen inside performCommand, so the debug line names 'performCommand'
    // with arg 'paste'.
    return performCommand(QStringLiteral("paste"), QVariantMap());
}

// Showing

void KesMethodsWrapper::showText(const QVariant &text, const QVariantMap &options) const
{
    logCall(QStringLiteral("showText"), text, options, true);
    // Captures a copy of the wrapper, since the script's own object may be gone when the main
    // thread runs this. The copy holds the event weakly, so a waiting block does not keep the
    // event alive.
    guardOnMain([methods = *this, text, options] {
        // Undefined and null end here without an error. Other values go on in their text form, so
        // the number 5 is shown as "5", where pasteText would refuse it.
        if (text.isNull() || !text.isValid())
            return;
        // The nested call passes the guard a second time, which can succeed only because
        // guardOnMain has made the caller's frame current again.
        methods.showItems(textContent(text), options);
    });
}

void KesMethodsWrapper::showItems(const QVariant &content, const QVariantMap &options) const
{
    logCall(QStringLiteral("showItems"), content, options, true);
    // The content is converted before the thread change, so the block carries a plain map. An
    // argument that is not a dictionary arrives as an empty one.
    guardOnMain([methods = *this, content = contentArgument(content).toMap(), options] {
        KesShowActions::showContent(methods, content, options);
    });
}

void KesMethodsWrapper::showSuccess() const
{
    logCall(QStringLiteral("showSuccess"));
    guardOnMain([] {
        // Looked up when the block runs, not when the script calls, so a delegate that has gone in
        // between is simply passed over. The other delegate calls here do the same.
        if (const std::shared_ptr<KesMethodsDelegate> delegate = KesMethodsWrapper::delegate())
            delegate->methodsShowSuccess();
    });
}

void KesMethodsWrapper::showFailure() const
{
    logCall(QStringLiteral("showFailure"));
    guardOnMain([] {
        if (const std::shared_ptr<KesMethodsDelegate> delegate = KesMethodsWrapper::delegate())
            delegate->methodsShowFailure();
    });
}

void KesMethodsWrapper::showSettings() const
{
    logCall(QStringLiteral("showSettings"));
    guardOnMain([] {
        // The host is asked for inside the block, and thus in the caller's frame, so that the
        // settings belong to the extension that made the call.
        if (const std::shared_ptr<KesMethodsDelegate> delegate = KesMethodsWrapper::delegate())
            delegate->methodsShowSettings(KesCurrentRuntimeHost(), true);
    });
}

void KesMethodsWrapper::appear() const
{
    logCall(QStringLiteral("appear"));
    guardOnMain([] {
        // The guard is passed at the time of the call, and only the request to the delegate waits.
        // The delayed block runs after withFrame has returned, so it must not rely on the current
        // frame or state.
        XVDispatchMainAfter(
            [] {
                if (const std::shared_ptr<KesMethodsDelegate> delegate = KesMethodsWrapper::delegate())
                    delegate->methodsPopupAgain();
            },
            kAppearDelaySeconds);
    });
}

// Links, keys and services

platform::JSValue KesMethodsWrapper::openUrl(const QVariant &url, const QVariantMap &options) const
{
    logCall(QStringLiteral("openUrl"), url, options, true);
    platform::JSValue result;
    // event() locks the weak reference, so the event stays alive until the action returns; it
    // gives null once the event is gone.
    guard([&] { result = KesLinkActions::openUrl(event(), url, options); });
    return result;
}

platform::JSValue KesMethodsWrapper::openTemplateUrl(const QVariant &urlTemplate, const QVariant &query,
                                                     const QVariantMap &options) const
{
    // The two privacy flags differ on purpose of the data: the template is logged as it stands,
    // the query by its length. The options do not appear in the line.
    logCall(QStringLiteral("openTemplateUrl"), urlTemplate, query, false, true);
    platform::JSValue result;
    guard([&] { result = KesLinkActions::openTemplateUrl(*this, urlTemplate, query, options); });
    return result;
}

platform::JSValue KesMethodsWrapper::pressKey(const QVariant &key, quint32 modifiers,
                                              const QVariantMap &options) const
{
    logCall(QStringLiteral("pressKey"), key, static_cast<double>(modifiers));
    platform::JSValue result;
    guard([&] { result = KesKeyActions::pressKey(event(), key, modifiers, options); });
    return result;
}

platform::JSValue KesMethodsWrapper::pressKeys(const QVariant &sequence, const QVariantMap &options) const
{
    logCall(QStringLiteral("pressKeys"), sequence, options);
    platform::JSValue result;
    guard([&] { result = KesKeyActions::pressKeys(event(), sequence, options); });
    return result;
}

platform::JSValue KesMethodsWrapper::performService(const QVariant &name, const QVariant &input) const
{
    // Only the service name is logged; the input is left out, even its length.
    logCall(QStringLiteral("performService"), name);
    platform::JSValue result;
    guard([&] { result = KesServiceActions::performService(name, input); });
    return result;
}

// The script class

platform::JSNativeClassPtr KesMethodsWrapper::nativeClass()
{
    // Built once, on the first call, and shared by every later caller. C++ makes the
    // initialisation of a local static thread-safe, so no lock is needed here.
    static const platform::JSNativeClassPtr cls = [] {
        auto c = platform::JSNativeClass::create(QStringLiteral("KesMethodsWrapper"));
        using Self = KesMethodsWrapper;
        using platform::JSCall;
        using platform::JSContextPtr;
        using platform::JSValue;

        // Evaluated at each access, so after the event has gone the property reads as undefined.
        // The property getters do not pass the guard and can be read in phases where the acting
        // methods throw.
        c->addProperty<Self>(QStringLiteral("input"), [](Self &self, const JSContextPtr &context) {
            const KesEventPtr event = self.event();
            return valueOrUndefined(event ? event->selection() : nullptr, context);
        });
        c->addProperty<Self>(QStringLiteral("context"), [](Self &self, const JSContextPtr &context) {
            const KesEventPtr event = self.event();
            return valueOrUndefined(event ? event->context() : nullptr, context);
        });
        // Comes from the invocation state and not from the wrapper, so the same script object
        // gives other options in another invocation.
        c->addProperty<Self>(QStringLiteral("options"), [](Self &, const JSContextPtr &context) {
            const KesRuntimeInvocationStatePtr state = currentState();
            return valueOrUndefined(state ? state->options() : nullptr, context);
        });
        c->addProperty<Self>(QStringLiteral("modifierKeys"), [](Self &, const JSContextPtr &context) {
            const KesRuntimeInvocationStatePtr state = currentState();
            // Passes the state's bits on without the mask that bigFourModifiers applies.
            return context->makeNumber(state ? state->modifierKeys() : 0);
        });
        c->addProperty<Self>(QStringLiteral("modifiers"), [](Self &, const JSContextPtr &context) {
            const KesRuntimeInvocationStatePtr state = currentState();
            return context->makeValue(state ? state->modifiers() : QVariantMap());
        });

        c->addMethod<Self>(QStringLiteral("signInRequiredError"), [](Self &, const JSCall &call) {
            const JSValue message = call.argument(0);
            // A message that is not a string counts as none and brings in the default text. The
            // script gets the error back as a value and has to throw it itself.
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

        using TwoArguments = JSValue (Self::*)(const QVariant &, const QVariantMap &) const;
        // Registers a method of the common shape (value, options). The inner lambda lives as long
        // as the class, so it captures only the member pointer, by value; `c` is a local of this
        // initialiser and is used only while registering.
        const auto withOptions = [&c](const char *name, TwoArguments method) {
            c->addMethod<Self>(QString::fromLatin1(name), [method](Self &self, const JSCall &call) {
                return orUndefined(call, (self.*method)(argument(call, 0), optionsArgument(call, 1)));
            });
        };
        withOptions("pasteText", &Self::pasteText);
        // Script name and native name differ for the content calls: a script calls pasteContent,
        // and its debug line says 'pasteItems'. The same holds for copyContent and showContent.
        withOptions("pasteContent", &Self::pasteItems);
        withOptions("copyText", &Self::copyText);
        withOptions("copyContent", &Self::copyItems);
        withOptions("performCommand", &Self::performCommand);
        withOptions("openUrl", &Self::openUrl);
        withOptions("pressKeys", &Self::pressKeys);
        c->addMethod<Self>(QStringLiteral("performPaste"), [](Self &self, const JSCall &call) {
            return orUndefined(call, self.performPaste());
        });

        using Show = void (Self::*)(const QVariant &, const QVariantMap &) const;
        const auto show = [&c](const char *name, Show method) {
            c->addMethod<Self>(QString::fromLatin1(name), [method](Self &self, const JSCall &call) {
                (self.*method)(argument(call, 0), optionsArgument(call, 1));
                // Returned at once, even if the work is still waiting for the main thread; the
                // script gets no sign of its completion.
                return call.undefinedValue();
            });
        };
        show("showText", &Self::showText);
        show("showContent", &Self::showItems);
        using Signal = void (Self::*)() const;
        // For methods without parameters: arguments a script passes are ignored.
        const auto signal = [&c](const char *name, Signal method) {
            c->addMethod<Self>(QString::fromLatin1(name), [method](Self &self, const JSCall &call) {
                (self.*method)();
                return call.undefinedValue();
            });
        };
        signal("showSuccess", &Self::showSuccess);
        signal("showFailure", &Self::showFailure);
        signal("showSettings", &Self::showSettings);
        signal("appear", &Self::appear);

        c->addMethod<Self>(QStringLiteral("openTemplateUrl"), [](Self &self, const JSCall &call) {
            return orUndefined(
                call, self.openTemplateUrl(argument(call, 0), argument(call, 1), optionsArgument(call, 2)));
        });
        c->addMethod<Self>(QStringLiteral("pressKey"), [](Self &self, const JSCall &call) {
            // Modifiers that convert to NaN, as undefined does, end up as 0, meaning no modifier
            // key.
            return orUndefined(
                call, self.pressKey(argument(call, 0), toUint32(call.argument(1)), optionsArgument(call, 2)));
        });
        c->addMethod<Self>(QStringLiteral("performService"), [](Self &self, const JSCall &call) {
            return orUndefined(call, self.performService(argument(call, 0), argument(call, 1)));
        });
        c->addMethod<Self>(QStringLiteral("share"), [](Self &, const JSCall &call) {
            ShareHandler handler;
            {
                // Copied under the lock and called after its release, so the handler may take its
                // time or use the hooks.
                std::lock_guard lock(g_hooksLock);
                handler = shareHandler();
            }
            // Calling an empty std::function would throw std::bad_function_call through the
            // engine; this turns the case into an exception the script can catch.
            if (!handler) {
                KesThrowJSException(QStringLiteral("shareText: sharing is not available on this system"));
                return call.undefinedValue();
            }
            // The arguments go over as script values, without the conversion to variants that the
            // other methods use.
            const JSValue promise = handler(call.argument(0), call.argument(1));
            return promise.isEmpty() ? call.undefinedValue() : promise;
        });
        // Has to happen before the class is returned: the initialiser runs once, and later calls
        // get the finished class.
        KesOutsideScriptMethods::addMethods(*c);
        return platform::JSNativeClassPtr(c);
    }();
    return cls;
}
