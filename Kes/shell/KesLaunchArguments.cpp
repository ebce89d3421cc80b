#include "Kes/shell/KesLaunchArguments.h"

#include <cmath>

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
            // "--time-limit N" may stand anywhere after the command; the rest are script and function.
            QStringList positional;
            for (qsizetype i = 2; i < arguments.size(); ++i) {
                if (arguments.at(i) != QLatin1String("--time-limit")) {
                    positional.append(arguments.at(i));
                    continue;
                }
                bool ok = false;
                const double seconds = arguments.value(i + 1).toDouble(&ok);
                if (!ok || !(seconds > 0) || !std::isfinite(seconds)) {
                    result.usageError = QStringLiteral("--time-limit needs a number of seconds above 0");
                    return result;
                }
                result.timeLimitSeconds = seconds;
                ++i;
            }
            if (positional.isEmpty()) {
                result.usageError = QStringLiteral("run needs a script");
                return result;
            }
            result.scriptPath = positional.at(0);
            if (positional.size() > 1)
                result.functionName = positional.at(1);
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
