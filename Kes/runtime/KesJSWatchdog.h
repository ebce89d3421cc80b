#pragma once

// Ends scripts that would never give their thread back: a loop, a tail-calling recursion (the engine's
// proper tail calls make it a loop), an allocation without end. Each of the runtime's machines asks the
// watchdog every kCheckIntervalSeconds of script CPU time; it looks at the scopes the runtime opened
// around its calls into script on that thread and ends the script when a scope's run was stopped, ran
// past its time limit or grew the process's resident memory past its memory limit. The scope then says
// why, and the caller reports it ("Script stopped: it ran longer than 5 s", "Script stopped: it used more
// than 512 MB"). The machine stays usable: the next call runs as usual.
//
// The program's own reads of script values are entries into script too (a getter, a proxy trap, a
// toJSON, a module's evaluation): each runs inside a scope, the enclosing one of a call or one of its own
// with the loading limits, and a read the watchdog ended is a failure of that extension, never a value.
//
// Usage guide
// -----------
//   KesJSWatchdog::watch(machine);                       // once, when a machine is made
//   {
//       KesJSWatchdog::Scope scope(KesJSWatchdog::limitsForPhase(phase), [state] { return stopped(); });
//       function.call(arguments);                        // on the machine's queue
//       if (scope.reason() != KesJSWatchdog::Reason::None) ... scope.message() ...
//   }
//
// Settings (defaults store, read when a scope opens): ScriptTimeLimit in seconds (60) and
// ScriptMemoryLimit in MB (1024); 0 turns a limit off. The command-line harness has no time limit unless
// it is given one (setHarnessTimeLimit).

#include "Kes/runtime/KesRuntimePhase.h"
#include "Platform/javascript/JSVirtualMachine.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class KesJSWatchdog {
public:
    enum class Reason { None, Stopped, TimeLimit, MemoryLimit };
    struct Limits {
        /// Wall-clock seconds one call may run; none for no limit.
        std::optional<double> seconds;
        /// Megabytes the process's resident memory may grow during one call; none for no limit.
        std::optional<double> megabytes;
    };

    static constexpr double kCheckIntervalSeconds = 0.05;
    static constexpr double kDefaultTimeLimitSeconds = 60;
    static constexpr double kDefaultMemoryLimitMegabytes = 1024;
    /// Smaller allocations are left to the periodic check: asking reads /proc.
    static constexpr qint64 kLargeAllocationBytes = 1024 * 1024;
    static const QString &timeLimitKey();
    static const QString &memoryLimitKey();

    KesJSWatchdog() = delete;

    /// Installs the check on the machine.
    static void watch(const platform::JSVirtualMachinePtr &machine);

    /// The settings' limits, for every phase but the harness.
    static Limits settingsLimits();
    /// The harness's time limit (none unless set) with the memory setting; the settings' limits otherwise.
    static Limits limitsForPhase(KesRuntimePhase phase);
    /// The command-line harness's --time-limit; none turns it off again. Any thread.
    static void setHarnessTimeLimit(std::optional<double> seconds);
    static std::optional<double> harnessTimeLimit();

    /// "Script stopped: it ran longer than N s" / "Script stopped: it used more than N MB" / "Script
    /// stopped"; null for Reason::None.
    static QString messageFor(Reason reason, const Limits &limits);
    /// Asks now whether a scope open on this thread has ended: for loops of reads outside any one scope's
    /// reach, each read short, that the engine's own check would never see.
    static bool hasEndedOnThisThread() { return check(); }
    /// The message of the scope open on this thread whose script was ended ("Script stopped: …"); null
    /// while none was.
    static QString endedMessageOnThisThread();
    /// Asked before a large native allocation made for a script on this thread (a copy of a string, a
    /// buffer, a document): false when the process's resident memory grown by bytes would pass the memory
    /// limit of a scope open here, whose script then ends as at any limit; message, if given, is set to
    /// why. The engine's check sees only its own heap, and only after the native call returns.
    static bool admitsAllocation(qint64 bytes, QString *message = nullptr);
    /// The process's resident memory in bytes (0 when it cannot be read).
    static qint64 residentBytes();

    /// One call into script on this thread; scopes nest. Open and close it on the same thread.
    class Scope {
    public:
        explicit Scope(Limits limits, std::function<bool()> stopped = {});
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

        /// Why the watchdog ended the script of this scope, or of a scope it is nested in (which ends
        /// this one's script too); None while neither was ended.
        Reason reason() const { return endedScope().m_reason; }
        QString message() const { return messageFor(reason(), endedScope().m_limits); }
        const Limits &limits() const { return m_limits; }
        /// Asks now, between entries into script (a loop of reads, each short), whether this scope or an
        /// enclosing one has ended.
        bool hasEnded();

    private:
        friend class KesJSWatchdog;
        /// Asked by the machine's check on this thread: true to end the script.
        bool shouldTerminate();
        const Scope &endedScope() const;

        Limits m_limits;
        std::function<bool()> m_stopped;
        std::chrono::steady_clock::time_point m_start;
        qint64 m_startResidentBytes = 0;
        Reason m_reason = Reason::None;
        Scope *m_outer = nullptr;
    };

private:
    static bool check();
};
