/*
 * Runs a module's `auth` function for one item and turns its result into a stored secret. The run
 * starts on the runtime queue, where `auth` may call `flow`; that checks its arguments, parks a
 * promise in m_waiting, begins an external wait on the run and opens the page. A callback, cancel
 * or failure later takes the parked promise and settles it, which ends the wait and lets `auth` go
 * on. When the run completes, its value goes through storeResult into the options store. m_mutex
 * guards the parked promise, the expected names and the sent parameters, which both queues touch.
 */
#include "Kes/extensions/KesExtensionSignIn.h"

#include "Kes/capture/KesBrowserHelper.h"
#include "Kes/extensions/KesAuthSecret.h"
#include "Kes/extensions/KesExtensionProviderOption.h"
#include "Kes/extensions/KesOptionsStore.h"
#include "Kes/extensions/KesResolvedActionItem.h"
#include "Kes/runtime/KesJSBuiltinFunctions.h"
#include "Kes/runtime/KesJSFunctionExecutor.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/runtime/KesRuntimeInvocation.h"
#include "Kes/shell/core/KesErrors.h"
#include "Platform/foundation/VariantKinds.h"
#include "Platform/javascript/JSCall.h"
#include "Platform/javascript/JSContext.h"
#include "XVKit/XVExtensions.h"
#include "XVKit/XVLog.h"

#include <QDateTime>

#include <openssl/rand.h>

#include <optional>
#include <utility>

namespace {

const QString kUsernameOption = QStringLiteral("username");
const QString kCancelled = QStringLiteral("Cancelled");
const QString kStateParameter = QStringLiteral("state");
// Becomes 32 characters of text, two hexadecimal digits for each byte.
constexpr int kStateBytes = 16;

// A state no page can guess: secure random bytes as hexadecimal text.
std::optional<QString> randomState()
{
    unsigned char bytes[kStateBytes];
    // RAND_bytes returns 1 only on success. On any other value the buffer must not be used, so no
    // state comes back and `flow` throws.
    if (RAND_bytes(bytes, kStateBytes) != 1)
        return std::nullopt;
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), kStateBytes).toHex());
}

// Does not convert: a number such as 42 gives the empty text, not "42".
QString stringOrEmpty(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QStringLiteral("");
}

} // namespace

// The constructor is private, so make_shared cannot reach it. The object must be owned by a
// shared_ptr, since its callbacks rely on weak_from_this.
std::shared_ptr<KesExtensionSignIn> KesExtensionSignIn::create(std::shared_ptr<KesJSRef> moduleRef,
                                                               bool hasAuthMethod)
{
    return std::shared_ptr<KesExtensionSignIn>(new KesExtensionSignIn(std::move(moduleRef), hasAuthMethod));
}

KesExtensionSignIn::KesExtensionSignIn(std::shared_ptr<KesJSRef> moduleRef, bool hasAuthMethod)
    : m_moduleRef(std::move(moduleRef)), m_hasAuthMethod(hasAuthMethod)
{}

// The completion is called at once with callbackFollows when the run has been queued, and again
// with the outcome by storeResult when the run has ended. Callers must expect both calls.
void KesExtensionSignIn::doAuthForResolvedActionItem(const std::shared_ptr<KesResolvedActionItem> &item,
                                                     const QUrl &callbackUrl,
                                                     KesAuthExecutor::Completion completion)
{
    // Nothing is queued here, so this is the only report the caller gets.
    if (!m_hasAuthMethod || !m_moduleRef || !item) {
        if (completion)
            completion(KesExecutionResult::unknown());
        return;
    }
    // A user name is read only when the provider declares that option; otherwise the key is still
    // there, with empty text.
    const bool hasUsername = item->provider() && item->provider()->optionForIdentifier(kUsernameOption);
    // All five keys are set whatever the item holds, so the script can read them without testing.
    // The password is copied here because storeResult clears it on the item. The redirect is
    // percent-encoded in full.
    const QVariantMap info{
        {QStringLiteral("name"), stringOrEmpty(item->localizedName())},
        {QStringLiteral("identifier"), stringOrEmpty(item->identifier())},
        {QStringLiteral("redirect"), callbackUrl.toString(QUrl::FullyEncoded)},
        {QStringLiteral("username"),
         hasUsername ? stringOrEmpty(item->currentValueForOptionIdentifier(kUsernameOption)) : QString("")},
        {QStringLiteral("password"), stringOrEmpty(item->ephemeralAuthPassword())},
    };

    KesJSFunctionExecutor::Call call;
    call.functionName = QStringLiteral("auth");
    call.container = m_moduleRef;
    call.phase = KesRuntimePhase::Auth;
    call.debugName = QStringLiteral("auth");
    call.host = item;
    // Holds the item strongly but this object weakly. storeResult is static, so the secret is
    // still stored when this object has gone before the run ends.
    call.completion = [weakSelf = weak_from_this(), item, completion](const KesExecutionResultPtr &result) {
        if (const auto self = weakSelf.lock())
            self->forgetEndedRun();
        storeResult(item, result, completion);
    };
    // The arguments are script values of the module's own context, so they are made on the runtime queue.
    KesJSQueues::jsQueue()->async(
        [weakSelf = weak_from_this(), module = m_moduleRef, info, call = std::move(call)]() mutable {
            const platform::JSValue container = module->value();
            const platform::JSContextPtr context = container.context();
            // Without a context no arguments can be made. The call is still handed to the executor
            // instead of being dropped, because its completion is the way to storeResult.
            if (container.isEmpty() || !context) {
                KesJSFunctionExecutor::executeWithContainerRef(std::move(call));
                return;
            }
            // The script may hold on to this function, so it refers to the object weakly; once the
            // object has gone, `flow` returns undefined.
            const platform::JSValue flow =
                context->makeFunction(QStringLiteral("flow"), [weakSelf](const platform::JSCall &flowCall) {
                    if (const auto self = weakSelf.lock())
                        return self->flow(flowCall);
                    return flowCall.undefinedValue();
                });
            // The array order is the parameter order: `info` first, then `flow`.
            call.arguments = KesJSRef::refWithValue(context->makeArray({context->makeValue(info), flow}));
            KesJSFunctionExecutor::execute(std::move(call));
        });
    if (completion)
        completion(KesExecutionResult::callbackFollows());
}

// Each failed check throws into the script and returns before m_waiting changes, a wait begins or
// a page opens. An earlier promise therefore stays valid when a later call has bad arguments.
platform::JSValue KesExtensionSignIn::flow(const platform::JSCall &call)
{
    const platform::JSValue urlArgument = call.argument(0);
    if (!urlArgument.isString()) {
        KesThrowJSException(QStringLiteral("flow: Expected URL string argument"));
        return call.undefinedValue();
    }
    const platform::JSValue paramsArgument = call.argument(1);
    // A script array is an object too, so it is ruled out by name. Anything but a plain object
    // counts as no parameters, and the query then gains only the state.
    const QVariantMap params = paramsArgument.isObject() && !paramsArgument.isArray()
                                   ? paramsArgument.toVariantMap()
                                   : QVariantMap();
    QStringList expected;
    if (const platform::JSValue expectArgument = call.argument(2); expectArgument.isArray()) {
        // Entries that are not strings are skipped: ["code", 5] leaves just "code".
        for (const QVariant &name : expectArgument.toVariantList()) {
            if (name.typeId() == QMetaType::QString)
                expected.append(name.toString());
        }
    }
    QVariantMap sent;
    // Only text values are sent: {scope: "read", n: 3} keeps scope alone. A state given as a
    // number is dropped here too, so it is replaced by a random one below.
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        if (it.value().typeId() == QMetaType::QString)
            sent.insert(it.key(), it.value());
    }
    // A flow without a state of its own gets the program's: the callback must bring it back, so a page
    // that knows only the redirect URL cannot complete the sign-in.
    if (!sent.contains(kStateParameter)) {
        const std::optional<QString> state = randomState();
        // Stops the sign-in when there is no randomness, instead of going on without a state.
        if (!state) {
            KesThrowJSException(QStringLiteral("flow: Could not make a sign-in state"));
            return call.undefinedValue();
        }
        sent.insert(kStateParameter, *state);
    }
    {
        std::lock_guard lock(m_mutex);
        m_expectedValues = expected;
    }

    // StrictMode refuses a malformed URL, where Qt's default mode would try to correct it.
    const QUrl base(urlArgument.toString(), QUrl::StrictMode);
    const std::optional<QUrl> url =
        base.isValid() ? XVExtensions::URLByAppendingQueryParameters(base, sent) : std::nullopt;
    if (!url || !url->isValid()) {
        KesThrowJSException(QStringLiteral("flow: Bad url or params"));
        return call.undefinedValue();
    }
    // A sign-in page is a web page: anything else (a file, another program's scheme) is not opened.
    if (!XVExtensions::isWebURL(*url) || url->host().isEmpty()) {
        KesThrowJSException(QStringLiteral("flow: Expected an http or https URL"));
        return call.undefinedValue();
    }

    // The frame ties the promise to the run that called `flow`, and its invocation is what the
    // external wait holds open. A call made outside a run has neither and is refused.
    const KesRuntimeFramePtr frame = KesJSRuntime::sharedInstance().currentFrame();
    const KesRuntimeInvocationPtr invocation = frame ? frame->invocation() : nullptr;
    if (!invocation) {
        KesThrowJSException(QStringLiteral("flow: No sign-in in progress"));
        return call.undefinedValue();
    }
    const platform::JSDeferredPromise deferred = call.context()->makeDeferredPromise();
    // Stays without a frame when nothing was waiting, which turns the settle call below into a
    // no-op.
    Waiting earlier;
    {
        std::lock_guard lock(m_mutex);
        // The two functions and their frame are replaced in one locked step, so they stay together
        // as one set. The earlier set is kept to be rejected after the lock is released.
        earlier = std::exchange(m_waiting, Waiting{KesJSRef::refWithValue(deferred.resolve),
                                                   KesJSRef::refWithValue(deferred.reject), frame});
        // Holds the state as well, including a generated one, so a reader of authSentParameters
        // can see what the callback has to bring back.
        m_sentParameters = sent;
    }
    // Pairs with endExternalWait in settle: one wait begun for each parked promise, one ended when
    // it is settled.
    invocation->beginExternalWait(kCallbackWaitName);
    // The promise of an earlier call is rejected, never dropped: its wait would keep the run open for ever.
    // The new wait is begun first, so the run cannot settle in between.
    settle(earlier.reject, earlier.frame, kCancelled, {}, QStringLiteral("auth reject callback"));
    // Opened only once the promise waits, so that even the quickest callback finds it.
    KesBrowserHelper::openUrl(*url, QString(), 0, false, true, [](const QString &error) {
        if (!error.isEmpty())
            XVLogError(QStringLiteral("Could not open the sign-in page: %@"), error);
    });
    return deferred.promise;
}

void KesExtensionSignIn::completeAuthWithCallbackDict(const QVariantMap &callback)
{
    std::shared_ptr<KesJSRef> resolve;
    {
        std::lock_guard lock(m_mutex);
        resolve = m_waiting.resolve;
    }
    // The null message tells settle to pass the arguments instead of an Error. The whole map is
    // one argument, so awaiting `flow` yields it as a single object.
    finishAuthWaitByScheduling(resolve, QString(), {callback}, QStringLiteral("auth resolve callback"));
}

void KesExtensionSignIn::cancelAuth()
{
    std::shared_ptr<KesJSRef> reject;
    {
        std::lock_guard lock(m_mutex);
        reject = m_waiting.reject;
    }
    finishAuthWaitByScheduling(reject, kCancelled, {}, QStringLiteral("auth reject callback"));
}

// The message must not be a null string: settle takes null as "no error" and would call reject
// with no arguments.
void KesExtensionSignIn::failAuthWithMessage(const QString &message)
{
    std::shared_ptr<KesJSRef> reject;
    {
        std::lock_guard lock(m_mutex);
        reject = m_waiting.reject;
    }
    finishAuthWaitByScheduling(reject, message, {}, QStringLiteral("auth reject callback"));
}

void KesExtensionSignIn::finishAuthWaitByScheduling(const std::shared_ptr<KesJSRef> &function,
                                                    const QString &errorMessage,
                                                    const QVariantList &arguments, const QString &debugName)
{
    // Taking also clears, so a second callback, or a cancel after a callback, finds no frame and
    // changes nothing.
    const Waiting waiting = takeWaiting();
    settle(function, waiting.frame, errorMessage, arguments, debugName);
}

KesExtensionSignIn::Waiting KesExtensionSignIn::takeWaiting()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_waiting, Waiting{});
}

void KesExtensionSignIn::settle(std::shared_ptr<KesJSRef> function, const KesRuntimeFramePtr &frame,
                                const QString &errorMessage, const QVariantList &arguments,
                                const QString &debugName)
{
    // A missing frame means that nothing was waiting, so there is no wait to end either.
    if (!frame)
        return;
    // Script values are touched only on the runtime queue, while the callers may be on the main
    // thread.
    KesJSQueues::jsQueue()->async(
        [function = std::move(function), frame, errorMessage, arguments, debugName] {
            const platform::JSValue value = function ? function->value() : platform::JSValue();
            // Without a usable function the callback is skipped, but the wait is still ended
            // below; otherwise the run would stay open.
            if (value.isFunction()) {
                const platform::JSContextPtr context = value.context();
                // The callback takes its arguments as an array: a cancel gives
                // [Error("Cancelled")], a callback gives [{code: "abc"}].
                const platform::JSValue list = errorMessage.isNull()
                                                   ? context->makeValue(QVariant(arguments))
                                                   : context->makeArray({context->makeError(errorMessage)});
                KesJSRuntime::sharedInstance().scheduleCallback(function, KesJSRef::refWithValue(list),
                                                                debugName, frame);
            }
            // Ended after the callback is scheduled, so the run cannot settle in between.
            if (const KesRuntimeInvocationPtr invocation = frame->invocation())
                invocation->endExternalWait(kCallbackWaitName);
        });
}

// Clears only a promise whose own run is gone or completed. A promise parked by a run still in
// progress survives the completion of another one. Nothing is settled, as there is no run left to
// continue.
void KesExtensionSignIn::forgetEndedRun()
{
    std::lock_guard lock(m_mutex);
    const KesRuntimeInvocationPtr invocation = m_waiting.frame ? m_waiting.frame->invocation() : nullptr;
    if (m_waiting.frame && (!invocation || invocation->isCompleted()))
        m_waiting = Waiting{};
}

// Reads the run's value, clears the typed password, then stores. Each failure reports once and
// returns; past those checks the report comes from the store's callback.
void KesExtensionSignIn::storeResult(const std::shared_ptr<KesResolvedActionItem> &item,
                                     const KesExecutionResultPtr &result,
                                     const KesAuthExecutor::Completion &completion)
{
    // Copied into the store's callback, so it outlives this function, and it accepts an empty
    // completion.
    const auto finish = [completion](const KesExecutionResultPtr &outcome) {
        if (completion)
            completion(outcome);
    };
    const bool ran = result && result->status() == KesExecutionStatusSuccess;
    QString secret;
    QString label;
    std::optional<double> expiresIn;
    if (ran) {
        const QVariant value = result->value();
        // `auth` may return an object or just the secret: {secret: "s", label: "work", expiresIn:
        // 3600} fills all three values, while "s" leaves the label empty and the lifetime unset.
        if (value.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = value.toMap();
            secret = stringOrEmpty(map.value(QStringLiteral("secret")));
            label = stringOrEmpty(map.value(QStringLiteral("label")));
            const QVariant lifetime = map.value(QStringLiteral("expiresIn"));
            // A boolean is ruled out first so that `true` is not read as a lifetime of 1. Other
            // values that are not numbers leave the lifetime unset.
            if (lifetime.typeId() != QMetaType::Bool && platform::isNumberTypeId(lifetime.typeId()))
                expiresIn = lifetime.toDouble();
        } else if (value.typeId() == QMetaType::QString) {
            secret = value.toString();
        }
    }
    // The typed password lives only for the one sign-in, whatever its outcome.
    item->setEphemeralAuthPassword(QString());
    if (!ran) {
        finish(KesExecutionResult::generalFailureWithReason(QStringLiteral("auth: fail")));
        return;
    }
    // Reached when the run succeeded but returned no usable text; the reason differs from that of
    // a failed run.
    if (secret.isEmpty()) {
        finish(KesExecutionResult::generalFailureWithReason(QStringLiteral("auth: fail or no secret")));
        return;
    }
    const KesActionProviderPtr &provider = item->provider();
    const KesExtensionOptionPtr option = KesExtensionProviderOption::extensionOptionOf(
        provider ? provider->optionForIdentifier(KesResolvedActionItem::kAuthSecretOptionIdentifier)
                 : nullptr);
    // The secret has a place only when the provider declares the internal option and the item has
    // a store.
    if (!option || !item->optionsStore()) {
        finish(KesExecutionResult::generalFailureWithReason(QStringLiteral("auth: no authsecret option")));
        return;
    }
    const KesAuthSecret stored(secret, label, QDateTime::currentDateTimeUtc(), expiresIn);
    item->optionsStore()->setCurrentValue(
        stored.storedValue(), *option, item->layoutItemIdentifier(),
        [finish](bool success, KesErrorPtr error) {
            // The sign-in counts as done only when the store confirms the save.
            if (!success)
                XVLogError(QStringLiteral("Could not store a sign-in: %@"), KesErrorChainDescription(error));
            finish(success ? KesExecutionResult::success()
                           : KesExecutionResult::generalFailureWithReason(
                                 QStringLiteral("auth: failed to save authsecret")));
        });
}

// Returns a copy made under the lock, since `flow` may replace the list at any moment.
QStringList KesExtensionSignIn::authExpectedValues() const
{
    std::lock_guard lock(m_mutex);
    return m_expectedValues;
}

// Still readable after the promise is settled, because taking it clears m_waiting alone. The next
// `flow` that passes its checks replaces the values.
QVariantMap KesExtensionSignIn::authSentParameters() const
{
    std::lock_guard lock(m_mutex);
    return m_sentParameters;
}

bool KesExtensionSignIn::isAwaitingCallback() const
{
    std::lock_guard lock(m_mutex);
    // The resolve function stands for the whole set, which is filled and cleared together.
    return static_cast<bool>(m_waiting.resolve);
}
