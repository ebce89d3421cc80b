#pragma once

// The command-line script harness: `Kestrix run SCRIPT [FUNCTION]` loads the script with the program's
// module loader, calls the named export in the harness phase with a sample selection, prints what
// happened in coloured lines on standard output and returns an exit status. The application itself never
// starts (no display, no status item).
//
// Usage guide
// -----------
//   // In main, before the application is made, with the launch arguments main decided:
//   if (launch.mode == KesLaunchArguments::Mode::ScriptHarness) return KesRunScriptHarness(launch);
//   // In-process (tests): one run with the event loop of the running Qt application.
//   int status = KesScriptHarness(QStringLiteral("run"), path, QStringLiteral("greet")).run();

#include "Kes/runtime/KesRuntimeHost.h"
#include "Kes/shell/KesLaunchArguments.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class KesJSRef;

class KesScriptHarness {
public:
    /// A null function name loads the script only. A relative script path is taken relative to the
    /// working directory (the current one when null), an absolute one as it is.
    KesScriptHarness(QString command, QString scriptPath, QString functionName,
                     QString workingDirectory = QString());

    /// Runs the script and, when it leaves work outstanding, the event loop until the run completes: 0
    /// for a load without function or a success, 1 for a script or look-up error, else the result's
    /// status. Needs a Qt application with the dispatch main queue bound to it.
    int run();

    /// The longest the run may take, in seconds: a script still running is stopped, a run still waiting
    /// (an interval, a promise that never settles) ended, with "Script stopped: it ran longer than N s".
    /// None (the default): no limit.
    void setTimeLimit(std::optional<double> seconds);

    /// The selected text of the sample selection: the function gets the selection as its first argument
    /// (and as `kestrix.input`) as an action does. None (the default): an empty selection.
    void setSampleText(std::optional<QString> text);

    /// A run that still waits this long after the call says what it waits for ("Still pending: ...").
    static constexpr int kPendingNoticeMs = 2000;

    /// Writes "\033[1;33m> <message>\033[0m" (without colour "> <message>") and a line break to standard
    /// output.
    static void printStatus(const QString &message);

private:
    int callFunction(std::shared_ptr<KesJSRef> exports, const KesRuntimeHostPtr &host);

    QString m_command;
    QString m_scriptPath;
    QString m_functionName;
    QString m_workingDirectory;
    std::optional<double> m_timeLimit;
    std::optional<QString> m_sampleText;
};

/// For main, with the arguments it decided (mode ScriptHarness): the harness's exit status. Makes a
/// QGuiApplication on the offscreen platform (fonts without a display) and the main queue's executor when
/// none exist yet, and loads the configuration.
int KesRunScriptHarness(const KesLaunchArguments &launch);
