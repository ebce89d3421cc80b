// Runs the built program's "run" command the way a user would, without a display.

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the built binary as a child process on small scripts written to temporary folders, then
// compares the exit code and the printed text with what each case expects. One helper finds the
// binary, another builds an environment with its own data folders, and runKestrix joins the two
// and returns both results. Where peak memory matters, runKestrixMeasured takes its place and
// starts the child itself. The child reads a script by its path, so the script's QFile must be
// closed or destroyed before the run. The cases expect 0 for a returned result, 1 for a failed or
// refused run and 2 for wrong arguments.
constexpr int kProcessGuardMs = 120000; // only guards against a hang

// The -1 stays when a measured run could not be spawned or was ended by a signal, so it matches
// none of the exit codes the cases expect.
struct RunOutcome {
    int exitCode = -1;
    // Standard output and standard error together, decoded as UTF-8, so a case can look for a
    // result, a printed line or an error in one text.
    QString output;
};

QString kestrixProgram()
{
    // The program is looked for beside the test executable, so both have to be built into the same
    // folder. A missing one is recorded with EXPECT, since ASSERT cannot be used in a function
    // that returns a value, and the path is returned all the same.
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/Kestrix");
    EXPECT_TRUE(QFileInfo(program).isExecutable()) << "build the Kestrix target first";
    return program;
}

QProcessEnvironment kestrixEnvironment(const QMap<QString, QString> &extraEnvironment)
{
    // Data, cache and settings go under one temporary home, which keeps a run away from the
    // settings and data of the user who runs the tests.
    const QString home = kestest::makeTempDir();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    // The harness must not need a display: no platform plugin choice, no X server.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The extra entries come last so that a case can replace what was set above: the memory test
    // puts its own XDG_CONFIG_HOME in place of the temporary one. An empty value leaves the
    // variable set but empty, it does not remove it.
    for (auto it = extraEnvironment.cbegin(); it != extraEnvironment.cend(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

RunOutcome runKestrix(const QStringList &arguments, const QMap<QString, QString> &extraEnvironment = {})
{
    const QString program = kestrixProgram();
    QProcess process;
    process.setProcessEnvironment(kestrixEnvironment(extraEnvironment));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A run past the guard is recorded as a failure here and the function goes on; the QProcess
    // destructor kills a child that is still running.
    EXPECT_TRUE(process.waitForFinished(kProcessGuardMs));
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

struct MeasuredOutcome : RunOutcome {
    /// The process's peak resident memory, from the kernel's account of it once it has ended.
    qint64 peakKilobytes = -1;
};

// Started and reaped here rather than by QProcess: the kernel gives the peak memory of a child to the
// one that waits for it.
MeasuredOutcome runKestrixMeasured(const QStringList &arguments,
                                   const QMap<QString, QString> &extraEnvironment)
{
    MeasuredOutcome outcome;
    const QByteArray program = kestrixProgram().toLocal8Bit();
    // This list owns the bytes that argv points into, so it must outlive the spawn. The program's
    // path comes first because argv[0] is by convention the name of the program.
    QList<QByteArray> argumentBytes{program};
    for (const QString &argument : arguments)
        argumentBytes.append(argument.toLocal8Bit());
    // Pointers are taken only once the list is complete, and through non-const references, so
    // data() gives each element's own writable bytes, as the char * of argv needs.
    std::vector<char *> argv;
    for (QByteArray &argument : argumentBytes)
        argv.push_back(argument.data());
    // posix_spawn gets no count of the entries: a null pointer marks the end of argv, and likewise
    // of envp below.
    argv.push_back(nullptr);
    QList<QByteArray> environmentBytes;
    // toStringList gives entries of the form NAME=value, which is what envp takes. As with the
    // arguments, the byte arrays have to stay alive until the child is spawned.
    for (const QString &entry : kestrixEnvironment(extraEnvironment).toStringList())
        environmentBytes.append(entry.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &entry : environmentBytes)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    // The output goes to a file and not to a pipe: this process blocks in wait4 and reads nothing
    // meanwhile, so a child that filled a pipe would wait for ever.
    const QByteArray outputPath = (kestest::makeTempDir() + QStringLiteral("/output")).toLocal8Bit();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.constData(), O_WRONLY | O_CREAT,
                                     0600);
    // The actions run in the child in the order they were added. Standard output must already be
    // the file when it is duplicated; the other way round, standard error would still go where the
    // test's own output goes.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    // The error number is the return value, not errno, and pid is meaningful only when that value
    // is 0. The program is given by its full path, so PATH is not searched.
    const int spawned = posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    // Going on would call wait4 with a pid of -1, which means any child of this process.
    if (spawned != 0)
        return outcome;
    int status = 0;
    rusage usage{};
    // wait4 reaps this one child and fills usage with its figures alone, whereas getrusage for
    // children would give the largest of all those reaped so far.
    EXPECT_EQ(wait4(pid, &status, 0, &usage), pid);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Linux counts ru_maxrss in kilobytes, so the value is stored without conversion.
    outcome.peakKilobytes = usage.ru_maxrss;
    QFile output(QString::fromLocal8Bit(outputPath));
    EXPECT_TRUE(output.open(QIODevice::ReadOnly));
    outcome.output = QString::fromUtf8(output.readAll());
    return outcome;
}

// Its three functions cover the ways a call can end: a plain return, a promise resolved from a
// timer inside another timer, and a throw. The text reaches the disk when the QFile is destroyed
// on return.
QString writeScript()
{
    const QString path = kestest::makeTempDir() + QStringLiteral("/hello.js");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(
exports.greet = function () { print('Hello from the harness'); return 'Hello, world'; };
exports.later = function () {
    return new Promise((resolve) => {
        setTimeout(() => { print('first timer'); setTimeout(() => resolve('done later'), 5); }, 5);
    });
};
exports.fail = function () { throw new Error('deliberate failure'); };
)");
    return path;
}

TEST(KestrixRunCommand, RunsAFunctionAndReportsItsResult)
{
    const QString script = writeScript();
    struct Case {
        const char *function;
        int exitCode;
        const char *expected;
    };
    // The text for "fail" stops at the opening quote, so the case fixes that the throw is reported
    // but not how the error itself is worded.
    const Case cases[] = {
        {"greet", 0, "Function 'greet' returned 'Hello, world'"},
        {"later", 0, "Function 'later' returned 'done later'"},
        {"fail", 1, "Function 'fail' threw '"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.function);
        const RunOutcome outcome = runKestrix({QStringLiteral("run"), script, QString::fromUtf8(c.function)});
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.output.toStdString();
        EXPECT_TRUE(outcome.output.contains(QString::fromUtf8(c.expected))) << outcome.output.toStdString();
    }
    // A line printed from a timer must appear as well as the result, which shows that the run
    // keeps serving timers after the function has handed back its promise.
    EXPECT_TRUE(
        runKestrix({QStringLiteral("run"), script, QStringLiteral("later")}).output.contains("first timer"));
}

// The function gets the selection an action gets, its text from --text, read as UTF-8; without --text
// the selection is empty, and --text without a text is a usage error.
TEST(KestrixRunCommand, TheSampleSelectionComesFromTheCommandLine)
{
    const QString path = kestest::makeTempDir() + QStringLiteral("/shout.js");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The script joins the text of its argument with that of kestrix.input, so one result checks
    // both routes. With "two words" it gives 'TWO WORDS|two words'; with no selection both halves
    // are empty and only the bar is left.
    file.write("exports.shout = (input) => input.text.toUpperCase() + '|' + kestrix.input.text;\n");
    file.close();
    // The second case puts --text before the script's path and uses accented letters, which checks
    // the option's position and the UTF-8 reading together. The last one expects 2, the code for
    // wrong arguments, not the 1 of a failing script.
    const struct {
        QStringList arguments;
        int exitCode;
        const char *expected;
    } cases[] = {
        {{"run", path, "shout", "--text", "two words"}, 0, "Function 'shout' returned 'TWO WORDS|two words'"},
        {{"run", "--text", QString::fromUtf8("\u00e9t\u00e9"), path, "shout"},
         0,
         "Function 'shout' returned '\u00c9T\u00c9|\u00e9t\u00e9'"},
        {{"run", path, "shout"}, 0, "Function 'shout' returned '|'"},
        {{"run", path, "shout", "--text"}, 2, "Kestrix: --text needs the text to select"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const RunOutcome outcome = runKestrix(c.arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.output.toStdString();
        EXPECT_TRUE(outcome.output.contains(QString::fromUtf8(c.expected))) << outcome.output.toStdString();
    }
}

TEST(KestrixRunCommand, TimersOfARunStillSeeItsSelection)
{
    const QString folder = kestest::makeTempDir();
    QFile file(folder + QStringLiteral("/later.js"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The callback runs after the function has returned its promise, so kestrix.input must outlast
    // the call itself. JSON.stringify puts quotes round the text, which makes an empty selection
    // visible as "".
    file.write(R"(
exports.later = () => new Promise((resolve) => setTimeout(() => {
    print('input is ' + typeof kestrix.input + ', text ' + JSON.stringify(kestrix.input.text));
    kestrix.performCommand('copy').then(() => resolve('copied'), (e) => resolve('rejected: ' + e.message));
}, 5));
)");
    file.close();
    const RunOutcome outcome = runKestrix({QStringLiteral("run"), file.fileName(), QStringLiteral("later")});
    // The script turns the rejected copy into a resolved text, so the run counts as a success
    // although the command failed.
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
    EXPECT_TRUE(outcome.output.contains(QStringLiteral("input is object, text \"\"\n")))
        << outcome.output.toStdString();
    // The copy reaches the clipboard, which this display-less run does not have.
    EXPECT_TRUE(outcome.output.contains(
        QStringLiteral("Function 'later' returned 'rejected: Could not write to the pasteboard'")))
        << outcome.output.toStdString();
}

TEST(KestrixRunCommand, ShellScriptsRunAsTheUsersAccount)
{
    const QString folder = kestest::makeTempDir();
    QFile file(folder + QStringLiteral("/account.js"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The four variables are printed with bars between them, so an empty or wrong one shows up in
    // its own place.
    file.write(R"(
exports.account = async () => String(await kestrix.runShellScript(
    'printf "%s|%s|%s|%s" "$HOME" "$USER" "$LOGNAME" "$SHELL"', { interpreter: '/bin/sh' }));
)");
    file.close();
    // Whatever the program itself was started with, scripts see the account's entries.
    const RunOutcome outcome = runKestrix(
        {QStringLiteral("run"), file.fileName(), QStringLiteral("account")},
        {{QStringLiteral("HOME"), QStringLiteral("/nowhere")}, {QStringLiteral("USER"), QString()}});
    // The expected values come from the account database and not from this process's environment,
    // which may differ from it. getpwuid returns storage that a later call can overwrite, so the
    // fields are copied into strings.
    const passwd *entry = ::getpwuid(::getuid());
    ASSERT_TRUE(entry);
    const QString name = QString::fromLocal8Bit(entry->pw_name);
    // An empty shell field in the account database stands for /bin/sh.
    const QString shell =
        *entry->pw_shell ? QString::fromLocal8Bit(entry->pw_shell) : QStringLiteral("/bin/sh");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
    // %2 is used twice because USER and LOGNAME both hold the account name. For an account u with
    // home /home/u and shell /bin/bash the text is '/home/u|u|u|/bin/bash'; a HOME taken over from
    // the program would show /nowhere instead.
    EXPECT_TRUE(outcome.output.contains(QStringLiteral("Function 'account' returned '%1|%2|%2|%3'")
                                            .arg(QString::fromLocal8Bit(entry->pw_dir), name, shell)))
        << outcome.output.toStdString();
}

TEST(KestrixRunCommand, FailuresSayWhatWentWrong)
{
    const QString folder = kestest::makeTempDir();
    QFile file(folder + QStringLiteral("/failures.js"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // bigOutput writes 17,000,000 bytes, 222,784 more than the limit of 16,777,216. yes would
    // never end by itself; it stops once head has read enough and closed the pipe.
    file.write(R"(
exports.emptyKey = () => kestrix.pressKeys([{}]);
exports.bigOutput = () => $`yes | head -c 17000000`;
exports.inTheShims = () => new Blob(5);
)");
    file.close();
    struct Case {
        const char *function, *expected;
    } cases[] = {
        {"emptyKey", "Function 'emptyKey' threw 'Error: No code or key character specified ("},
        {"bigOutput",
         "Function 'bigOutput' threw 'Error: Script output is too large (more than 16777216 bytes)."},
        // The frame of the shims' Blob names a line of the shims, not one five lines before it.
        {"inTheShims", "(_shims.js.lzfse:1:"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.function);
        const RunOutcome outcome =
            runKestrix({QStringLiteral("run"), file.fileName(), QString::fromUtf8(c.function)});
        EXPECT_EQ(outcome.exitCode, 1) << outcome.output.toStdString();
        EXPECT_TRUE(outcome.output.contains(QString::fromUtf8(c.expected))) << outcome.output.toStdString();
    }
}

TEST(KestrixRunCommand, ARunawayScriptStopsAtTheTimeLimitInPlainText)
{
    const QString folder = kestest::makeTempDir();
    QFile file(folder + QStringLiteral("/spin.js"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("exports.spin = () => { for (;;) {} };\n");
    file.close();
    // The loop is empty and never yields, so the run can only end if the script is interrupted
    // from outside it.
    RunOutcome outcome = runKestrix({QStringLiteral("run"), QStringLiteral("--time-limit"),
                                     QStringLiteral("1"), file.fileName(), QStringLiteral("spin")});
    EXPECT_EQ(outcome.exitCode, 1) << outcome.output.toStdString();
    EXPECT_TRUE(outcome.output.contains(QStringLiteral("> Script stopped: it ran longer than 1 s\n")))
        << outcome.output.toStdString();
    // Standard output is a pipe here: no colour codes.
    EXPECT_FALSE(outcome.output.contains(QLatin1Char('\033'))) << outcome.output.toStdString();

    // A folder in place of a script is a failed run with code 1, while the time limit that is no
    // number, below, is a usage error with code 2.
    outcome = runKestrix({QStringLiteral("run"), folder, QStringLiteral("spin")});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.output.contains(QStringLiteral("is a folder"))) << outcome.output.toStdString();

    outcome = runKestrix(
        {QStringLiteral("run"), QStringLiteral("--time-limit"), QStringLiteral("soon"), file.fileName()});
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_TRUE(outcome.output.contains(QStringLiteral("--time-limit needs a number of seconds")))
        << outcome.output.toStdString();
}

TEST(KestrixRunCommand, AnExportThatNeverReturnsStopsAtTheTimeLimit)
{
    // The lookup of the export runs the script before the call does.
    const struct {
        const char *name;
        const char *script;
    } cases[] = {
        {"getterLoop", "Object.defineProperty(exports, 'getterLoop', {get() { for (;;) {} }});\n"},
        {"trapLoop", "module.exports = new Proxy({}, {get(target, key) {"
                     " if (key === 'trapLoop') for (;;) {} return undefined; }});\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(kestest::makeTempDir() + QStringLiteral("/loop.js"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.script);
        file.close();
        const RunOutcome outcome =
            runKestrix({QStringLiteral("run"), QStringLiteral("--time-limit"), QStringLiteral("1"),
                        file.fileName(), QString::fromUtf8(c.name)});
        EXPECT_EQ(outcome.exitCode, 1) << outcome.output.toStdString();
        EXPECT_TRUE(outcome.output.contains(QStringLiteral("> Script stopped: it ran longer than 1 s\n")))
            << outcome.output.toStdString();
    }
}

TEST(KestrixRunCommand, HtmlNestedWithoutEndIsRefusedAndTheRunEnds)
{
    // Qt's reader would walk to the root from each of the 100,000 elements, past any time limit and
    // out of the watchdog's reach; the run would print the stop and then wait for it for ever.
    QFile file(kestest::makeTempDir() + QStringLiteral("/nested.js"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // deep closes its 100,000 elements properly, while list leaves as many list items open; both
    // must be refused. ordinary guards against refusing too much: 40 levels, omitted end tags, a
    // <br> and a tag inside a comment are all accepted, and '>b</li>' shows that the second item
    // was read as an item.
    file.write(R"(
const nested = (n) => '<b>'.repeat(n) + 'x' + '</b>'.repeat(n);
exports.deep = () => new RichString(nested(100000), { format: 'html' }).font.bold;
exports.list = () => new RichString('<ul>' + '<li>x'.repeat(100000) + '</ul>', { format: 'html' }).font.bold;
exports.ordinary = () => {
    const r = new RichString('<p>' + nested(40) + '</p><ul><li>a<li>b</ul><p>next<br>line</p><!-- <b> -->',
                             { format: 'html' });
    return [r.font.bold, r.html.includes('>b</li>')].join();
};
)");
    file.close();
    const struct {
        const char *function;
        int exitCode;
        const char *expected;
    } cases[] = {
        {"deep", 1, "Function 'deep' threw 'Error: RichString: The HTML nests its elements too deeply ("},
        {"list", 1, "Function 'list' threw 'Error: RichString: The HTML nests its elements too deeply ("},
        {"ordinary", 0, "Function 'ordinary' returned 'true,true'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.function);
        // The process is handled here and not through runKestrix because the case must tell a run
        // that never ended from one that ended with the wrong code.
        QProcess process;
        process.setProcessEnvironment(kestrixEnvironment({}));
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(kestrixProgram(),
                      {QStringLiteral("run"), QStringLiteral("--time-limit"), QStringLiteral("5"),
                       file.fileName(), QString::fromUtf8(c.function)});
        const bool exited = process.waitForFinished(kProcessGuardMs);
        if (!exited) {
            // Killing the child and waiting for it lets the output printed before the hang be read
            // and shown in the failure message.
            process.kill();
            process.waitForFinished();
        }
        const QString output = QString::fromUtf8(process.readAll());
        // ASSERT ends the whole test, so a hang costs the guard time once and not again for each
        // remaining case.
        ASSERT_TRUE(exited) << "the run never ended: " << output.toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), c.exitCode) << output.toStdString();
        EXPECT_TRUE(output.contains(QString::fromUtf8(c.expected))) << output.toStdString();
        // The refusal has to come from the HTML check itself; a run cut off by its 5 second limit
        // would print this text.
        EXPECT_FALSE(output.contains(QStringLiteral("Script stopped"))) << output.toStdString();
    }
}

TEST(KestrixRunCommand, HugeNativeResultsAreRefusedBeforeTheProcessGrows)
{
    // A memory limit of 64 MB; the script's string is 48 MB, a native copy of it several times that.
    const QString config = kestest::makeTempDir();
    // QFile creates a file but not its folders, so the settings folder has to exist before the
    // open.
    ASSERT_TRUE(QDir(config).mkpath(QStringLiteral("kestrix")));
    QFile settings(config + QStringLiteral("/kestrix/com.harrowind.kestrix.plist"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>ScriptMemoryLimit</key><integer>64</integer></dict></plist>
)");
    settings.close();
    QFile file(kestest::makeTempDir() + QStringLiteral("/huge.js"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(
const text = () => 'x'.repeat(48 * 1024 * 1024);
exports.alone = () => text().length;
exports.rich = () => new RichString(text(), { format: 'markdown' }).font.bold;
exports.encoded = () => new TextEncoder().encode(text()).length;
exports.decoded = () => new TextDecoder().decode(new Uint8Array(48 * 1024 * 1024)).length;
)");
    file.close();
    // The sanitizer's leak check at exit walks the whole heap and would add a peak of its own.
    const QString sanitizer = qEnvironmentVariable("ASAN_OPTIONS");
    // Options already set are kept and the new one is added after a colon: abort_on_error=1
    // becomes abort_on_error=1:detect_leaks=0.
    const QMap<QString, QString> environment{
        {QStringLiteral("XDG_CONFIG_HOME"), config},
        {QStringLiteral("ASAN_OPTIONS"), (sanitizer.isEmpty() ? QString() : sanitizer + QLatin1Char(':')) +
                                             QStringLiteral("detect_leaks=0")}};
    // This run only builds the string, so its peak is the baseline for the others. It must
    // succeed, 50,331,648 characters being 48 * 1024 * 1024 and within the limit; otherwise the
    // comparison below would mean nothing, hence the ASSERTs.
    const MeasuredOutcome alone =
        runKestrixMeasured({QStringLiteral("run"), file.fileName(), QStringLiteral("alone")}, environment);
    ASSERT_EQ(alone.exitCode, 0) << alone.output.toStdString();
    ASSERT_TRUE(alone.output.contains(QStringLiteral("Function 'alone' returned '50331648'")))
        << alone.output.toStdString();
    for (const char *function : {"rich", "encoded", "decoded"}) {
        SCOPED_TRACE(function);
        const MeasuredOutcome outcome = runKestrixMeasured(
            {QStringLiteral("run"), file.fileName(), QString::fromUtf8(function)}, environment);
        EXPECT_EQ(outcome.exitCode, 1) << outcome.output.toStdString();
        EXPECT_TRUE(outcome.output.contains(QStringLiteral("> Script stopped: it used more than 64 MB\n")))
            << outcome.output.toStdString();
        // Each copy asked for is larger than the limit: refused, none was made.
        EXPECT_LT(outcome.peakKilobytes, alone.peakKilobytes + 64 * 1024)
            << "peak " << outcome.peakKilobytes << " KB, the string alone " << alone.peakKilobytes << " KB";
    }
}

TEST(KestrixRunCommand, ScriptsHaveTheWholeSetOfGlobals)
{
    // Rich text needs fonts: the harness has them without a display. The shell, the shims' console and
    // the script runner's answer are those of the program.
    const QString folder = kestest::makeTempDir();
    QFile file(folder + QStringLiteral("/globals.js"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The raw string leaves the backslashes to the script. In shell, "it's" counts 4 characters
    // only if its apostrophe reaches printf quoted. In encoding, the lone surrogate becomes 239
    // 191 189, the bytes of U+FFFD; 0x80 read as latin1 gives 8364, the euro sign, since the web's
    // latin1 label means windows-1252; 0xc3 without a continuation byte gives 65533 and leaves
    // 0x28 as 40.
    file.write(R"(
exports.rich = function () {
    const r = new RichString('# Hi\n\n- one', { format: 'markdown' });
    return [r.font.bold, Math.round(r.font.pointSize * 10) / 10, r.rtf.startsWith('{\\rtf1'),
            r.html.includes('<li'), new RichString('<b>x</b>', { format: 'html' }).font.bold,
            r.rtf.includes('\\tx216\\tx720\\li720\\fi-720 ')].join();
};
exports.shell = async function () {
    console.log('from console', 1 + 1);
    return String(await $`printf '%s' ${"it's"} | wc -m`).trim() + ' ' + new URL('https://a.test/x?y=1').host;
};
exports.encoding = function () {
    const bytes = Array.from(new TextEncoder().encode('a\ud800b')).join(' ');
    const text = new TextDecoder('latin1').decode(new Uint8Array([0x80])) +
                 new TextDecoder().decode(new Uint8Array([0xc3, 0x28]));
    return bytes + ' ' + text.codePointAt(0) + ' ' + text.codePointAt(1) + ' ' + text.codePointAt(2);
};
exports.apple = function () {
    return kestrix.runAppleScript('return 1').then(() => 'ran', (e) => e.message);
};
)");
    file.close();
    const struct {
        const char *function, *expected;
    } cases[] = {
        {"rich", "Function 'rich' returned 'true,21.6,true,true,true,true'"},
        {"shell", "Function 'shell' returned '4 a.test'"},
        {"encoding", "Function 'encoding' returned '97 239 191 189 98 8364 65533 40'"},
        {"apple", "Function 'apple' returned 'AppleScript is not available on this system'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.function);
        const RunOutcome outcome =
            runKestrix({QStringLiteral("run"), file.fileName(), QString::fromUtf8(c.function)});
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
        EXPECT_TRUE(outcome.output.contains(QString::fromUtf8(c.expected))) << outcome.output.toStdString();
        // Only this function logs to the console. The arguments are joined by a space, so 'from
        // console' and 1 + 1 come out as "from console 2".
        if (QByteArray(c.function) == "shell") {
            EXPECT_TRUE(outcome.output.contains(QStringLiteral("from console 2")))
                << outcome.output.toStdString();
        }
    }
}

TEST(KestrixRunCommand, OldCommandNameSaysWhatChanged)
{
    // x.js is never created: the old name alone decides the answer, whatever follows it.
    const RunOutcome outcome = runKestrix({QStringLiteral("runjs"), QStringLiteral("x.js")});
    EXPECT_EQ(outcome.exitCode, 1);
    // Printed like the harness's other lines (without colour: the output is not a terminal).
    EXPECT_TRUE(outcome.output.contains(QStringLiteral("Command has changed to `run`\n")))
        << outcome.output.toStdString();
}

} // namespace
