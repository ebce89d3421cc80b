#pragma once

// One run of script work: counts what is still outstanding (functions, timers, requests, outside waits)
// and completes exactly once, on the main queue: when nothing is outstanding any more (settling), or at
// once when terminated (an uncaught error or the user's stop). Live invocations are kept in a
// process-wide table until they complete, so a waiting run stays alive without any frame holding it.
//
// Usage guide
// -----------
//   auto invocation = KesRuntimeInvocation::create([](const KesExecutionResultPtr &result) { ... });
//   invocation->beginFunction(id, name);          // any thread
//   ... later ...
//   invocation->endFunction(id, name);
//   invocation->settleIfIdle(QStringLiteral("success for ") + name);
//
// Locks: each invocation's own, and the live table's; never both at once.

#include "Kes/actions/core/KesExecutionResult.h"
#include "Kes/runtime/KesScriptEvent.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <mutex>

class KesRuntimeInvocation;
using KesRuntimeInvocationPtr = std::shared_ptr<KesRuntimeInvocation>;

class KesRuntimeInvocation : public std::enable_shared_from_this<KesRuntimeInvocation> {
public:
    using Completion = std::function<void(const KesExecutionResultPtr &result)>;

    /// Takes the next identifier (the first is 1) and adds the invocation to the live table.
    static KesRuntimeInvocationPtr create(Completion completion);
    KesRuntimeInvocation(const KesRuntimeInvocation &) = delete;
    KesRuntimeInvocation &operator=(const KesRuntimeInvocation &) = delete;

    quint64 invocationId() const { return m_invocationId; }
    QString label() const;
    void setLabel(const QString &label);
    /// "inv#<id> <label>", or "inv#<id>" without a label.
    QString logTag() const;

    /// The event the run was started for. The script objects hold their event weakly, so the run holds
    /// it until it completes: a timer or promise callback still finds its selection. Released on the
    /// main queue after the completion.
    KesScriptEventPtr event() const;
    void setEvent(KesScriptEventPtr event);

    /// Unless terminated, the entry is recorded (also after a plain settle; it never completes again).
    void beginFunction(quint64 identifier, const QString &debugName);
    void beginTimer(quint64 identifier, const QString &debugName);
    void beginXHR(quint64 identifier, const QString &debugName);
    /// Removes the entry; does not settle (the caller settles or terminates next).
    void endFunction(quint64 identifier, const QString &debugName);
    /// Remove a present entry and settle if idle; an absent one changes nothing.
    void endTimer(quint64 identifier, const QString &debugName);
    void endXHR(quint64 identifier, const QString &debugName);
    void beginExternalWait(const QString &debugName);
    /// Above 0: one less, then settle if idle. At 0 nothing.
    void endExternalWait(const QString &debugName);

    /// The first recorded one stays.
    void recordRootResult(const KesExecutionResultPtr &result);
    void recordError(const KesExecutionResultPtr &result);
    /// The first error, else the root result, else a new plain success.
    KesExecutionResultPtr reportableResult() const;

    /// Completes with reportableResult() when nothing is outstanding and it has not completed yet.
    void settleIfIdle(const QString &debugStr);
    /// Completes at once with the result unless already completed; empties the tables.
    void terminate(const KesExecutionResultPtr &result, const QString &debugStr);

    bool isCompleted() const;
    bool isTerminated() const;
    /// Whether anything is outstanding.
    bool async() const;
    unsigned functionWaitingCount() const;
    /// What is still outstanding, for people: each waiting function ("<name> (not settled)"), timer and
    /// request by its debug name, then "<n> outside wait(s)".
    QStringList pendingWork() const;
    /// The sum over all live invocations.
    static unsigned allFunctionWaitingCount();
    static unsigned liveInvocationCount();

private:
    explicit KesRuntimeInvocation(Completion completion);
    /// Caller holds m_mutex.
    bool idleLocked() const;
    KesExecutionResultPtr reportableResultLocked() const;
    void endEntry(QMap<quint64, QString> &table, quint64 identifier, const QString &settleText);
    void deliver(Completion completion, const KesExecutionResultPtr &result, KesScriptEventPtr event);

    const quint64 m_invocationId;
    mutable std::mutex m_mutex;
    QString m_label;
    Completion m_completion;
    KesScriptEventPtr m_event;
    QMap<quint64, QString> m_functionsWaiting;
    QMap<quint64, QString> m_timersWaiting;
    QMap<quint64, QString> m_xhrsWaiting;
    quint64 m_externalWaitCount = 0;
    KesExecutionResultPtr m_firstError;
    KesExecutionResultPtr m_rootResult;
    bool m_completed = false;
    bool m_terminated = false;
};
