// Runs the built program's command-line forms the way a newcomer would, without a display: the help,
// the version, the diagnosis, unknown options, and the plain start that needs a display it does not have.

#include "Platform/plist/PropertyList.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

// Each test starts the Kestrix binary found beside the test executable as a child process through
// run(), then judges it by its exit code, standard output and standard error. run() gives the
// child private XDG folders and exactly the DISPLAY a case asks for, so the session around the
// tests has little say in the result. Three exit codes are told apart: 0 for help, version and
// diagnosis, 2 for a refused option, 1 for a start without a usable display.
constexpr int kProcessGuardMs = 120000; // only guards against a hang

// The defaults describe a failed run, so an Outcome nobody filled cannot pass for a success. run()
// fills it by position, so the order of the fields matters.
struct Outcome {
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QString out;
    QString err;
};

class KestrixCommandLineTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so this is called afresh per test, while all
    // runs inside one test share the folder.
    QString m_home = kestest::makeTempDir();
    QString m_program = QCoreApplication::applicationDirPath() + QStringLiteral("/Kestrix");

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a missing binary is
        // reported once with its cause.
        ASSERT_TRUE(QFileInfo(m_program).isExecutable())
            << "build the Kestrix target first: " << m_program.toStdString();
    }

    // display: the DISPLAY to set, none when null. No platform plugin is chosen, as a user's shell has none.
    Outcome run(const QStringList &arguments, const QString &display = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/config"));
        // A Wayland client falls back to a default socket name in this folder even when
        // WAYLAND_DISPLAY is unset, so removing the variable alone would not be enough.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home);
        // An inherited value such as "offscreen" would let Qt start without an X server, and the
        // missing-display case would no longer be reached.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("DISPLAY"));
        // isNull(), not isEmpty(): a null string leaves DISPLAY out of the environment, while an
        // empty but non-null one is still set.
        if (!display.isNull())
            env.insert(QStringLiteral("DISPLAY"), display);
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(m_program, arguments);
        // ASSERT_TRUE would not compile in a function that returns a value, so a timeout is
        // recorded here and the run still yields an Outcome.
        EXPECT_TRUE(process.waitForFinished(kProcessGuardMs));
        return {process.exitCode(), process.exitStatus(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }
};

TEST_F(KestrixCommandLineTest, HelpListsEveryFormWithoutADisplay)
{
    for (const QString &option : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        SCOPED_TRACE(option.toStdString());
        const Outcome outcome = run({option});
        EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
        // Each form is looked for as a substring, so the order and the text around the forms may
        // change freely.
        for (const char *form :
             {"Kestrix URL-OR-FILE...", "Kestrix run [--text TEXT] [--time-limit N] SCRIPT [FUNCTION]",
              "examples/hello.js", "Kestrix --print-config [SECTION...]", "Kestrix --print-defaults KEY...",
              "Kestrix --help", "Kestrix --version", "Kestrix -- FILE..."})
            EXPECT_TRUE(outcome.out.contains(QString::fromUtf8(form))) << form << "\n"
                                                                       << outcome.out.toStdString();
    }
}

TEST_F(KestrixCommandLineTest, VersionNamesTheShippedVersionWithoutADisplay)
{
    // The expected version comes from the installed property list, so a version bump needs no edit
    // here.
    const QVariantMap info = platform::PropertyList::readFile(QCoreApplication::applicationDirPath() +
                                                              QStringLiteral("/../share/kestrix/Info.plist"))
                                 .toMap();
    const QString version = info.value(QStringLiteral("CFBundleShortVersionString")).toString();
    // A missing key gives an empty string; stopping here names that cause instead of a puzzling
    // prefix mismatch below.
    ASSERT_FALSE(version.isEmpty());
    const Outcome outcome = run({QStringLiteral("--version")});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.out.startsWith(QStringLiteral("Kestrix ") + version + QStringLiteral(" (build ")))
        << outcome.out.toStdString();
    // Exactly one newline: the version is a single, terminated line, and any further line on
    // standard output fails.
    EXPECT_EQ(outcome.out.count(QLatin1Char('\n')), 1);
}

TEST_F(KestrixCommandLineTest, DiagnosisRunsWithoutADisplay)
{
    const struct {
        QStringList arguments;
        QString expectedKey;
    } cases[] = {
        {{QStringLiteral("--print-config"), QStringLiteral("Constants")}, QStringLiteral("Constants")},
        {{QStringLiteral("--print-defaults"), QStringLiteral("PopupDismissTime")},
         QStringLiteral("PopupDismissTime")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
        // The output must parse as a property list as a whole; if it does not become a map,
        // toMap() is empty and the key is not found.
        const QVariantMap printed = platform::PropertyList::fromData(outcome.out.toUtf8()).toMap();
        EXPECT_TRUE(printed.contains(c.expectedKey)) << outcome.out.toStdString();
    }
}

TEST_F(KestrixCommandLineTest, UnknownOptionsAreErrorsNeverForwarded)
{
    // Options are tried alone and after a URL. Even --help, valid by itself, is refused once a URL
    // precedes it.
    const struct {
        QStringList arguments;
        const char *said;
    } cases[] = {
        {{QStringLiteral("--bogus")}, "unknown option '--bogus'"},
        {{QStringLiteral("-x")}, "unknown option '-x'"},
        {{QStringLiteral("kestrix://launch"), QStringLiteral("--frobnicate")},
         "unknown option '--frobnicate'"},
        {{QStringLiteral("kestrix://launch"), QStringLiteral("--help")}, "unknown option '--help' here"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        // With a display name set, the option is refused before any display or running copy is looked at.
        const Outcome outcome = run(c.arguments, QStringLiteral(":0"));
        EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_TRUE(outcome.err.contains(QString::fromUtf8(c.said))) << outcome.err.toStdString();
        EXPECT_TRUE(outcome.err.contains(QStringLiteral("Kestrix --help")));
        // The complaint belongs on standard error only, so a script capturing standard output
        // receives nothing.
        EXPECT_TRUE(outcome.out.isEmpty());
    }
}

TEST_F(KestrixCommandLineTest, WithoutADisplayTheProgramSaysSoInsteadOfAborting)
{
    const QString message =
        QStringLiteral("Kestrix needs an X11 display: DISPLAY is not set (or cannot be opened)");
    // In the last case "--" ends the options, so "-file" counts as a file name. Exit code 1 rather
    // than 2 shows that it got past the option check and failed only on the display.
    const struct {
        QStringList arguments;
        QString display;
    } cases[] = {
        {{}, QString()},
        {{}, QStringLiteral("")},
        {{QStringLiteral("kestrix://launch")}, QString()},
        // A display name that no server answers to.
        {{}, QStringLiteral(":4711")},
        {{QStringLiteral("--"), QStringLiteral("-file")}, QStringLiteral(":4711")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString() +
                     " DISPLAY=" + c.display.toStdString());
        const Outcome outcome = run(c.arguments, c.display);
        // Qt aborts the process when it finds no usable platform plugin, which would appear here
        // as CrashExit.
        EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit) << "no abort";
        EXPECT_EQ(outcome.exitCode, 1);
        // The whole of standard error is compared, apart from outer whitespace, so an extra Qt
        // warning beside the message fails too.
        EXPECT_EQ(outcome.err.trimmed(), message);
    }
}

} // namespace
