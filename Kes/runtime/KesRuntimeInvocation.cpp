/*
 * Tracks the outstanding work of one script run and hands its result to the completion once. Begin
 * calls add entries to three tables or raise the outside wait count; end calls take them away, and
 * the one that leaves nothing outstanding leads through settleIfIdle to deliver. terminate takes
 * the same way out without waiting. Both claim completion by setting m_completed under the lock,
 * then call deliver after releasing it. deliver removes the run from the live table at once and
 * queues the completion for the main queue.
 */
#include "Kes/runtime/KesRuntimeInvocation.h"

#include "XVKit/XVDispatch.h"

#include <QList>

#include <atomic>
#include <unordered_set>

namespace {

QString nameOrPlaceholder(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("?") : name;
}

// Allocated once and never freed, so identifiers can still be taken while static destructors run.
std::atomic<quint64> &invocationCounter()
{
    static auto *counter = new std::atomic<quint64>(0);
    return *counter;
}

// Leaked: workers may still complete invocations while static destructors run.
struct LiveInvocations {
    std::mutex mutex;
    std::unordered_set<KesRuntimeInvocationPtr> invocations;
};

LiveInvocations &liveInvocations()
{
    static auto *live = new LiveInvocations;
    return *live;
}

void removeLive(const KesRuntimeInvocationPtr &invocation)
{
    LiveInvocations &live = liveInvocations();
    std::lock_guard lock(live.mutex);
    live.invocations.erase(invocation);
}

} // namespace

KesRuntimeInvocationPtr KesRuntimeInvocation::create(Completion completion)
{
    // The constructor is private, which rules out make_shared. The shared pointer must exist
    // before anything settles the run, because deliver calls shared_from_this.
    KesRuntimeInvocationPtr invocation(new KesRuntimeInvocation(std::move(completion)));
    LiveInvocations &live = liveInvocations();
    std::lock_guard lock(live.mutex);
    live.invocations.insert(invocation);
    return invocation;
}

// The atomic increment gives each run its own identifier even when threads create runs at the same
// time: the counter starts at 0, so they get 1, 2, 3.
KesRuntimeInvocation::KesRuntimeInvocation(Completion completion)
    : m_invocationId(++invocationCounter()), m_completion(std::move(completion))
{}

QString KesRuntimeInvocation::label() const
{
    std::lock_guard lock(m_mutex);
    return m_label;
}

void KesRuntimeInvocation::setLabel(const QString &label)
{
    std::lock_guard lock(m_mutex);
    m_label = label;
}

QString KesRuntimeInvocation::logTag() const
{
    // label() locks for itself and the identifier is const, so no lock is held here. Run 3
    // labelled "Copy" gives "inv#3 Copy".
    const QString label = this->label();
    const QString tag = QStringLiteral("inv#%1").arg(m_invocationId);
    return label.isEmpty() ? tag : tag + QLatin1Char(' ') + label;
}

// Null once the run has completed, since completion moves the event out.
KesScriptEventPtr KesRuntimeInvocation::event() const
{
    std::lock_guard lock(m_mutex);
    return m_event;
}

void KesRuntimeInvocation::setEvent(KesScriptEventPtr event)
{
    std::lock_guard lock(m_mutex);
    // A completed run would hold it for nothing.
    if (!m_completed)
        m_event = std::move(event);
}

// Within each table the names come in ascending identifier order, as QMap iterates by key.
// Function "run", one request "load" and two outside waits give "run (not settled)", "request
// load", "2 outside waits".
QStringList KesRuntimeInvocation::pendingWork() const
{
    std::lock_guard lock(m_mutex);
    QStringList pending;
    for (const QString &name : m_functionsWaiting)
        pending.append(QStringLiteral("%1 (not settled)").arg(name));
    for (const QString &name : m_timersWaiting)
        pending.append(name);
    for (const QString &name : m_xhrsWaiting)
        pending.append(QStringLiteral("request %1").arg(name));
    if (m_externalWaitCount == 1)
        pending.append(QStringLiteral("1 outside wait"));
    else if (m_externalWaitCount > 1)
        pending.append(QStringLiteral("%1 outside waits").arg(m_externalWaitCount));
    return pending;
}

void KesRuntimeInvocation::beginFunction(quint64 identifier, const QString &debugName)
{
    std::lock_guard lock(m_mutex);
    // Beginning an identifier that is already present replaces its name and adds no second entry,
    // so one end is enough. The tables are separate: a timer and a function may share a number.
    if (!m_terminated)
        m_functionsWaiting.insert(identifier, nameOrPlaceholder(debugName));
}

void KesRuntimeInvocation::beginTimer(quint64 identifier, const QString &debugName)
{
    std::lock_guard lock(m_mutex);
    if (!m_terminated)
        m_timersWaiting.insert(identifier, nameOrPlaceholder(debugName));
}

void KesRuntimeInvocation::beginXHR(quint64 identifier, const QString &debugName)
{
    std::lock_guard lock(m_mutex);
    if (!m_terminated)
        m_xhrsWaiting.insert(identifier, nameOrPlaceholder(debugName));
}

// Leaves the run unsettled even when this was the last entry, so the caller can still record a
// result or an error before calling settleIfIdle.
void KesRuntimeInvocation::endFunction(quint64 identifier, const QString &)
{
    std::lock_guard lock(m_mutex);
    m_functionsWaiting.remove(identifier);
}

void KesRuntimeInvocation::endEntry(QMap<quint64, QString> &table, quint64 identifier,
                                    const QString &settleText)
{
    {
        // The table is one of this object's own maps, so it is touched only under the lock. The
        // inner scope ends before settleIfIdle, which locks the same non-recursive mutex.
        std::lock_guard lock(m_mutex);
        // remove returns the number of entries removed. 0 means an unknown identifier, a second
        // end, or a table emptied by terminate; none of these may settle the run.
        if (!table.remove(identifier))
            return;
    }
    settleIfIdle(settleText);
}

void KesRuntimeInvocation::endTimer(quint64 identifier, const QString &debugName)
{
    endEntry(m_timersWaiting, identifier, QStringLiteral("timer ended for ") + nameOrPlaceholder(debugName));
}

void KesRuntimeInvocation::endXHR(quint64 identifier, const QString &debugName)
{
    endEntry(m_xhrsWaiting, identifier, QStringLiteral("xhr ended for ") + nameOrPlaceholder(debugName));
}

void KesRuntimeInvocation::beginExternalWait(const QString &)
{
    std::lock_guard lock(m_mutex);
    if (!m_terminated)
        ++m_externalWaitCount;
}

void KesRuntimeInvocation::endExternalWait(const QString &debugName)
{
    {
        std::lock_guard lock(m_mutex);
        // The count is unsigned, so lowering it at 0 would wrap to a huge value and the run would
        // never be idle. A late end after terminate also stops here.
        if (m_externalWaitCount == 0)
            return;
        --m_externalWaitCount;
    }
    settleIfIdle(QStringLiteral("wait ended for ") + nameOrPlaceholder(debugName));
}

void KesRuntimeInvocation::recordRootResult(const KesExecutionResultPtr &result)
{
    std::lock_guard lock(m_mutex);
    if (!m_rootResult)
        m_rootResult = result;
}

void KesRuntimeInvocation::recordError(const KesExecutionResultPtr &result)
{
    std::lock_guard lock(m_mutex);
    if (!m_firstError)
        m_firstError = result;
}

// An error outranks the root result whatever the order of recording: if the root function succeeds
// and a timer then fails, the run reports the timer's error.
KesExecutionResultPtr KesRuntimeInvocation::reportableResultLocked() const
{
    if (m_firstError)
        return m_firstError;
    if (m_rootResult)
        return m_rootResult;
    return KesExecutionResult::success();
}

KesExecutionResultPtr KesRuntimeInvocation::reportableResult() const
{
    std::lock_guard lock(m_mutex);
    return reportableResultLocked();
}

bool KesRuntimeInvocation::idleLocked() const
{
    return m_functionsWaiting.isEmpty() && m_timersWaiting.isEmpty() && m_xhrsWaiting.isEmpty() &&
           m_externalWaitCount == 0;
}

void KesRuntimeInvocation::settleIfIdle(const QString &)
{
    Completion completion;
    KesExecutionResultPtr result;
    KesScriptEventPtr event;
    {
        // Checking for idleness and setting m_completed happen under one lock, so when two threads
        // end the last two entries together, only one of them delivers. With a function and a
        // timer waiting, ending the function changes nothing here; ending the timer completes the
        // run.
        std::lock_guard lock(m_mutex);
        if (m_completed || !idleLocked())
            return;
        m_completed = true;
        result = reportableResultLocked();
        completion = std::move(m_completion);
        // A moved-from std::function has an unspecified value, so it is emptied explicitly.
        m_completion = nullptr;
        event = std::move(m_event);
        m_event = nullptr;
    }
    deliver(std::move(completion), result, std::move(event));
}

void KesRuntimeInvocation::terminate(const KesExecutionResultPtr &result, const QString &)
{
    Completion completion;
    KesScriptEventPtr event;
    {
        std::lock_guard lock(m_mutex);
        if (m_completed)
            return;
        // Makes later begin calls do nothing, so callbacks still arriving cannot make the stopped
        // run look busy again.
        m_terminated = true;
        m_completed = true;
        m_functionsWaiting.clear();
        m_timersWaiting.clear();
        m_xhrsWaiting.clear();
        m_externalWaitCount = 0;
        completion = std::move(m_completion);
        m_completion = nullptr;
        event = std::move(m_event);
        m_event = nullptr;
    }
    // Passes the caller's result as it is; recorded errors and root results are not consulted.
    deliver(std::move(completion), result, std::move(event));
}

void KesRuntimeInvocation::deliver(Completion completion, const KesExecutionResultPtr &result,
                                   KesScriptEventPtr event)
{
    // Keeps this invocation alive until it has left the live table.
    KesRuntimeInvocationPtr self = shared_from_this();
    removeLive(self);
    // The event goes where events live, once the completion has seen the run's end.
    if (completion || event)
        XVDispatchMainAsync([completion = std::move(completion), result, event = std::move(event)]() mutable {
            if (completion)
                completion(result);
            event.reset();
        });
}

// True from the moment the result is claimed, which can be before the completion has run on the
// main queue.
bool KesRuntimeInvocation::isCompleted() const
{
    std::lock_guard lock(m_mutex);
    return m_completed;
}

bool KesRuntimeInvocation::isTerminated() const
{
    std::lock_guard lock(m_mutex);
    return m_terminated;
}

bool KesRuntimeInvocation::async() const
{
    std::lock_guard lock(m_mutex);
    return !idleLocked();
}

unsigned KesRuntimeInvocation::functionWaitingCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<unsigned>(m_functionsWaiting.size());
}

unsigned KesRuntimeInvocation::allFunctionWaitingCount()
{
    // Copies the pointers under the table's lock and counts after releasing it, because
    // functionWaitingCount takes each run's own lock. The copies keep the runs alive meanwhile;
    // the total is a sum of separate moments, not one snapshot.
    QList<KesRuntimeInvocationPtr> copy;
    {
        LiveInvocations &live = liveInvocations();
        std::lock_guard lock(live.mutex);
        copy.reserve(static_cast<qsizetype>(live.invocations.size()));
        for (const KesRuntimeInvocationPtr &invocation : live.invocations)
            copy.append(invocation);
    }
    unsigned total = 0;
    for (const KesRuntimeInvocationPtr &invocation : copy)
        total += invocation->functionWaitingCount();
    return total;
}

// Completed runs are not counted, even while their completion still waits on the main queue.
unsigned KesRuntimeInvocation::liveInvocationCount()
{
    LiveInvocations &live = liveInvocations();
    std::lock_guard lock(live.mutex);
    return static_cast<unsigned>(live.invocations.size());
}
