/*
 * Runs one function of an extension on the runtime queue and turns its outcome into an execution
 * result. The entry points capture the caller's frame and, where possible, an options snapshot;
 * the three-argument execute then prepares frame, invocation and state and posts runStep. That
 * enters the frame, and callStep makes the call under a watchdog. The outcome reaches succeed,
 * fail or stop, directly or through a promise callback, and each of them ends the function before
 * the invocation is settled or terminated. The remaining methods load extension modules
 * synchronously and classify script errors.
 */
#include "Kes/runtime/KesJSFunctionExecutor.h"

#include "Kes/runtime/KesJSCore.h"
#include "Kes/runtime/KesJSHelper.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/runtime/KesJSWatchdog.h"
#include "Kes/shell/core/KesErrors.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"

#include <atomic>

namespace {

// Compared with "greater than" in argsForEvent: a host that requires 3748 keeps the old argument
// order, and one that requires 3749 gets the new one.
constexpr qint64 kArgumentOrderChangeBuild = 3748;

std::atomic<quint64> &functionCounter()
{
    // Atomic because execute may be entered on different threads. It is incremented before use, so
    // the first call gets identifier 1.
    static auto *counter = new std::atomic<quint64>(0);
    return *counter;
}

// Installed at start-up, before script work; read on the runtime queue.
KesJSFunctionExecutor::OptionsValueBuilder &optionsValueBuilder()
{
    // Starts as an empty function, which callStep takes as the sign to build a plain dictionary
    // instead.
    static auto *builder = new KesJSFunctionExecutor::OptionsValueBuilder;
    return *builder;
}

// Written and read only on the runtime queue.
QString &rootDebugName()
{
    // Null means that no call is in progress; currentRootDebugName relies on the difference
    // between null and empty.
    static auto *name = new QString;
    return *name;
}

// Only these phases have options prepared and receive the event arguments by default.
bool wantsOptions(KesRuntimePhase phase)
{
    return phase == KesRuntimePhase::Population || phase == KesRuntimePhase::Action;
}

// A null snapshot covers nothing, so callers need no null check of their own.
bool snapshotCovers(const KesOptionsSnapshotPtr &snapshot, KesOptionsExposure exposure)
{
    return snapshot && snapshot->coversExposure(exposure);
}

// Everything but an action is limited to the public options.
KesOptionsExposure exposureForPhase(KesRuntimePhase phase)
{
    return phase == KesRuntimePhase::Action ? KesOptionsExposure::All : KesOptionsExposure::Public;
}

// A call refused before any invocation exists still completes as promised: once, later, on the main queue,
// so that a caller never sees its completion run inside its own execute().
void completeLater(KesRuntimeInvocation::Completion completion, const QString &reason)
{
    // A continuation has no completion, so there may be nobody to tell.
    if (!completion)
        return;
    XVDispatchMainAsync([completion = std::move(completion), reason] {
        completion(KesExecutionResult::generalFailureWithReason(reason));
    });
}

// An extension's loaded module, or null: a load the watchdog ended fails with its message.
std::shared_ptr<KesJSRef> loadedObject(const platform::JSValue &value, const KesJSWatchdog::Scope &watch,
                                       KesErrorPtr *error)
{
    // Asked before the value is looked at, so that an ended load reports the watchdog's message
    // and not merely a missing module.
    if (watch.reason() != KesJSWatchdog::Reason::None) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("%@"), watch.message()));
        return nullptr;
    }
    // Exports that are not an object also give null, with the error left as the load set it.
    return value.isObject() ? KesJSRef::refWithValue(value) : nullptr;
}

// What the run step and the promise callbacks of one call share.
struct Running {
    // Passed to both beginFunction and endFunction, so calls with equal debug names can be told
    // apart.
    quint64 identifier = 0;
    KesJSFunctionExecutor::Call call;
    KesRuntimeFramePtr frame;
    KesRuntimeInvocationPtr invocation;
    KesRuntimeInvocationStatePtr state;
    // True for a call made in an existing frame without a completion of its own. It belongs to
    // work already under way, so it neither supplies the root result nor has options prepared.
    bool continuation = false;
    bool optionsWanted = false;
    // Lets runStep go ahead at most once for this call.
    std::atomic<bool> started{false};
};
using RunningPtr = std::shared_ptr<Running>;

void succeed(const RunningPtr &running, const platform::JSValue &value)
{
    KesExecutionResultPtr result = KesExecutionResult::success();
    // A population result stays a script value, so functions and objects inside it remain usable.
    // Other phases convert to native data, and undefined or null leaves the result without a
    // value.
    if (running->call.phase == KesRuntimePhase::Population)
        result->setJsRef(KesJSRef::refWithValue(value));
    else if (!value.isUndefinedOrNull())
        result->setValue(value.toVariant());
    // Only the root call supplies the invocation's result; what a continuation returns goes
    // unused.
    if (!running->continuation)
        running->invocation->recordRootResult(result);
    // The function has to be ended first: as long as it counts as running, the invocation is not
    // idle and would not settle.
    running->invocation->endFunction(running->identifier, running->call.debugName);
    running->invocation->settleIfIdle(QStringLiteral("success for ") + running->call.debugName);
    // Asked once the function running now has ended (it may be the timer callback that settled the value):
    // only a run that still waits then says so; one that completed reports through its completion alone.
    if (!running->continuation && running->call.settled) {
        // Moving the callback out means it can be notified only once. The block captures the
        // invocation and the result instead of the whole running call.
        KesJSQueues::jsQueue()->async(
            [invocation = running->invocation, settled = std::move(running->call.settled), result] {
                if (invocation->isCompleted())
                    return;
                // The pending work is read here, on the runtime queue, when the capture is
                // initialised; the main thread receives only the finished value.
                XVDispatchMainAsync(
                    [settled, result, pending = invocation->pendingWork()] { settled(result, pending); });
            });
    }
}

void fail(const RunningPtr &running, const platform::JSValue &error)
{
    const std::optional<QStringList> frames = KesJSHelper::parseStack(error);
    // A value thrown without a stack (a string, a plain object) logs its text alone.
    if (running->call.host && frames && !frames->isEmpty())
        running->call.host->logFormat(QStringLiteral("%@\n  %@"), error.toString(),
                                      frames->join(QStringLiteral("\n  ")));
    else if (running->call.host)
        running->call.host->logFormat(QStringLiteral("%@"), error.toString());
    // The error is recorded before reportableResult is asked, so that the invocation can take it
    // into account in what it reports.
    KesExecutionResultPtr result = KesJSFunctionExecutor::resultForError(error);
    running->invocation->recordError(result);
    running->invocation->endFunction(running->identifier, running->call.debugName);
    KesJSRuntime::sharedInstance().terminateInvocation(
        running->invocation, running->invocation->reportableResult(),
        QStringLiteral("error for ") + running->call.debugName);
}

// The watchdog ended the script: a stopped run has completed already; one past its limits fails with the
// watchdog's message (no stack: the script never got to throw).
void stop(const RunningPtr &running, const QString &message)
{
    // Same order as in fail: record, end, then terminate. The result carries only the message, as
    // there is no thrown value to attach.
    running->invocation->recordError(KesExecutionResult::generalFailureWithReason(message));
    running->invocation->endFunction(running->identifier, running->call.debugName);
    KesJSRuntime::sharedInstance().terminateInvocation(
        running->invocation, running->invocation->reportableResult(),
        QStringLiteral("watchdog for ") + running->call.debugName);
}

void callStep(const RunningPtr &running, const platform::JSValue &container)
{
    const platform::JSContextPtr context = container.context();
    const KesJSFunctionExecutor::Call &call = running->call;
    // Stays set until the end of this step, so that native code called by the script can learn
    // which root call it serves.
    rootDebugName() = call.debugName;

    // The watchdog ends a call that never returns, stopped or past its limits; the outcome is its reason.
    // Reading the arguments and the function enters script too (getters, proxies), so it is held as well.
    const KesRuntimeInvocationPtr invocation = running->invocation;
    // The predicate holds its own references to the invocation and the token, and either of them
    // can end the script: the invocation by being terminated, the token by being cancelled.
    const KesCancellationTokenPtr stopToken = running->state->stopToken();
    KesJSWatchdog::Scope watch(KesJSWatchdog::limitsForPhase(call.phase), [invocation, stopToken] {
        return invocation->isTerminated() || (stopToken && stopToken->isCancelled());
    });

    // Built once per state. Later calls that share the state find the value there and hand the
    // same options to the script.
    if (running->optionsWanted && !running->state->options()) {
        KesOptionsSnapshotPtr snapshot = running->state->optionsSnapshot();
        const KesOptionsExposure exposure = running->frame->optionsExposure();
        const KesJSFunctionExecutor::OptionsValueBuilder builder = optionsValueBuilder();
        platform::JSValue value;
        if (builder) {
            value = builder(snapshot, exposure, context);
        } else {
            // Without a snapshot the script gets an empty object, not undefined.
            QVariantMap values = snapshot ? snapshot->dictionaryForExposure(exposure, false) : QVariantMap();
            value = context->makeValue(values);
        }
        running->state->setOptions(KesJSRef::refWithValue(value));
    }

    QList<platform::JSValue> arguments;
    // An explicit list takes precedence in every phase. Auth, Harness and continuations never fall
    // back to the event, so without a list they are called with no arguments. Population and
    // Action build theirs from the event, and any other phase passes none.
    if (call.phase == KesRuntimePhase::Auth || call.phase == KesRuntimePhase::Harness ||
        running->continuation || call.arguments) {
        const platform::JSValue list = call.arguments ? call.arguments->value() : platform::JSValue();
        if (list.isArray()) {
            const int length = list.property(QStringLiteral("length")).toInt32();
            // Elements can be getters or belong to a proxy that reports a huge length. The loop
            // therefore checks the watchdog before each read and does not run on after the script
            // was ended.
            for (int index = 0; index < length && !watch.hasEnded(); ++index)
                arguments.append(list.propertyAtIndex(static_cast<unsigned>(index)));
        }
    } else if (wantsOptions(call.phase)) {
        const std::shared_ptr<KesJSRef> options = running->state->options();
        arguments = KesJSFunctionExecutor::argsForEvent(
            call.event, call.host, options ? options->value() : platform::JSValue(), context);
    }

    // Reading the options and arguments may have left an exception behind. Dropping it here makes
    // the check after the call speak of the call alone.
    context->clearException();
    platform::JSValue value;
    bool called = true;
    // A null name means that the container itself is the function; any other name is looked up as
    // a method on it.
    if (call.functionName.isNull()) {
        if (container.isFunction())
            value = container.call(arguments);
        else
            called = false;
    } else {
        value = container.invokeMethod(call.functionName, arguments);
    }

    // The watchdog is asked first, because an ended script can also look like one that threw or
    // returned nothing. Both the termination and the exception are dropped from the context, since
    // other trusted hosts may share it.
    if (watch.reason() != KesJSWatchdog::Reason::None) {
        context->discardTermination();
        context->clearException();
        stop(running, watch.message());
    } else if (context->hasException()) {
        // Taken out before the slot is cleared, and cleared before fail runs, because fail reads
        // properties of the error and so enters script again.
        const platform::JSValue exception = context->exception();
        context->clearException();
        fail(running, exception);
    } else if (!called) {
        // Nothing was thrown in this case, so an error is made up and takes the same route as a
        // thrown one.
        fail(running,
             context->makeError(QStringLiteral("Failed to invoke %1 as function").arg(call.debugName)));
    } else if (value.isPromise()) {
        // The function is not ended here. It stays open until a callback runs, which keeps the
        // invocation from settling, and the callbacks keep the shared record alive meanwhile.
        platform::JSValue onFulfilled = context->makeFunction(
            QStringLiteral("onFulfilled"), [running](const platform::JSCall &callback) -> platform::JSValue {
                succeed(running, callback.argument(0));
                return callback.undefinedValue();
            });
        platform::JSValue onRejected = context->makeFunction(
            QStringLiteral("onRejected"), [running](const platform::JSCall &callback) -> platform::JSValue {
                fail(running, callback.argument(0));
                return callback.undefinedValue();
            });
        // Both handlers go into a single `then` call, so a settled promise runs one or the other.
        // Two chained calls could run both, for example if the first handler threw.
        value.invokeMethod(QStringLiteral("then"), {onFulfilled, onRejected});
        context->clearException();
    } else {
        succeed(running, value);
    }
    rootDebugName() = QString();
}

void runStep(const RunningPtr &running)
{
    // The exchange returns the old value, so a second posting stops here. An invocation terminated
    // while this step waited in the queue never enters the script.
    if (running->started.exchange(true) || running->invocation->isTerminated())
        return;
    // Asked at the last moment, on the runtime queue. A refused call ends without a result or an
    // error, which lets the invocation settle if nothing else is running.
    if (running->call.shouldRun && !running->call.shouldRun()) {
        running->invocation->endFunction(running->identifier, running->call.debugName);
        running->invocation->settleIfIdle(QStringLiteral("dropped ") + running->call.debugName);
        return;
    }
    const platform::JSValue container =
        running->call.container ? running->call.container->value() : platform::JSValue();
    // An empty value covers a missing container, and the second test covers a value without a
    // context to run in.
    if (container.isEmpty() || !container.context()) {
        XVLogError(QStringLiteral("executeFunction: no container for %@"), running->call.debugName);
        running->invocation->recordError(KesExecutionResult::generalFailureWithReason(
            QStringLiteral("Internal error: no function container")));
        running->invocation->endFunction(running->identifier, running->call.debugName);
        KesJSRuntime::sharedInstance().terminateInvocation(
            running->invocation, running->invocation->reportableResult(),
            QStringLiteral("error for ") + running->call.debugName);
        return;
    }
    const platform::JSContextPtr context = container.context();
    KesJSRuntime::sharedInstance().withFrame(running->frame, [&] {
        // Outside a native call withFrame sees no current context, so the container's gets `kestrix` here.
        struct Restore {
            // Holds the previous global while this call runs. The destructor puts it back when the
            // block is left, so another user of a shared context finds its own `kestrix` again.
            platform::JSContextPtr context;
            platform::JSValue saved;
            ~Restore() { context->globalObject().setProperty(QStringLiteral("kestrix"), saved); }
        } restore{context, context->globalObject().property(QStringLiteral("kestrix"))};
        // Must come after the guard is built: otherwise the guard would save the new global and
        // restore that one.
        running->frame->applyMethodsToContext(context);
        callStep(running, container);
    });
    // The promise callbacks keep `running`; without these it would keep the script values alive too. The
    // invocation holds the event for the callbacks the call left behind.
    running->call.container.reset();
    running->call.arguments.reset();
    running->call.event.reset();
}

} // namespace

void KesJSFunctionExecutor::execute(Call call)
{
    // Read before anything is posted, because the current frame is that of the caller and may be
    // gone by the time the queue gets to the work.
    const KesRuntimeFramePtr ambient = KesJSRuntime::sharedInstance().currentFrame();
    // Taken while the call is still whole; the next statement moves it away.
    const KesOptionsSnapshotPtr snapshot =
        optionsSnapshotForPhase(call.phase, call.host, call.frame, static_cast<bool>(call.completion));
    execute(std::move(call), ambient, snapshot);
}

void KesJSFunctionExecutor::executeWithContainerRef(Call call)
{
    KesRuntimeFramePtr ambient = KesJSRuntime::sharedInstance().currentFrame();
    KesOptionsSnapshotPtr snapshot =
        optionsSnapshotForPhase(call.phase, call.host, call.frame, static_cast<bool>(call.completion));
    // Captures of a non-mutable lambda are const. Going through a shared pointer lets the block
    // move the completion, or the whole call, out of it.
    auto pending = std::make_shared<Call>(std::move(call));
    KesJSQueues::jsQueue()->async([pending, ambient = std::move(ambient), snapshot = std::move(snapshot)] {
        // The script value is looked at only here, on the runtime queue. No invocation exists yet,
        // so a missing container is reported straight to the completion.
        const platform::JSValue container =
            pending->container ? pending->container->value() : platform::JSValue();
        if (container.isEmpty() || !container.context()) {
            XVLogError(QStringLiteral("executeFunction: no container for %@"), pending->debugName);
            completeLater(std::move(pending->completion),
                          QStringLiteral("Internal error: no function container"));
            return;
        }
        execute(std::move(*pending), ambient, snapshot);
    });
}

void KesJSFunctionExecutor::execute(Call call, const KesRuntimeFramePtr &ambientFrame,
                                    const KesOptionsSnapshotPtr &snapshot)
{
    KesJSRuntime &runtime = KesJSRuntime::sharedInstance();
    auto running = std::make_shared<Running>();
    running->identifier = ++functionCounter();
    const QString phaseName = KesRuntimePhaseName(call.phase);
    // A frame without a completion continues earlier work, and a completion marks a root call,
    // with or without a frame. Having neither is refused below.
    running->continuation = call.frame && !call.completion;

    // With neither there is nobody to report to, so the call is only logged.
    if (!call.completion && !call.frame) {
        XVLogError(QStringLiteral("Missing completion for phase %@"), phaseName);
        return;
    }
    // Also applies to continuations, whose completion is empty; completeLater accepts that.
    if (!call.host) {
        XVLogError(QStringLiteral("Missing action provider for phase %@"), phaseName);
        completeLater(std::move(call.completion), QStringLiteral("Internal error: no runtime host"));
        return;
    }
    // Auth calls carry no event by nature of this check, and a continuation may go without one;
    // every other root call needs it for its methods or arguments.
    if (!call.event && call.phase != KesRuntimePhase::Auth && !running->continuation) {
        XVLogError(QStringLiteral("Missing event for phase %@"), phaseName);
        completeLater(std::move(call.completion), QStringLiteral("Internal error: no event"));
        return;
    }

    KesRuntimeFramePtr frame = call.frame;
    if (!frame)
        frame = KesRuntimeFrame::frameWithHost(call.host, call.phase, call.debugName,
                                               call.event ? call.event->methods() : nullptr);
    // A frame that already has an invocation keeps it, and this call joins it. Only a new
    // invocation receives the completion, the label and the event.
    KesRuntimeInvocationPtr invocation = frame->invocation();
    const bool newInvocation = !invocation;
    if (newInvocation) {
        invocation = KesRuntimeInvocation::create(call.completion);
        invocation->setLabel(QStringLiteral("%1:%2").arg(phaseName, call.debugName));
        invocation->setEvent(call.event);
        frame->setInvocation(invocation);
    }
    // The frame's own state comes first, then that of the caller's frame if it serves the same
    // host, then a new one. A call made from a running function of the same host thus shares its
    // options and stop token, while a call for another host shares nothing.
    KesRuntimeInvocationStatePtr state = frame->state();
    if (!state) {
        KesRuntimeInvocationStatePtr ambientState = ambientFrame ? ambientFrame->state() : nullptr;
        if (ambientState && ambientFrame->host() == call.host)
            state = ambientState;
        else
            state = KesRuntimeInvocationState::stateWithMethodsEnabled(frame->enablesMethods());
        frame->setState(state);
    }
    if (newInvocation) {
        // A weak pointer, because the state may be shared and live longer than this invocation.
        // The handler then does not keep a finished invocation alive, and a late stop finds
        // nothing to end.
        std::weak_ptr<KesRuntimeInvocation> weak = invocation;
        state->stopToken()->onCancel([weak] {
            if (KesRuntimeInvocationPtr strong = weak.lock())
                KesJSRuntime::sharedInstance().terminateInvocation(strong, KesExecutionResult::stopped(),
                                                                   QStringLiteral("stopped by user"));
        });
    }
    running->optionsWanted = !running->continuation && wantsOptions(call.phase);
    const KesOptionsExposure exposure = frame->optionsExposure();
    // A shared state may already hold a snapshot that covers this exposure. It is kept, so calls
    // sharing the state keep working from the same options.
    if (running->optionsWanted && snapshot && !snapshotCovers(state->optionsSnapshot(), exposure))
        state->setOptionsSnapshot(snapshot);

    // Done before the step is posted, so the invocation does not count as idle while the step
    // waits in the queue. It also has to precede the move below, which takes the debug name away.
    invocation->beginFunction(running->identifier, call.debugName);
    running->call = std::move(call);
    running->frame = frame;
    running->invocation = invocation;
    running->state = state;
    (void)runtime;

    // Reached, for example, when execute was called on the runtime queue, where no snapshot is
    // taken. The work goes to the main thread for the host's options and then back. It does not
    // wait for them: the main thread may itself be waiting in runSyncOnJSQueue, and the two would
    // block each other.
    if (running->optionsWanted && !state->options() && !snapshotCovers(state->optionsSnapshot(), exposure)) {
        XVDispatchMainAsync([running, exposure] {
            running->state->setOptionsSnapshot(
                KesOptionsSnapshot::snapshotFromHost(running->call.host, exposure));
            KesJSQueues::jsQueue()->async([running] { runStep(running); });
        });
        return;
    }
    KesJSQueues::jsQueue()->async([running] { runStep(running); });
}

KesOptionsSnapshotPtr KesJSFunctionExecutor::optionsSnapshotForPhase(KesRuntimePhase phase,
                                                                     const KesRuntimeHostPtr &host,
                                                                     const KesRuntimeFramePtr &frame,
                                                                     bool hasCompletion)
{
    // Null here means "not taken", not "no options": for a call coming from the runtime queue,
    // execute fetches the snapshot later through the main thread.
    if ((frame && !hasCompletion) || !wantsOptions(phase) || !host || KesIsOnJSQueue())
        return nullptr;
    return KesOptionsSnapshot::snapshotFromHost(host, exposureForPhase(phase));
}

QList<platform::JSValue> KesJSFunctionExecutor::argsForEvent(const KesScriptEventPtr &event,
                                                             const KesRuntimeHostPtr &host,
                                                             const platform::JSValue &options,
                                                             const platform::JSContextPtr &context)
{
    // A reference that wraps a native object is turned into a value for this context; any other
    // gives its stored value. Missing references and empty values become undefined, so each
    // argument keeps its position.
    auto valueOf = [&context](const std::shared_ptr<KesJSRef> &ref) {
        platform::JSValue value;
        if (ref)
            value = ref->nativeObject() ? ref->valueInContext(context) : ref->value();
        return value.isEmpty() ? context->undefinedValue() : value;
    };
    const platform::JSValue input = valueOf(event ? event->selection() : nullptr);
    const platform::JSValue eventContext = valueOf(event ? event->context() : nullptr);
    const platform::JSValue optionsValue = options.isEmpty() ? context->undefinedValue() : options;
    // A host requiring 3749 gets input, options, context. One requiring 3748, or no host at all,
    // gets input, context, options.
    if (host && host->requiredSoftwareVersion() > kArgumentOrderChangeBuild)
        return {input, optionsValue, eventContext};
    return {input, eventContext, optionsValue};
}

void KesJSFunctionExecutor::setOptionsValueBuilder(OptionsValueBuilder builder)
{
    // Waits for the queue, so the builder is in place on return and the capture by reference stays
    // valid.
    KesJSQueues::runSyncOnJSQueue([&] { optionsValueBuilder() = std::move(builder); });
}

QString KesJSFunctionExecutor::currentRootDebugName()
{
    const QString &name = rootDebugName();
    if (name.isNull())
        return QString();
    // The separator is five characters long, hence the 5. The last one counts: "a for b for c"
    // gives "c", and a name without a separator is returned whole.
    const qsizetype index = name.lastIndexOf(QStringLiteral(" for "));
    return index < 0 ? name : name.mid(index + 5);
}

std::shared_ptr<KesJSRef> KesJSFunctionExecutor::extensionObjectFromPath(const QString &path,
                                                                         const KesRuntimeHostPtr &host,
                                                                         KesErrorPtr *error)
{
    // The caller is blocked until the load is done, which is why the block may capture its
    // arguments and the error pointer by reference.
    return KesJSQueues::runSyncOnJSQueue([&]() -> std::shared_ptr<KesJSRef> {
        KesRuntimeFramePtr frame = KesRuntimeFrame::frameWithHost(host, KesRuntimePhase::ConfigLoading, path);
        return KesJSRuntime::sharedInstance().withFrame(frame, [&]() -> std::shared_ptr<KesJSRef> {
            // Has to be declared before the load and still be in scope afterwards, because
            // loadedObject asks it why the load ended.
            KesJSWatchdog::Scope watch(KesJSWatchdog::limitsForPhase(KesRuntimePhase::ConfigLoading));
            platform::JSValue value = KesJSCore::requireImpl(path, QString(), host, QString(), QString(),
                                                             QString(), nullptr, true, error);
            return loadedObject(value, watch, error);
        });
    });
}

std::shared_ptr<KesJSRef> KesJSFunctionExecutor::extensionObjectFromScript(const QString &script,
                                                                           const KesRuntimeHostPtr &host,
                                                                           const QString &debugName,
                                                                           KesErrorPtr *error)
{
    return KesJSQueues::runSyncOnJSQueue([&]() -> std::shared_ptr<KesJSRef> {
        // There is no path to name the frame after, so the caller's debug name takes its place.
        KesRuntimeFramePtr frame =
            KesRuntimeFrame::frameWithHost(host, KesRuntimePhase::ConfigLoading, debugName);
        return KesJSRuntime::sharedInstance().withFrame(frame, [&]() -> std::shared_ptr<KesJSRef> {
            KesJSWatchdog::Scope watch(KesJSWatchdog::limitsForPhase(KesRuntimePhase::ConfigLoading));
            // The same load as in extensionObjectFromPath, strict exports included, but with a
            // null path and the script given instead.
            platform::JSValue value = KesJSCore::requireImpl(QString(), script, host, QString(), QString(),
                                                             QString(), nullptr, true, error);
            return loadedObject(value, watch, error);
        });
    });
}

// Gathers hints from a signal property, an HTTP status and the message text, then picks one kind
// of failure. The hints add up: none of them takes back what an earlier one found.
KesExecutionResultPtr KesJSFunctionExecutor::resultForError(const platform::JSValue &error)
{
    enum class Kind { General, Permission };
    Kind kind = Kind::General;
    bool settings = false;
    bool signedOut = false;
    const platform::JSValue signal =
        error.isObject() ? error.property(QStringLiteral("__kestrixSignal")) : platform::JSValue();
    // A signal with any other text is ignored, and the checks below may still classify the error.
    if (signal.isString()) {
        const QString text = signal.toString();
        if (text == QLatin1String("signInRequired")) {
            signedOut = true;
            settings = true;
        } else if (text == QLatin1String("settingsRequired")) {
            settings = true;
        } else if (text == QLatin1String("permissionRequired")) {
            kind = Kind::Permission;
        }
    }
    if (error.isObject()) {
        // Reading a property of a missing response would leave a TypeError in the context's slot.
        const platform::JSValue response = error.property(QStringLiteral("response"));
        const platform::JSValue status =
            response.isObject() ? response.property(QStringLiteral("status")) : platform::JSValue();
        // The status must be a number: 401 counts, the string "401" does not.
        if (status.isNumber() && (status.toDouble() == 401 || status.toDouble() == 403)) {
            signedOut = true;
            settings = true;
        }
        const platform::JSValue message = error.property(QStringLiteral("message"));
        if (message.isString()) {
            // Compared without regard to case. "Not signed in" must be the whole message, while
            // "settings error" need only begin it, so "Settings error: no key" matches.
            const QString lower = message.toString().toLower();
            if (lower == QLatin1String("not signed in")) {
                signedOut = true;
                settings = true;
            } else if (lower.startsWith(QLatin1String("settings error"))) {
                settings = true;
            }
        }
    }
    const std::optional<QStringList> frames = KesJSHelper::parseStack(error);
    const QString firstFrame = frames && !frames->isEmpty() ? frames->first() : QStringLiteral("?");
    // An error reading "Error: boom" without any frames gives "Error: boom (?)".
    const QString reason = QStringLiteral("%1 (%2)").arg(error.toString(), firstFrame);

    KesExecutionResultPtr result;
    // Permission wins over settings. A permission signal on an error with status 401 gives a
    // permission failure, which is still marked as not signed in below.
    if (kind == Kind::Permission) {
        result = KesExecutionResult::permissionFailureWithReason(reason);
        const platform::JSValue pane = error.property(QStringLiteral("__kestrixPermissionPane"));
        // The pane is optional; without a number there, the result keeps its default.
        if (pane.isNumber())
            result->setPermissionPane(pane.toInt64());
    } else if (settings) {
        result = KesExecutionResult::settingsFailureWithReason(reason);
    } else {
        result = KesExecutionResult::generalFailureWithReason(reason);
    }
    result->setNotSignedIn(signedOut);
    // Keeps the thrown value itself available with the result, whichever kind was chosen.
    result->setJsRef(KesJSRef::refWithValue(error));
    return result;
}
