#include "Kes/shell/KesLaunchArguments.h"

#include <cmath>

KesLaunchArguments KesLaunchArguments::decide(const QStringList &arguments,
                                              const std::function<bool(const QString &)> &environmentContains)
{
    KesLaunchArguments result;
    const QString first = arguments.value(1);
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        result.mode = Mode::Help;
        return result;
    }
    if (first == QLatin1String("--version")) {
        result.mode = Mode::Version;
        return result;
    }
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
            // "--text TEXT" and "--time-limit N" may stand anywhere after the command; the rest are script
            // and function.
            QStringList positional;
            for (qsizetype i = 2; i < arguments.size(); ++i) {
                if (arguments.at(i) == QLatin1String("--text")) {
                    if (i + 1 >= arguments.size()) {
                        result.usageError = QStringLiteral("--text needs the text to select");
                        return result;
                    }
                    result.sampleText = arguments.at(++i);
                    continue;
                }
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
    // Everything else is a URL or a file to open. An option is never taken for one (nor handed to a
    // running copy); "--" ends the options, for a file whose name begins with "-".
    bool optionsEnded = false;
    for (const QString &argument : arguments.mid(1)) {
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && argument.size() > 1 && argument.startsWith(QLatin1Char('-'))) {
            result.mode = Mode::UsageError;
            result.usageError = QStringLiteral("unknown option '%1'").arg(argument);
            if (argument == QLatin1String("--help") || argument == QLatin1String("--version") ||
                argument.startsWith(QLatin1String("--print-")))
                result.usageError += QStringLiteral(" here: it must come first");
            result.openArguments.clear();
            return result;
        }
        result.openArguments.append(argument);
    }
    return result;
}

QString KesLaunchArguments::helpText()
{
    return QStringLiteral(
        "Usage:\n"
        "  Kestrix                         start Kestrix in the system tray (a running copy is asked to\n"
        "                                  quit first and this one takes its place)\n"
        "  Kestrix URL-OR-FILE...          open kestrix: URLs, extension folders, .kestrixext packages,\n"
        "                                  extension snippet files and configuration files: handed to the\n"
        "                                  running copy, or Kestrix starts with them\n"
        "  Kestrix -- FILE...              the same, for files whose names begin with \"-\"\n"
        "  Kestrix run [--text TEXT] [--time-limit N] SCRIPT [FUNCTION]\n"
        "                                  load a JavaScript or TypeScript file and call its exported\n"
        "                                  FUNCTION with a sample selection of TEXT (none by default),\n"
        "                                  printing what happens (no tray, no display needed); stop it\n"
        "                                  after N seconds; try examples/hello.js greet\n"
        "  Kestrix --print-config [SECTION...]\n"
        "                                  print the merged configuration's sections as an XML property\n"
        "                                  list (by default Constants, KeyCombos, Macros, Policy, Cursors)\n"
        "  Kestrix --print-defaults KEY... print what the settings give for the keys, as an XML property "
        "list\n"
        "  Kestrix --help                  print this text\n"
        "  Kestrix --version               print the version\n"
        "\n"
        "Every form but the first two works without a display. Exit status: 0 on success, 1 on failure, 2\n"
        "for an unknown option.\n");
}

QString KesLaunchArguments::versionText(const QVariantMap &infoDictionary)
{
    const QString version = infoDictionary.value(QStringLiteral("CFBundleShortVersionString")).toString();
    const QString build = infoDictionary.value(QStringLiteral("CFBundleVersion")).toString();
    const QString channel = infoDictionary.value(QStringLiteral("HarrowindReleaseChannel")).toString();
    QString text =
        QStringLiteral("Kestrix ") + (version.isEmpty() ? QStringLiteral("(unknown version)") : version);
    QStringList details;
    if (!build.isEmpty())
        details << QStringLiteral("build ") + build;
    if (!channel.isEmpty())
        details << channel;
    if (!details.isEmpty())
        text += QStringLiteral(" (") + details.join(QStringLiteral(", ")) + QLatin1Char(')');
    return text;
}

bool KesLaunchArguments::needsNoDisplay(Mode mode)
{
    switch (mode) {
    case Mode::Help:
    case Mode::Version:
    case Mode::UsageError:
    case Mode::Diagnosis:
    case Mode::CommandChanged:
    case Mode::ScriptHarness:
        return true;
    case Mode::TestHost:
    case Mode::Application:
        return false;
    }
    return false;
}

QString KesLaunchArguments::noDisplayMessage()
{
    return QStringLiteral("Kestrix needs an X11 display: DISPLAY is not set (or cannot be opened)");
}

QString KesLaunchArguments::commandChangedMessage()
{
    return QStringLiteral("Command has changed to `run`");
}
