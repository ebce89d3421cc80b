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
        ScriptHarness,  // "run SCRIPT [FUNCTION]"
        TestHost,       // started by a test runner: the event loop only, no delegate
        Application,    // the status-bar program
    };

    Mode mode = Mode::Application;
    QString command;
    QString scriptPath;
    std::optional<QString> functionName;

    /// arguments: argv with the program first. environmentContains says whether a variable is set.
    static KesLaunchArguments decide(const QStringList &arguments,
                                     const std::function<bool(const QString &)> &environmentContains);

    /// What "runjs" prints before it exits with status 1.
    static QString commandChangedMessage();
};
