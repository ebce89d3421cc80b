#pragma once

// How main() runs, decided from the command line and the environment before any window system work.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class KesLaunchArguments {
public:
    enum class Mode {
        Diagnosis,      // --print-config / --print-defaults: print a property list and exit
        CommandChanged, // "runjs SCRIPT…": the harness command is now "run"
        ScriptHarness,  // "run [--time-limit N] SCRIPT [FUNCTION]"
        TestHost,       // started by a test runner: the event loop only, no delegate
        Application,    // the status-bar program
    };

    Mode mode = Mode::Application;
    QString command;
    QString scriptPath;
    std::optional<QString> functionName;
    /// The harness's "--time-limit N": the longest the run may take, in seconds.
    std::optional<double> timeLimitSeconds;
    /// Why the harness's arguments cannot be used (main prints it and exits with 2); null when they can.
    QString usageError;

    /// arguments: argv with the program first. environmentContains says whether a variable is set.
    static KesLaunchArguments decide(const QStringList &arguments,
                                     const std::function<bool(const QString &)> &environmentContains);

    /// What "runjs" prints before it exits with status 1.
    static QString commandChangedMessage();
};
