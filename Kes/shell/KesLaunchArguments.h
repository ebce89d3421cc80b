#pragma once

// How main() runs, decided from the command line and the environment before any window system work.

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class KesLaunchArguments {
public:
    enum class Mode {
        Help,           // --help / -h: print the command-line forms and exit 0
        Version,        // --version: print the version and exit 0
        UsageError,     // an option the program does not know: say so and exit 2, never forward it
        Diagnosis,      // --print-config / --print-defaults: print a property list and exit
        CommandChanged, // "runjs SCRIPT…": the harness command is now "run"
        ScriptHarness,  // "run [--text TEXT] [--time-limit N] SCRIPT [FUNCTION]"
        TestHost,       // started by a test runner: the event loop only, no delegate
        Application,    // the status-bar program
    };

    Mode mode = Mode::Application;
    QString command;
    QString scriptPath;
    std::optional<QString> functionName;
    /// Application: the URLs and files to open (or hand to the running copy), "--" left out.
    QStringList openArguments;
    /// The harness's "--time-limit N": the longest the run may take, in seconds.
    std::optional<double> timeLimitSeconds;
    /// The harness's "--text TEXT": the selected text of the sample selection the function is called with.
    std::optional<QString> sampleText;
    /// UsageError, or ScriptHarness with arguments it cannot use: what was wrong (main prints it and
    /// exits with 2); null when nothing is.
    QString usageError;

    /// arguments: argv with the program first. environmentContains says whether a variable is set.
    static KesLaunchArguments decide(const QStringList &arguments,
                                     const std::function<bool(const QString &)> &environmentContains);

    /// What "runjs" prints before it exits with status 1.
    static QString commandChangedMessage();
    /// The text of --help: every command-line form.
    static QString helpText();
    /// The line of --version, from the information property list's keys.
    static QString versionText(const QVariantMap &infoDictionary);
    /// Whether the mode works without a window system (no display needed).
    static bool needsNoDisplay(Mode mode);
    /// What the program says when it needs a display and has none.
    static QString noDisplayMessage();

    static constexpr int UsageErrorStatus = 2;
};
