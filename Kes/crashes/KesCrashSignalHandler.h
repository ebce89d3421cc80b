#pragma once

// The handler of fatal signals (SEGV, BUS, ILL, FPE, ABRT, TRAP). Everything it writes is prepared at
// installation: the record file of this run is opened then (one file per run, so that a new start never
// truncates the last crash's record before it was read), the module list (path with the home folder as
// "~", load address, build-id) is rendered into a buffer, and backtrace() has run once so that its
// library is loaded. The handler itself only calls write(), backtrace() and clock_gettime(), then
// restores the default action and raises the signal again, so the process still dies of it.
//
// Record lines: "signal N", "code N", "time SECONDS", "frame 0xADDR" (innermost first), then the
// prepared "build", "version" and "module 0xBASE BUILDID PATH" lines and "end".

#include <QByteArray>
#include <QString>

class KesCrashSignalHandler {
public:
    KesCrashSignalHandler() = delete;

    /// Opens the record file (created, 0600) and installs the handlers on an alternate stack. False when
    /// the file cannot be made. Call once, before other code installs handlers that should chain to it.
    static bool install(const QString &recordPath, const QString &buildVersion, const QString &appVersion,
                        const QString &home);
    /// Renders the module list again (libraries loaded since, such as plugins).
    static void refreshModules();
    /// Gives the calling thread an alternate signal stack, so that a stack overflow still gets a record.
    static void prepareThread();
    /// The modules of the process as record lines, for records written outside the handler.
    static QByteArray moduleLines();
    /// Whether install() succeeded in this process.
    static bool isInstalled();

    static constexpr int kSignals[] = {11, 7, 4, 8, 6, 5};
};
