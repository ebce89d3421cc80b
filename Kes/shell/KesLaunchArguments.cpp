#include "Kes/shell/KesLaunchArguments.h"

KesLaunchArguments KesLaunchArguments::decide(const QStringList &arguments,
                                              const std::function<bool(const QString &)> &environmentContains)
{
    KesLaunchArguments result;
    const QString first = arguments.value(1);
    if (first == QLatin1String("--print-config") || first == QLatin1String("--print-defaults")) {
        result.mode = Mode::Diagnosis;
        return result;
    }
    // The harness needs the program, the command and a script; any other first argument (a URL or a
    // file to open) falls through to the program.
    if (arguments.size() >= 3) {
        if (first == QLatin1String("runjs")) {
            result.mode = Mode::CommandChanged;
            return result;
        }
        if (first == QLatin1String("run")) {
            result.mode = Mode::ScriptHarness;
            result.command = first;
            result.scriptPath = arguments.at(2);
            if (arguments.size() > 3)
                result.functionName = arguments.at(3);
            return result;
        }
    }
    for (const char *name : {"XCTestConfigurationFilePath", "XCTestSessionIdentifier", "XCTestBundlePath"}) {
        if (environmentContains(QString::fromLatin1(name))) {
            result.mode = Mode::TestHost;
            return result;
        }
    }
    return result;
}

QString KesLaunchArguments::commandChangedMessage()
{
    return QStringLiteral("Command has changed to `run`");
}
