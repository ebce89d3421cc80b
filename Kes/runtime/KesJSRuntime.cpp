/*
 * Keeps a per-thread stack of frames and turns script timers and callbacks into executor calls
 * that run as continuations of those frames. A timer global checks the current frame, records a
 * Timer in the table under m_timersMutex and hops to the main thread, where arm starts the Qt
 * timer; each tick passes through fire and scheduleCallback to KesJSFunctionExecutor. A record
 * leaves the table by firing once, by being cleared or by the end of its run, and its cancelled
 * flag is set in the same locked step. Script contexts get their globals from extendContext, whose
 * order of installation matters.
 */
#include "Kes/runtime/KesJSRuntime.h"

#include "Kes/runtime/KesExtensionUtils.h"
#include "Kes/runtime/KesJSFunctionExecutor.h"
#include "Kes/runtime/KesJSHelper.h"
#include "Kes/runtime/KesJSModuleLoader.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/runtime/KesJSStackTrace.h"
#include "Kes/runtime/KesRichString.h"
#include "Kes/runtime/KesRuntimeCurrent.h"
#include "Kes/runtime/KesShellTag.h"
#include "Kes/runtime/KesTextDecoder.h"
#include "Kes/runtime/KesTextEncoder.h"
#include "Kes/runtime/KesXHR.h"
#include "Platform/bundle/Bundle.h"
#include "XVKit/XVBlockTimer.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"

#include <QFile>
#include <QUrl>

#include <QHash>

#include <atomic>
#include <climits>
#include <cmath>

namespace {
const QString kAsyncUnavailable = QStringLiteral("Async functions are not available at this time");

// The system this port behaves as (the other system's 26.0.0): older ones would need the compat shim.
constexpr int kSystemMajorVersion = 26;
// Equal to kSystemMajorVersion, so the test in extendContext (26 < 26) is false at compile time
// and the compat script is not evaluated.
constexpr int kCompatShimsBeforeMajorVersion = 26;

// Held only to store or copy the installer, not while the installer runs.
std::mutex g_installersMutex;
KesJSRuntime::GlobalInstaller g_pasteboardInstaller;

// Shim scripts are read once per file: every context evaluates the same text.
struct ShimText {
    // Tells which fields count: text and url when true, failure when false.
    bool ok = false;
    QString text;
    QString url;
    QString failure;
};

// Reports a failure inside the result, so that evaluateShimsResource can cache a failed read like
// a good one.
ShimText readShim(const QString &path)
{
    ShimText shim;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        shim.failure = file.errorString();
        return shim;
    }
    const std::optional<QByteArray> bytes = KesJSHelper::decompress(file.readAll());
    if (!bytes) {
        shim.failure = QStringLiteral("not an LZFSE stream");
        return shim;
    }
    shim.ok = true;
    shim.text = QString::fromUtf8(*bytes);
    shim.url = QUrl::fromLocalFile(path).toString();
    return shim;
}
} // namespace

// Shared by the table and the blocks queued to the main thread. Every field but cancelled and
// qtTimer is written before the record enters the table and only read afterwards, so those fields
// are read without the lock.
struct KesJSRuntime::Timer {
    quint32 identifier = 0;
    KesRuntimeInvocationPtr invocation;
    KesRuntimeFramePtr frame;
    QString debugName;
    std::shared_ptr<KesJSRef> callback;
    std::shared_ptr<KesJSRef> arguments;
    // The delay after clamping in setTimeoutImpl, not the number the script passed; arm converts
    // it to seconds.
    double delayMs = 0;
    bool repeats = false;
    /// Set when the record leaves the table; an arm queued before that finds it and starts nothing.
    std::atomic<bool> cancelled{false};
    /// Main thread only.
    std::shared_ptr<XVBlockTimer> qtTimer;
};

KesJSRuntime &KesJSRuntime::sharedInstance()
{
    // Never deleted, so main-thread blocks that captured this stay valid while the process exits.
    static auto *runtime = new KesJSRuntime;
    return *runtime;
}

KesJSRuntime::KesJSRuntime()
{
    // Neither hook may be called before this constructor returns: the second one asks for
    // sharedInstance(), which would re-enter the initialisation of its static.
    KesJSQueues::setWaitingCountProvider([] { return KesRuntimeInvocation::allFunctionWaitingCount(); });
    KesJSModuleLoader::setFrameMethodsProvider(
        [](const platform::JSContextPtr &context) -> platform::JSValue {
            KesRuntimeFramePtr frame = sharedInstance().currentFrame();
            // Frames are kept per thread: a script's frame is still innermost while its thread runs a
            // synchronous block of the internal queue, whose own modules never see `kestrix`.
            if (!frame || !KesIsOnJSQueue())
                return {};
            // Two different answers follow: the empty value above means there is no frame to ask,
            // while undefined means there is a frame but it has no methods object for this
            // context.
            std::shared_ptr<KesJSRef> methods = frame->methods();
            platform::JSValue value = methods ? methods->valueInContext(context) : platform::JSValue();
            if (value.isEmpty())
                return context->undefinedValue();
            return value;
        });
}

std::vector<KesRuntimeFramePtr> &KesJSRuntime::frameStack()
{
    // Being per thread, the stack needs no lock, but a frame is invisible to other threads. Work
    // that hops threads must carry its frame along, as Timer::frame does.
    thread_local std::vector<KesRuntimeFramePtr> stack;
    return stack;
}

KesJSRuntime::FrameScope::FrameScope(const KesRuntimeFramePtr &frame)
{
    // A null frame is pushed too, because the destructor pops unconditionally; inside such a scope
    // the outer frame is hidden and currentFrame() is null.
    frameStack().push_back(frame);
    m_context = platform::JSContext::current();
    if (m_context && frame) {
        // Read before the frame's methods replace the global, so that nested scopes put back the
        // outer frame's object as they unwind.
        m_savedMethods = m_context->globalObject().property(QStringLiteral("kestrix"));
        frame->applyMethodsToContext(m_context);
    }
}

KesJSRuntime::FrameScope::~FrameScope()
{
    // The saved value is empty when there was no context or no frame; the constructor then left
    // the global alone and there is nothing to restore.
    if (m_context && !m_savedMethods.isEmpty())
        m_context->globalObject().setProperty(QStringLiteral("kestrix"), m_savedMethods);
    frameStack().pop_back();
}

// Null with an empty stack and also inside a scope opened with a null frame. The accessors below
// all start here and answer null, None or false in that case.
KesRuntimeFramePtr KesJSRuntime::currentFrame() const
{
    const std::vector<KesRuntimeFramePtr> &stack = frameStack();
    return stack.empty() ? nullptr : stack.back();
}

KesRuntimeHostPtr KesJSRuntime::currentRuntimeHost() const
{
    KesRuntimeFramePtr frame = currentFrame();
    return frame ? frame->host() : nullptr;
}

KesRuntimeInvocationStatePtr KesJSRuntime::currentState() const
{
    KesRuntimeFramePtr frame = currentFrame();
    return frame ? frame->state() : nullptr;
}

KesRuntimePhase KesJSRuntime::currentRuntimePhase() const
{
    KesRuntimeFramePtr frame = currentFrame();
    return frame ? frame->phase() : KesRuntimePhase::None;
}

bool KesJSRuntime::allowsAsyncGlobals() const
{
    KesRuntimeFramePtr frame = currentFrame();
    return frame && frame->allowsAsyncGlobals();
}

bool KesJSRuntime::allowsNetworkRequests() const
{
    KesRuntimeFramePtr frame = currentFrame();
    return frame && frame->allowsNetworkRequests();
}

bool KesJSRuntime::scheduleCallback(const std::shared_ptr<KesJSRef> &function,
                                    const std::shared_ptr<KesJSRef> &arguments, const QString &debugName,
                                    const KesRuntimeFramePtr &frame, std::function<bool()> shouldRun)
{
    if (!function)
        return false;
    // The frame must not be null here. The overload below and setTimeoutImpl check it first, and a
    // timer without a frame never enters the table. Host, phase and invocation are all taken from
    // the continuation, not from the frame passed in.
    KesRuntimeFramePtr continuation = frame->continuationFrameWithDebugName(debugName);
    if (!continuation->host()) {
        KesJSThrowError(true, QStringLiteral("Internal error: No current runtime host"));
        return false;
    }
    KesRuntimeInvocationPtr invocation = continuation->invocation();
    // A continuation without any invocation is let through; only a terminated one drops the call.
    if (invocation && invocation->isTerminated())
        return false;
    KesJSFunctionExecutor::Call call;
    call.container = function;
    call.phase = continuation->phase();
    call.arguments = arguments;
    call.debugName = debugName;
    call.host = continuation->host();
    call.frame = continuation;
    call.shouldRun = std::move(shouldRun);
    KesJSFunctionExecutor::execute(std::move(call));
    // True means the call was handed to the executor, not that the function ran: shouldRun can
    // still drop it later.
    return true;
}

bool KesJSRuntime::scheduleCallback(const std::shared_ptr<KesJSRef> &function,
                                    const std::shared_ptr<KesJSRef> &arguments, const QString &debugName)
{
    KesRuntimeFramePtr frame = currentFrame();
    if (!frame) {
        KesJSThrowError(true, QStringLiteral("Internal error: No current runtime frame"));
        return false;
    }
    return scheduleCallback(function, arguments, debugName, frame);
}

void KesJSRuntime::terminateInvocation(const KesRuntimeInvocationPtr &invocation,
                                       const KesExecutionResultPtr &result, const QString &debugStr)
{
    if (!invocation || invocation->isTerminated())
        return;
    // Comes before the timers are gathered, so that later calls which test isTerminated() add
    // nothing new for this run.
    invocation->terminate(result, debugStr);
    // Also after a plain settle: the run's leftover timers die with it.
    XVDispatchMainAsync([this, invocation] {
        // Records are taken out under the lock and stopped after it is released. Since erase
        // returns the following position, the loop advances by itself only past a record it keeps.
        QList<TimerPtr> removed;
        {
            std::lock_guard lock(m_timersMutex);
            for (auto it = m_timers.begin(); it != m_timers.end();) {
                if (it.value()->invocation == invocation) {
                    it.value()->cancelled = true;
                    removed.append(it.value());
                    it = m_timers.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (const TimerPtr &timer : removed)
            stop(timer);
    });
    // Copied so that the observers run without the lock: one that calls async() or timerCount()
    // would otherwise deadlock on this non-recursive mutex.
    std::vector<std::function<void(const KesRuntimeInvocationPtr &)>> observers;
    {
        std::lock_guard lock(m_timersMutex);
        observers = m_terminationObservers;
    }
    for (const auto &observer : observers)
        observer(invocation);
}

bool KesJSRuntime::async() const
{
    // The providers are copied for the same reason as the observers above: they are foreign code
    // and must be called with the lock released.
    std::vector<std::function<bool()>> providers;
    {
        std::lock_guard lock(m_timersMutex);
        if (!m_timers.isEmpty())
            return true;
        providers = m_asyncWorkProviders;
    }
    if (KesRuntimeInvocation::allFunctionWaitingCount() != 0)
        return true;
    for (const std::function<bool()> &provider : providers) {
        if (provider && provider())
            return true;
    }
    return false;
}

void KesJSRuntime::addAsyncWorkProvider(std::function<bool()> provider)
{
    std::lock_guard lock(m_timersMutex);
    m_asyncWorkProviders.push_back(std::move(provider));
}

void KesJSRuntime::addTerminationObserver(std::function<void(const KesRuntimeInvocationPtr &)> observer)
{
    std::lock_guard lock(m_timersMutex);
    m_terminationObservers.push_back(std::move(observer));
}

// The caller must hold m_timersMutex until it has inserted its record, or another thread could
// draw the same number. For example, after 4294967295 the counter wraps to 0, which is skipped; if
// timer 1 is still in the table it is skipped as well, and 2 is returned.
quint32 KesJSRuntime::nextIdentifierLocked()
{
    // After a wrap, identifiers still in use are skipped so one timer never answers for another; 0 is
    // never handed out.
    do {
        ++m_lastIdentifier;
    } while (m_lastIdentifier == 0 || m_timers.contains(m_lastIdentifier));
    return m_lastIdentifier;
}

platform::JSValue KesJSRuntime::setTimeoutImpl(const platform::JSCall &call, bool repeats)
{
    const platform::JSContextPtr &context = call.context();
    const platform::JSValue callback = call.argument(0);
    if (!callback.isObject()) {
        KesJSThrowError(true, QStringLiteral("setTimeout: requires function argument"));
        return {};
    }
    double delay = 0;
    QList<platform::JSValue> extra;
    // A missing delay counts as 0, but an explicit undefined is an argument that is not a number
    // and is refused. Whatever follows the delay is for the callback: setTimeout(f, 100, "a", "b")
    // calls f with "a" and "b".
    if (call.argumentCount() >= 2) {
        const platform::JSValue delayValue = call.argument(1);
        if (!delayValue.isNumber()) {
            KesJSThrowError(true, QStringLiteral("setTimeout: delay must be specified as a number"));
            return {};
        }
        delay = delayValue.toDouble();
        for (std::size_t index = 2; index < call.argumentCount(); ++index)
            extra.append(call.argument(index));
    }
    // Negative and not-a-number delays run as soon as possible, as browsers do.
    if (std::isnan(delay) || delay < 0)
        delay = 0;
    // setInterval(f, 0) becomes a 4 ms interval, so a repeating timer never reaches the zero-delay
    // path below.
    if (repeats)
        delay = std::max(delay, static_cast<double>(kMinimumIntervalMs.count()));
    // An upper bound of 2147483647 ms, a little under 25 days; an infinite delay ends up here too.
    delay = std::min(delay, static_cast<double>(INT_MAX));

    KesRuntimeFramePtr frame = currentFrame();
    const std::shared_ptr<KesJSRef> callbackRef = KesJSRef::refWithValue(callback);
    // The extra arguments are packed into one script array, so that a single ref can carry them to
    // other threads.
    const std::shared_ptr<KesJSRef> argumentsRef = KesJSRef::refWithValue(context->makeArray(extra));
    const QString rootName = KesJSFunctionExecutor::currentRootDebugName();

    quint32 identifier = 0;
    // A zero delay needs neither a record nor the main thread: the callback goes straight to the
    // executor, and the identifier is drawn only to give the script a number. A delay of 0.5 is
    // not zero and takes the longer path.
    if (!repeats && delay == 0) {
        {
            // The inner block ends the lock before scheduleCallback, which asks the invocation for
            // its state; the two locks must not be nested.
            std::lock_guard lock(m_timersMutex);
            identifier = nextIdentifierLocked();
        }
        if (frame)
            scheduleCallback(callbackRef, argumentsRef, QStringLiteral("zero delay timer for ") + rootName,
                             frame);
        else
            KesJSThrowError(true, QStringLiteral("Internal error: No current runtime frame"));
        return context->makeNumber(identifier);
    }

    auto timer = std::make_shared<Timer>();
    timer->frame = frame;
    timer->invocation = frame ? frame->invocation() : nullptr;
    // Both values go into a single arg call, so a "%1" that happens to be in the root name is kept
    // as text and not substituted.
    timer->debugName = QStringLiteral("%1ms timer for %2").arg(QString::number(delay), rootName);
    timer->callback = callbackRef;
    timer->arguments = argumentsRef;
    timer->delayMs = delay;
    timer->repeats = repeats;
    // Without a live run to belong to, nothing is recorded or started. The script still gets a
    // fresh identifier, and clearing it later finds no record and does nothing.
    if (!frame || !timer->invocation || timer->invocation->isTerminated()) {
        std::lock_guard lock(m_timersMutex);
        return context->makeNumber(nextIdentifierLocked());
    }
    {
        // Drawing the number and inserting the record happen under one lock, which keeps the
        // identifier unique.
        std::lock_guard lock(m_timersMutex);
        identifier = nextIdentifierLocked();
        timer->identifier = identifier;
        m_timers.insert(identifier, timer);
    }
    // Called with the table lock released, and before the hop to the main thread: fire can only
    // follow arm, so its endTimer comes after this beginTimer.
    timer->invocation->beginTimer(identifier, timer->debugName);
    XVDispatchMainAsync([this, timer] { arm(timer); });
    return context->makeNumber(identifier);
}

void KesJSRuntime::arm(const TimerPtr &timer)
{
    if (timer->cancelled)
        return;
    // The record owns the Qt timer, so a strong reference in the timer's block would make a cycle
    // that keeps both alive.
    std::weak_ptr<Timer> weak = timer;
    timer->qtTimer = XVBlockTimer::scheduledTimerWithTimeInterval(
        timer->delayMs / 1000.0,
        [this, weak] {
            if (TimerPtr strong = weak.lock())
                fire(strong);
        },
        timer->repeats);
}

// Runs on the main thread for each tick. A one-shot record is removed before its callback is
// scheduled, so it cannot fire twice; a repeating one stays until it is cleared or its run ends.
void KesJSRuntime::fire(const TimerPtr &timer)
{
    if (timer->cancelled)
        return;
    {
        std::lock_guard lock(m_timersMutex);
        auto it = m_timers.find(timer->identifier);
        // The record itself is compared too, since after a wrap the same identifier may belong to
        // a newer timer.
        if (it == m_timers.end() || it.value() != timer)
            return;
        if (!timer->repeats) {
            timer->cancelled = true;
            m_timers.erase(it);
        }
    }
    // A tick queued before the interval was cleared must not run after it.
    std::function<bool()> stillArmed;
    // Only for repeating timers: a one-shot has just had cancelled set above, and the same test
    // would drop its only call. The test runs later, outside this method, which is why the flag is
    // atomic; a record that is gone counts as cleared.
    if (timer->repeats) {
        std::weak_ptr<Timer> weak = timer;
        stillArmed = [weak] {
            TimerPtr strong = weak.lock();
            return strong && !strong->cancelled;
        };
    }
    // Outside the lock, as scheduleCallback consults the invocation.
    scheduleCallback(timer->callback, timer->arguments, timer->debugName, timer->frame,
                     std::move(stillArmed));
    if (!timer->repeats) {
        timer->qtTimer.reset();
        // After scheduleCallback, so the invocation still lists the timer until its callback has
        // been handed on.
        timer->invocation->endTimer(timer->identifier, timer->debugName);
    }
}

void KesJSRuntime::stop(const TimerPtr &timer)
{
    // Null when the record was cancelled before arm ran, or was stopped already; a second call is
    // harmless.
    if (timer->qtTimer) {
        timer->qtTimer->invalidate();
        timer->qtTimer.reset();
    }
}

platform::JSValue KesJSRuntime::clearTimeoutImpl(const platform::JSCall &call)
{
    const platform::JSValue argument = call.argument(0);
    if (!argument.isNumber())
        return call.undefinedValue();
    const double number = argument.toDouble();
    // Checked before the cast, because converting a double outside the range of quint32 is
    // undefined. The negated form also rejects not-a-number, for which both comparisons are false.
    // A fraction is cut off: 3.7 clears timer 3.
    if (!(number >= 1 && number <= static_cast<double>(UINT_MAX)))
        return call.undefinedValue();
    const auto identifier = static_cast<quint32>(number);
    KesRuntimeFramePtr frame = currentFrame();
    const KesRuntimeInvocationPtr caller = frame ? frame->invocation() : nullptr;
    TimerPtr timer;
    {
        std::lock_guard lock(m_timersMutex);
        auto it = m_timers.find(identifier);
        // Identifiers are small process-wide numbers: only the run that set a timer may clear it.
        if (it == m_timers.end() || !caller || it.value()->invocation != caller)
            return call.undefinedValue();
        timer = it.value();
        // Takes effect at once on this thread, while the Qt timer runs on until the main thread
        // reaches the block below; ticks in between see the flag.
        timer->cancelled = true;
        m_timers.erase(it);
    }
    XVDispatchMainAsync([timer] { stop(timer); });
    // Either this method or fire erases a one-shot record under the lock, and only the one that
    // did so calls endTimer, so the timer is ended once.
    timer->invocation->endTimer(timer->identifier, timer->debugName);
    return call.undefinedValue();
}

void KesJSRuntime::installTimerGlobals(const platform::JSContextPtr &context)
{
    platform::JSValue global = context->globalObject();
    struct Entry {
        const char *name;
        int kind;
    };
    // Kind 0 sets a one-shot, 1 a repeating timer and 2 clears. Both clearing names share one body
    // and one table, so either can clear either sort of timer.
    for (const Entry &entry : {Entry{"setTimeout", 0}, Entry{"setInterval", 1}, Entry{"clearTimeout", 2},
                               Entry{"clearInterval", 2}}) {
        const int kind = entry.kind;
        global.setProperty(QString::fromLatin1(entry.name),
                           context->makeFunction(QString::fromLatin1(entry.name),
                                                 [kind](const platform::JSCall &call) -> platform::JSValue {
                                                     // Permission is looked up at each call, not at
                                                     // installation, because it depends on the frame that
                                                     // is current then.
                                                     KesJSRuntime &runtime = sharedInstance();
                                                     // Outside a frame that allows them (config loading,
                                                     // population, no frame at all) timers are refused.
                                                     if (!runtime.allowsAsyncGlobals()) {
                                                         KesJSThrowError(true, kAsyncUnavailable);
                                                         return call.undefinedValue();
                                                     }
                                                     if (kind == 2)
                                                         return runtime.clearTimeoutImpl(call);
                                                     return runtime.setTimeoutImpl(call, kind == 1);
                                                 }));
    }
}

// Affects only contexts extended afterwards; those already set up keep what they have.
void KesJSRuntime::setPasteboardInstaller(GlobalInstaller installer)
{
    std::lock_guard lock(g_installersMutex);
    g_pasteboardInstaller = std::move(installer);
}

bool KesJSRuntime::evaluateShimsResource(const QString &resourceName, const platform::JSContextPtr &context)
{
    static std::mutex cacheMutex;
    static auto *cache = new QHash<QString, ShimText>;
    const QString path = platform::Bundle::main()->resourcePath() + QLatin1Char('/') + resourceName;
    ShimText shim;
    {
        // Held during the read, so two threads asking for the same file decompress it once.
        // Failures are cached too, so a missing file is not tried again. The entry is copied out
        // because a later insert may move the table's contents, and the script is evaluated
        // without the lock.
        std::lock_guard lock(cacheMutex);
        auto found = cache->constFind(path);
        if (found == cache->constEnd())
            found = cache->insert(path, readShim(path));
        shim = found.value();
    }
    if (!shim.ok) {
        XVLogError(QStringLiteral("Failed to decompress %@!: %@"), resourceName, shim.failure);
        return false;
    }
    // Counted from as far down as a module's first line: the stack frames then turn every position back
    // into a source line with the one rule, shims' frames included.
    context->evaluateScript(shim.text, shim.url, 1 + KesJSStackTrace::kModuleWrapperLines);
    if (context->hasException()) {
        XVLogError(QStringLiteral("Shim %@ failed: %@"), resourceName, context->exception().toString());
        // Left pending, the exception would make the check after the next script report a failure
        // that is not its own.
        context->clearException();
        return false;
    }
    return true;
}

void KesJSRuntime::extendContext(const platform::JSContextPtr &context)
{
    GlobalInstaller pasteboard;
    {
        std::lock_guard lock(g_installersMutex);
        pasteboard = g_pasteboardInstaller;
    }
    KesExtensionUtils::extend(context);
    if (pasteboard)
        pasteboard(context);
    installTimerGlobals(context);
    // Before the shims: their Blob encodes and decodes with these.
    KesTextEncoder::extend(context);
    KesTextDecoder::extend(context);
    // The shims' console writes to the debug output of whoever runs; they take the writer while they run.
    platform::JSValue global = context->globalObject();
    global.setProperty(QStringLiteral("__kestrixDebugLog"),
                       context->makeFunction(QStringLiteral("debugLog"),
                                             [](const platform::JSCall &call) -> platform::JSValue {
                                                 if (const KesRuntimeHostPtr host = KesCurrentRuntimeHost())
                                                     host->logMessage(call.argument(0).toString());
                                                 return call.undefinedValue();
                                             }),
                       platform::JSPropertyAttribute::DontEnum);
    if constexpr (kSystemMajorVersion < kCompatShimsBeforeMajorVersion)
        evaluateShimsResource(QString::fromLatin1(kCompatShimsResourceName), context);
    evaluateShimsResource(QString::fromLatin1(kShimsResourceName), context);
    // Reached also when the shims failed, since evaluateShimsResource reports failure by its
    // return value; scripts run later in this context do not find the writer by name.
    global.deleteProperty(QStringLiteral("__kestrixDebugLog"));
    KesInstallShellTag(context);
    KesXHR::extend(context);
    KesRichString::extend(context);
}

// Zero-delay timers are not counted, as they never enter the table.
int KesJSRuntime::timerCount() const
{
    std::lock_guard lock(m_timersMutex);
    return static_cast<int>(m_timers.size());
}

double KesJSRuntime::timerDelayMs(quint32 identifier) const
{
    std::lock_guard lock(m_timersMutex);
    const TimerPtr timer = m_timers.value(identifier);
    // A recorded delay is always above 0, so -1 cannot be mistaken for one.
    return timer ? timer->delayMs : -1;
}

void KesJSRuntime::setLastTimerIdentifierForTesting(quint32 identifier)
{
    std::lock_guard lock(m_timersMutex);
    // Setting 4294967295 makes the next draw wrap.
    m_lastIdentifier = identifier;
}
