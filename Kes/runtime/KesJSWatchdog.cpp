/*
 * Keeps a chain of open scopes per thread and decides, when a machine's periodic check asks,
 * whether the running script has to end. Opening a scope records the time and resident memory and
 * links it to the scope it is nested in. The check walks outward from the innermost scope and lets
 * each compare its run with its own limits. The first reason found stays with the scope, and
 * messages are built from it later. Limits come from the defaults store, except the harness's time
 * limit, a global guarded by a mutex.
 */
#include "Kes/runtime/KesJSWatchdog.h"

#include "XVKit/XVDefaults.h"

#include "Platform/defaults/UserDefaults.h"

#include <QFile>

#include <atomic>
#include <mutex>

#include <unistd.h>

namespace {

// The innermost scope of this thread; each scope links to the one it is nested in.
thread_local KesJSWatchdog::Scope *t_innermost = nullptr;

std::mutex g_harnessMutex;
std::optional<double> g_harnessTimeLimit;

// A missing or non-numeric value gives the fallback, while a number of 0 or less means no limit.
// With a fallback of 60, "abc" gives 60 and "0" gives none.
std::optional<double> positiveSetting(const QString &key, double fallback)
{
    const QVariant value = XVDefaults::defaults().objectForKey(key);
    bool ok = false;
    const double number = value.isValid() ? value.toDouble(&ok) : fallback;
    const double chosen = value.isValid() && ok ? number : fallback;
    // Written as a negation so that NaN, for which every comparison is false, also means no limit.
    if (!(chosen > 0))
        return std::nullopt;
    return chosen;
}

} // namespace

const QString &KesJSWatchdog::timeLimitKey()
{
    static const QString key = QStringLiteral("ScriptTimeLimit");
    return key;
}

const QString &KesJSWatchdog::memoryLimitKey()
{
    static const QString key = QStringLiteral("ScriptMemoryLimit");
    return key;
}

void KesJSWatchdog::watch(const platform::JSVirtualMachinePtr &machine)
{
    machine->setTerminationCheck(kCheckIntervalSeconds, &KesJSWatchdog::check);
}

KesJSWatchdog::Limits KesJSWatchdog::settingsLimits()
{
    return {positiveSetting(timeLimitKey(), kDefaultTimeLimitSeconds),
            positiveSetting(memoryLimitKey(), kDefaultMemoryLimitMegabytes)};
}

KesJSWatchdog::Limits KesJSWatchdog::limitsForPhase(KesRuntimePhase phase)
{
    Limits limits = settingsLimits();
    // Replaces the seconds even when the harness has no limit, so the time setting never applies
    // there; the memory limit stays.
    if (phase == KesRuntimePhase::Harness)
        limits.seconds = harnessTimeLimit();
    return limits;
}

void KesJSWatchdog::setHarnessTimeLimit(std::optional<double> seconds)
{
    std::lock_guard lock(g_harnessMutex);
    g_harnessTimeLimit = seconds;
}

std::optional<double> KesJSWatchdog::harnessTimeLimit()
{
    std::lock_guard lock(g_harnessMutex);
    return g_harnessTimeLimit;
}

QString KesJSWatchdog::messageFor(Reason reason, const Limits &limits)
{
    switch (reason) {
    case Reason::None:
        return QString();
    case Reason::Stopped:
        return QStringLiteral("Script stopped");
    case Reason::TimeLimit:
        return QStringLiteral("Script stopped: it ran longer than %1 s").arg(limits.seconds.value_or(0));
    case Reason::MemoryLimit:
        return QStringLiteral("Script stopped: it used more than %1 MB").arg(limits.megabytes.value_or(0));
    }
    return QString();
}

qint64 KesJSWatchdog::residentBytes()
{
    // statm: size, resident, ... in pages. Read with plain calls: the check runs inside the engine.
    QFile file(QStringLiteral("/proc/self/statm"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = file.read(128).split(' ');
    if (fields.size() < 2)
        return 0;
    // The second field counts pages: 1200 pages of 4096 bytes give 4915200 bytes.
    return fields.at(1).toLongLong() * static_cast<qint64>(sysconf(_SC_PAGESIZE));
}

bool KesJSWatchdog::check()
{
    bool terminate = false;
    // The call stands left of || so that each scope is asked even after an inner one said yes;
    // swapped, outer scopes would not record their own reasons in this pass.
    for (Scope *scope = t_innermost; scope; scope = scope->m_outer)
        terminate = scope->shouldTerminate() || terminate;
    return terminate;
}

QString KesJSWatchdog::endedMessageOnThisThread()
{
    if (!t_innermost || t_innermost->reason() == Reason::None)
        return QString();
    return t_innermost->message();
}

bool KesJSWatchdog::admitsAllocation(qint64 bytes, QString *message)
{
    if (!t_innermost)
        return true;
    bool admitted = true;
    const bool large = bytes >= kLargeAllocationBytes;
    const qint64 resident = large ? residentBytes() : 0;
    for (Scope *scope = t_innermost; scope; scope = scope->m_outer) {
        // A script already ended gets nothing more.
        if (scope->m_reason != Reason::None) {
            admitted = false;
            continue;
        }
        // With a limit of 512 MB and 500 MB already grown, a request for 20 MB is refused (520 >
        // 512), while one for 12 MB just passes.
        if (large && scope->m_limits.megabytes &&
            static_cast<double>(resident - scope->m_startResidentBytes) + static_cast<double>(bytes) >
                *scope->m_limits.megabytes * 1024 * 1024) {
            scope->m_reason = Reason::MemoryLimit;
            admitted = false;
        }
    }
    if (!admitted && message)
        *message = endedMessageOnThisThread();
    return admitted;
}

KesJSWatchdog::Scope::Scope(Limits limits, std::function<bool()> stopped)
    : m_limits(std::move(limits)), m_stopped(std::move(stopped)), m_start(std::chrono::steady_clock::now()),
      m_startResidentBytes(m_limits.megabytes ? residentBytes() : 0), m_outer(t_innermost)
{
    // Runs after m_outer has taken the old value, so scopes have to close in reverse order of
    // opening for the chain to stay intact.
    t_innermost = this;
}

KesJSWatchdog::Scope::~Scope()
{
    t_innermost = m_outer;
}

bool KesJSWatchdog::Scope::shouldTerminate()
{
    // An ended scope stays ended, even if memory shrinks again or the stop callback changes its
    // answer.
    if (m_reason != Reason::None)
        return true;
    if (m_stopped && m_stopped())
        m_reason = Reason::Stopped;
    else if (m_limits.seconds &&
             std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count() >
                 *m_limits.seconds)
        m_reason = Reason::TimeLimit;
    else if (m_limits.megabytes &&
             static_cast<double>(residentBytes() - m_startResidentBytes) > *m_limits.megabytes * 1024 * 1024)
        m_reason = Reason::MemoryLimit;
    return m_reason != Reason::None;
}

bool KesJSWatchdog::Scope::hasEnded()
{
    bool ended = false;
    for (Scope *scope = this; scope; scope = scope->m_outer)
        ended = scope->shouldTerminate() || ended;
    return ended;
}

// Gives the nearest ended scope, going outward, so reason and limits in a message belong together;
// with none ended, this scope with Reason::None.
const KesJSWatchdog::Scope &KesJSWatchdog::Scope::endedScope() const
{
    for (const Scope *scope = this; scope; scope = scope->m_outer) {
        if (scope->m_reason != Reason::None)
            return *scope;
    }
    return *this;
}
