/*
 * Runs real child processes, mostly small /bin/sh scripts, and checks what XVTaskUtils reports
 * about them: output, exit status, errors, log lines and elapsed time. Many tests go through
 * runScript and runTask, which record the log during one call and return everything in a
 * RunResult. Others cover finding executables, choosing the user's shell and building the
 * account's environment. Overrides of shell, account and environment last beyond a call, so the
 * tests undo them through scope objects or by hand.
 */
#include "XVKit/XVTaskUtils.h"

#include "XVKit/XVExtensions.h"

#include "Platform/syslog/fake/RecordingSystemLog.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <pwd.h>
#include <unistd.h>
#include <limits>
#include <thread>

namespace {

const QString kShell = QStringLiteral("/bin/sh");

// Everything one run yields, so a test can check output, log and timing together. A stream without
// a value was silent, which differs from an empty byte array.
struct RunResult {
    bool launched = false;
    std::optional<QByteArray> out;
    std::optional<QByteArray> err;
    KesErrorPtr error;
    int status = 0;
    XVTask::TerminationReason reason = XVTask::TerminationReason::Exit;
    qint64 elapsedMs = 0;
    QStringList log;
    bool capped = false;
};

RunResult runTask(XVTask &task, const std::optional<QByteArray> &input = std::nullopt, double timeout = 0,
                  const XVTaskUtils::StopBlock &stop = {})
{
    // Records just this call's log lines. They are copied into the result before the recorder goes
    // out of scope.
    platform::ScopedRecordingSystemLog log;
    RunResult result;
    QElapsedTimer timer;
    timer.start();
    result.launched = XVTaskUtils::runTask(task, input, result.out, result.err, timeout, stop, result.error,
                                           &result.capped);
    result.elapsedMs = timer.elapsed();
    // Status and reason are read after a failed launch as well, so tests must check launched
    // before relying on them.
    result.status = task.terminationStatus();
    result.reason = task.terminationReason();
    result.log = log.lines();
    return result;
}

RunResult runScript(const QString &script, const std::optional<QByteArray> &input = std::nullopt,
                    double timeout = 0, const XVTaskUtils::StopBlock &stop = {})
{
    XVTask task(QUrl::fromLocalFile(kShell), {QStringLiteral("-c"), script});
    return runTask(task, input, timeout, stop);
}

// Writes a file for the owner alone. With executable false it can be read but not run, which the
// launch and lookup tests need as a near miss.
QString writeExecutable(const QString &folder, const QString &name, const QByteArray &contents,
                        bool executable = true)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    // Closed before anyone runs it: Linux refuses to execute a file that is still open for writing
    // (ETXTBSY).
    file.close();
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    file.setPermissions(permissions);
    return path;
}

/// Sets an environment variable for one scope and restores it afterwards.
class ScopedEnv {
public:
    // The old state is saved in the initialisers, before the body changes the variable. No value
    // means unset, which differs from set but empty. The name is kept as a bare pointer, so it
    // must outlive the object; the callers pass literals.
    ScopedEnv(const char *name, const std::optional<QByteArray> &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        // m_had tells a variable that was unset from one that was empty, since qgetenv gives an
        // empty array for both.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

/// Puts a shell in place of $SHELL for one scope.
class ScopedUserShell {
public:
    explicit ScopedUserShell(const QString &path)
    {
        XVTaskUtils::setUserShellForTesting(QUrl::fromLocalFile(path));
    }
    // Resets to no override rather than to the previous one, so these scopes must not be nested.
    ~ScopedUserShell() { XVTaskUtils::setUserShellForTesting(QUrl()); }
};

TEST(XVTaskUtils, CollectsBothStreamsAndTheExitStatus)
{
    // The byte case gives its length, because a literal holding a zero byte would otherwise be cut
    // at that byte. For a child ended by a signal, status holds the signal number: kill -9 gives
    // SIGKILL with UncaughtSignal, not an exit code.
    const struct {
        const char *script;
        std::optional<QByteArray> out;
        std::optional<QByteArray> err;
        int status;
        XVTask::TerminationReason reason;
    } cases[] = {
        {"exit 0", std::nullopt, std::nullopt, 0, XVTask::TerminationReason::Exit},
        {"printf out; printf 'e r r' >&2; exit 7", QByteArray("out"), QByteArray("e r r"), 7,
         XVTask::TerminationReason::Exit},
        {"printf '\\000\\377'; exit 255", QByteArray("\0\xff", 2), std::nullopt, 255,
         XVTask::TerminationReason::Exit},
        {"echo before; kill -9 $$", QByteArray("before\n"), std::nullopt, SIGKILL,
         XVTask::TerminationReason::UncaughtSignal},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        const RunResult r = runScript(QString::fromUtf8(c.script));
        EXPECT_TRUE(r.launched);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_EQ(r.log, QStringList());
    }
}

TEST(XVTaskUtils, RunToolGivesOutputOnlyForStatusZeroAndSomeValidText)
{
    // Output counts only with exit status 0, so "partial" is dropped both for exit 1 and for the
    // SIGTERM. The bytes 377 376 (octal) are not valid UTF-8 and give none, while 303 274 decode
    // to one letter, u with diaeresis.
    const QUrl sh = QUrl::fromLocalFile(kShell);
    const struct {
        const char *script;
        std::optional<QString> expected;
    } cases[] = {
        {"echo hi", QStringLiteral("hi\n")},
        {"true", std::nullopt}, // no output is none, not an empty string
        {"echo partial; exit 1", std::nullopt},
        {"echo partial; kill -TERM $$", std::nullopt},
        {"printf '\\377\\376'", std::nullopt},
        {"printf 'gr\\303\\274n'", QStringLiteral("gr\u00fcn")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(XVTaskUtils::runTool(sh, QStringList{"-c", QString::fromUtf8(c.script)}), c.expected);
    }
}

TEST(XVTaskUtils, TextFormLeavesSilentStreamsUntouchedAndNullsInvalidUTF8)
{
    // cat echoes the text input to standard output, and the single byte 0xFF makes standard error
    // invalid as UTF-8. So out is replaced by the text, and err is replaced by no value instead of
    // keeping "untouched".
    XVTask task(QUrl::fromLocalFile(kShell), {"-c", "cat; printf '\\377' >&2"});
    std::optional<QString> out = QStringLiteral("untouched"), err = QStringLiteral("untouched");
    KesErrorPtr error;
    ASSERT_TRUE(XVTaskUtils::runTask(task, QStringLiteral("h\u00e9llo \u2603"), &out, &err, 0, {}, &error));
    EXPECT_EQ(out, QStringLiteral("h\u00e9llo \u2603"));
    EXPECT_EQ(err, std::nullopt);

    XVTask silent(QUrl::fromLocalFile(kShell), {"-c", "exit 0"});
    // Set again because the first run overwrote it; otherwise the check below could not tell a
    // stream left alone from an old result. This call also passes null for err and error, which a
    // caller may do when it does not want them.
    out = QStringLiteral("untouched");
    ASSERT_TRUE(XVTaskUtils::runTask(silent, std::nullopt, &out, nullptr, 0, {}, nullptr));
    EXPECT_EQ(out, QStringLiteral("untouched"));
}

TEST(XVTaskUtils, ArgumentsReachTheProgramVerbatimWithoutAShell)
{
    const QString dir = kestest::makeTempDir();
    const QString marker = dir + "/injected";
    // printf repeats its format for each further argument, so "%s|" prints every one followed by a
    // bar, the empty one as a bare "|". A shell in between would expand "*", strip the quotes or
    // run one of the touch commands and create the marker.
    const QStringList arguments = {"%s|",
                                   "two words",
                                   "it's",
                                   "\"double\"",
                                   "$(touch " + marker + ")",
                                   "`touch " + marker + "`",
                                   "; touch " + marker,
                                   "",
                                   "*",
                                   "line\nbreak",
                                   "\u00e9t\u00e9"};
    const std::optional<QString> output =
        XVTaskUtils::runTool(QUrl::fromLocalFile("/usr/bin/printf"), arguments);
    QString expected;
    // Skips the first argument, which is the format and is not printed itself.
    for (const QString &argument : arguments.mid(1))
        expected += argument + "|";
    EXPECT_EQ(output, expected);
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(XVTaskUtils, EnvironmentIsReplacedWhenGivenAndInheritedOtherwise)
{
    const QUrl env = QUrl::fromLocalFile("/usr/bin/env");
    // QMap iterates in key order, so ONE comes before TWO in the output.
    EXPECT_EQ(XVTaskUtils::runTool(env, {}, QMap<QString, QString>{{"ONE", "a b"}, {"TWO", "x=y"}}),
              QStringLiteral("ONE=a b\nTWO=x=y\n"));
    // An empty map is still a given environment: env has nothing to print, and no output reads as
    // none. Leaving the argument out, as below, is what inherits.
    EXPECT_EQ(XVTaskUtils::runTool(env, {}, QMap<QString, QString>{}), std::nullopt);

    ScopedEnv inherited("KES_TASK_TEST_VALUE", QByteArray("inherited value"));
    const std::optional<QString> all = XVTaskUtils::runTool(env);
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->split('\n').contains("KES_TASK_TEST_VALUE=inherited value"));
}

TEST(XVTaskUtils, InputLargerThanAPipeIsFedWhileOutputDrains)
{
    // 3 MiB is far more than a pipe holds (64 KiB by default on Linux). If all input were written
    // before any output was read, cat would block on its full output pipe and both sides would
    // wait for each other.
    QByteArray input(3 * 1024 * 1024, '\0');
    // The values step by 138 modulo 251 (0, 138, 25, ...) and repeat every 251 bytes. That period
    // does not divide a power-of-two buffer size, so a lost or swapped chunk shows up in the
    // comparison.
    for (qsizetype i = 0; i < input.size(); ++i)
        input[i] = static_cast<char>((i * 7919) % 251);
    const RunResult echoed = runScript("cat; cat /dev/null >&2", input);
    ASSERT_TRUE(echoed.launched);
    EXPECT_EQ(echoed.out, input);

    // A child that never reads its input must neither block the call nor end this process by SIGPIPE.
    const RunResult ignoring = runScript("echo done", input);
    ASSERT_TRUE(ignoring.launched);
    EXPECT_EQ(ignoring.out, QByteArray("done\n"));
    EXPECT_EQ(ignoring.status, 0);

    // Without input the child reads an empty stream and does not wait for one.
    EXPECT_EQ(runScript("cat; echo end").out, QByteArray("end\n"));
    // Empty input still arrives as a closed pipe.
    EXPECT_EQ(runScript("wc -c", QByteArray()).out.value_or("").trimmed(), QByteArray("0"));
}

TEST(XVTaskUtils, LaunchFailuresAreClearErrors)
{
    const QString dir = kestest::makeTempDir();
    const QString notExecutable = writeExecutable(dir, "plain", "#!/bin/sh\necho no\n", false);
    // The directory has execute permission but is no program, hence EACCES as for the plain file.
    // The https URL names no local file, so it is refused with EINVAL.
    const struct {
        QUrl url;
        int code;
    } cases[] = {
        {QUrl::fromLocalFile(dir + "/missing tool"), ENOENT},
        {QUrl::fromLocalFile(notExecutable), EACCES},
        {QUrl::fromLocalFile(dir), EACCES},
        {QUrl("https://example.com/tool"), EINVAL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        XVTask task(c.url, {"arg"});
        const RunResult r = runTask(task, QByteArray("input"));
        EXPECT_FALSE(r.launched);
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->domain(), XVPOSIXErrorDomain);
        EXPECT_EQ(r.error->code(), c.code);
        EXPECT_TRUE(r.error->localizedDescription().startsWith("Cannot launch \""));
        // One failed launch logs one line, even though input was waiting to be written.
        ASSERT_EQ(r.log.size(), 1);
        EXPECT_TRUE(r.log[0].startsWith("[ERROR] XVTaskUtils: Error launching task: "));
        EXPECT_EQ(r.out, std::nullopt);
        // Takes whatever the second launch attempt logs. The lines checked above were copied out
        // earlier and are not affected.
        platform::ScopedRecordingSystemLog quiet;
        EXPECT_EQ(XVTaskUtils::runTool(c.url), std::nullopt);
    }
}

TEST(XVTaskUtils, EachStreamKeepsAtMostTheCapPlusOneChunkAndLogsOnce)
{
    // Each stream gets 20 MiB against a cap of 16 MiB (16777216 bytes). The status of 0 shows that
    // the surplus is still drained: a child whose pipe was closed or left full would be killed or
    // hang.
    const RunResult r =
        runScript("head -c 20971520 /dev/zero; head -c 20971520 /dev/zero >&2; echo finished >&2");
    ASSERT_TRUE(r.launched);
    EXPECT_EQ(r.status, 0);
    for (const auto &stream : {r.out, r.err}) {
        ASSERT_TRUE(stream);
        EXPECT_GE(stream->size(), XVTaskUtils::kOutputCapBytes);
        // The last chunk kept may cross the cap, so a stream ends between 16777216 and 16777216 +
        // 65536 = 16842752 bytes.
        EXPECT_LE(stream->size(), XVTaskUtils::kOutputCapBytes + 65536);
    }
    EXPECT_FALSE(r.err->contains("finished")); // discarded, but read to the end
    const QString capLine = QStringLiteral(
        "[INFO] XVTaskUtils: Task output exceeds 16777216 bytes; discarding the rest: /bin/sh");
    // Once for each stream, not once for each discarded chunk.
    EXPECT_EQ(r.log, QStringList({capLine, capLine}));
    EXPECT_TRUE(r.capped);
    // Exactly the cap is the whole output, and so said.
    EXPECT_FALSE(runScript("head -c 16777216 /dev/zero; head -c 16777216 /dev/zero >&2").capped);
}

// The sleep runs in the background because a shell puts off its trap until a foreground command
// ends, whereas wait returns at once on a trapped signal. Its output goes to /dev/null so that it
// does not hold the pipes open.
TEST(XVTaskUtils, TimeOutTerminatesTheChild)
{
    // The shell waits on a background sleep, which it kills when the SIGTERM arrives.
    const RunResult r =
        runScript("trap 'echo term; kill $s; exit 3' TERM; sleep 30 >/dev/null 2>&1 & s=$!; wait $s",
                  std::nullopt, 1.0);
    ASSERT_TRUE(r.launched);
    EXPECT_EQ(r.out, QByteArray("term\n"));
    // The shell handles SIGTERM and leaves by its own exit 3, so a time-out does not imply
    // UncaughtSignal.
    EXPECT_EQ(r.reason, XVTask::TerminationReason::Exit);
    EXPECT_EQ(r.status, 3);
    EXPECT_GE(r.elapsedMs, 1000);
    // Well under the sleep's 30 seconds, so the run cannot have ended by itself.
    EXPECT_LT(r.elapsedMs, 20000);
    EXPECT_EQ(r.log, QStringList{"[INFO] XVTaskUtils: Task timed out after 1.0s: /bin/sh"});
}

TEST(XVTaskUtils, TimeOutsOfZeroNegativeOrBeyondAnyWaitAreNone)
{
    // Zero must not mean "at once", infinity and 1e300 do not fit an integer count of
    // milliseconds, and NaN fails every ordered comparison. The script outlasts a zero wait by 0.3
    // seconds, so a time-out wrongly applied would lose "slept" and add a log line.
    for (double timeout : {0.0, -1.0, std::numeric_limits<double>::infinity(), 1e300,
                           std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(timeout);
        const RunResult r = runScript("sleep 0.3; echo slept", std::nullopt, timeout);
        EXPECT_EQ(r.out, QByteArray("slept\n"));
        EXPECT_EQ(r.log, QStringList());
    }
}

TEST(XVTaskUtils, AChildIgnoringTerminationIsKilledTwoSecondsLater)
{
    // exec keeps the ignored SIGTERM in the sleeping process itself, so no grandchild holds the pipes.
    const RunResult r = runScript("trap '' TERM; echo ready; exec sleep 60", std::nullopt, 1.0);
    ASSERT_TRUE(r.launched);
    EXPECT_EQ(r.out, QByteArray("ready\n"));
    EXPECT_EQ(r.reason, XVTask::TerminationReason::UncaughtSignal);
    EXPECT_EQ(r.status, SIGKILL);
    // SIGTERM at 1000 ms plus a 2000 ms delay puts SIGKILL at 3000 ms at the earliest.
    EXPECT_GE(r.elapsedMs, 3000); // the time-out, then the full delay before the kill
    EXPECT_LT(r.elapsedMs, 30000);
    EXPECT_EQ(r.log, QStringList{"[INFO] XVTaskUtils: Task timed out after 1.0s: /bin/sh"});
}

TEST(XVTaskUtils, StopBlockIsAskedOnTheCallingThreadAndTerminatesWithoutATimeOut)
{
    const std::thread::id caller = std::this_thread::get_id();
    const QString trapped = kestest::makeTempDir() + "/trapped";
    // Both are written by the block through references, which works without locking because the
    // block runs on this thread during the call.
    int asked = 0;
    bool otherThread = false;
    // The block says stop once the shell has its handler in place (the marker file) and it was asked twice.
    const RunResult r = runScript("trap 'echo term; kill $s; exit 3' TERM; echo up; touch '" + trapped +
                                      "'; sleep 30 >/dev/null 2>&1 & s=$!; wait $s",
                                  std::nullopt, 0, [&] {
                                      // Stays true once set, so a single call from another thread
                                      // is enough to fail the test.
                                      otherThread |= std::this_thread::get_id() != caller;
                                      // The count comes first so that each call is counted. The
                                      // first two calls answer false without looking for the file,
                                      // so the earliest stop is at the third.
                                      return ++asked >= 3 && QFile::exists(trapped);
                                  });
    ASSERT_TRUE(r.launched);
    EXPECT_EQ(r.out, QByteArray("up\nterm\n"));
    EXPECT_EQ(r.status, 3);
    EXPECT_GE(asked, 3);
    EXPECT_FALSE(otherThread);
    // A stop asked for by the caller is not a time-out and leaves no log line.
    EXPECT_EQ(r.log, QStringList());
}

TEST(XVTaskUtils, AStoppedGroupLeaderTakesItsWholeGroupAlong)
{
    // The grandchild ignores SIGTERM and holds the output pipe: only the group's SIGKILL at the leader's
    // end removes it, and then at once rather than after the pipe wait.
    const QString folder = kestest::makeTempDir();
    const QString pidFile = folder + "/grandchild";
    XVTask task(QUrl::fromLocalFile(kShell),
                {QStringLiteral("-c"), "(trap '' TERM; exec sleep 60) & echo $! > '" + pidFile + "'; wait"});
    // Makes the shell the leader of its own process group, so that a signal to the group reaches
    // the grandchild too.
    task.setStartsProcessGroup(true);
    // Waits for content rather than existence: the redirection creates the file empty before echo
    // writes the pid, and stopping in between would leave nothing to read.
    const RunResult r = runTask(task, std::nullopt, 0, [&] { return QFileInfo(pidFile).size() > 0; });
    ASSERT_TRUE(r.launched);
    EXPECT_EQ(r.reason, XVTask::TerminationReason::UncaughtSignal);
    // This shell sets no trap for itself, so it dies of the SIGTERM; the ignoring trap applies
    // inside the parentheses alone.
    EXPECT_EQ(r.status, SIGTERM);
    EXPECT_LT(r.elapsedMs, 2000);
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t grandchild = pid_t(file.readAll().trimmed().toLongLong());
    ASSERT_GT(grandchild, 0);
    // Gone, or a zombie waiting for whoever reaps orphans here.
    const auto ended = [grandchild] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(grandchild));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readAll();
        // The line reads like "812 (sleep) Z 1 ...". The name in parentheses may itself contain a
        // ")", so the search starts from the last one; two characters on is the state letter, and
        // Z means zombie.
        return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
    };
    EXPECT_TRUE(kestest::pumpUntil(ended, 5000));
    // Keeps a failed run from leaving the 60-second sleep behind.
    if (!ended())
        ::kill(grandchild, SIGKILL);
}

TEST(XVTaskUtils, TheWorkingFolderIsTheChildsCurrentDirectory)
{
    // pwd -P prints the path with symbolic links resolved, so the expected folder has to be
    // resolved as well.
    const QString folder = QDir(kestest::makeTempDir()).canonicalPath();
    XVTask task(QUrl::fromLocalFile(kShell), {QStringLiteral("-c"), QStringLiteral("pwd -P")});
    task.setCurrentDirectoryURL(QUrl::fromLocalFile(folder));
    RunResult r = runTask(task);
    ASSERT_TRUE(r.launched);
    EXPECT_EQ(r.out, (folder + "\n").toUtf8());

    XVTask missing(QUrl::fromLocalFile(kShell), {QStringLiteral("-c"), QStringLiteral("pwd")});
    missing.setCurrentDirectoryURL(QUrl::fromLocalFile(folder + "/missing"));
    r = runTask(missing);
    // A missing working folder fails the launch instead of running the command somewhere else.
    EXPECT_FALSE(r.launched);
    ASSERT_NE(r.error, nullptr);
}

TEST(XVTaskUtils, ABackgroundedGrandchildHoldingThePipeIsGivenUpOn)
{
    // The sleep inherits the output pipe, so the pipe does not reach its end when the shell exits;
    // the call has to stop waiting on its own.
    const RunResult r = runScript("sleep 60 & echo $!");
    ASSERT_TRUE(r.launched);
    ASSERT_TRUE(r.out);
    const qint64 grandchild = r.out->trimmed().toLongLong();
    // Must pass before the kill: unreadable text converts to 0, and kill with pid 0 signals this
    // test's own process group.
    ASSERT_GT(grandchild, 0);
    ::kill(static_cast<pid_t>(grandchild), SIGKILL);
    EXPECT_EQ(r.status, 0);
    // The call allows the pipe 2 seconds after the shell's exit before it gives up.
    EXPECT_GE(r.elapsedMs, 2000);
    EXPECT_LT(r.elapsedMs, 50000); // far less than the grandchild's own life
    EXPECT_EQ(
        r.log,
        QStringList{
            "[INFO] XVTaskUtils: Task output still open after exit (backgrounded grandchild?): /bin/sh"});
}

TEST(XVTaskUtils, ResolveExecutableTakesTheFirstExecutableInFolderOrder)
{
    const QString first = kestest::makeTempDir(), second = kestest::makeTempDir();
    writeExecutable(first, "both", "#!/bin/sh\n");
    writeExecutable(second, "both", "#!/bin/sh\n");
    writeExecutable(second, "later", "#!/bin/sh\n");
    writeExecutable(first, "plain", "text", false);
    writeExecutable(second, "plain", "#!/bin/sh\n");
    QDir(first).mkdir("folder");
    // The first folder does not exist and is skipped. "plain" is found in the second real folder
    // because the copy in the first is not executable, and "folder" is passed over as a directory.
    // Names with a slash are refused, even /bin/sh, which exists.
    const QStringList folders = {first + "/absent", first, second};
    const struct {
        const char *name;
        std::optional<QString> expected;
    } cases[] = {
        {"both", first + "/both"},   {"later", second + "/later"}, {"plain", second + "/plain"},
        {"folder", std::nullopt},    {"missing", std::nullopt},    {"", std::nullopt},
        {"../bin/sh", std::nullopt}, {"/bin/sh", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(XVTaskUtils::resolveExecutable(QString::fromUtf8(c.name), folders), c.expected);
    }
    EXPECT_EQ(XVTaskUtils::executableSearchFolders(),
              QStringList({"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/bin"}));
    // Without a list of folders the lookup uses the default ones checked just above.
    const std::optional<QString> sh = XVTaskUtils::resolveExecutable("sh");
    ASSERT_TRUE(sh);
    EXPECT_TRUE(XVExtensions::isReachableExecutableFileURL(QUrl::fromLocalFile(*sh)));
}

TEST(XVTaskUtils, ShellRunPassesTheLoginFlagBeforeTheCommand)
{
    const QString dir = kestest::makeTempDir();
    // This shell prints each argument in angle brackets instead of running the command, which
    // shows where one argument ends and that quotes and semicolons arrive unchanged as one word.
    ScopedUserShell shell(
        writeExecutable(dir, "argshell", "#!/bin/sh\nfor a in \"$@\"; do printf '<%s>' \"$a\"; done\n"));
    EXPECT_EQ(XVTaskUtils::shellRun("echo 'a b'; x", true), QStringLiteral("<-l><-c><echo 'a b'; x>"));
    EXPECT_EQ(XVTaskUtils::shellRun("echo 'a b'; x", false), QStringLiteral("<-c><echo 'a b'; x>"));
}

TEST(XVTaskUtils, WhichAsksTheShellWithTheNameAsOneWord)
{
    ScopedUserShell shell(kShell);
    const std::optional<QString> sh = XVTaskUtils::which("sh", false);
    ASSERT_TRUE(sh);
    EXPECT_TRUE(sh->endsWith("/sh"));
    // The login flag must not change the answer.
    EXPECT_EQ(XVTaskUtils::which("sh", true), sh);
    EXPECT_EQ(XVTaskUtils::which("", false), std::nullopt);
    EXPECT_EQ(XVTaskUtils::which("no-such-command-kestrix", false), std::nullopt);

    const QString dir = kestest::makeTempDir();
    const QString marker = dir + "/injected";
    // Each name would create the marker if it were pasted into the command line unquoted, and the
    // first also tries to close a single quote around it. Quoted as one word, each is just a
    // command that does not exist.
    for (const QString &hostile :
         {"x'; touch " + marker + "; '", "x; touch " + marker, "$(touch " + marker + ")",
          "`touch " + marker + "`", "x\ntouch " + marker}) {
        SCOPED_TRACE(hostile.toStdString());
        EXPECT_EQ(XVTaskUtils::which(hostile, false), std::nullopt);
    }
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(XVTaskUtils, UserShellComesFromTheEnvironment)
{
    // Drops a shell remembered from earlier, so that the next call reads SHELL again.
    XVTaskUtils::setUserShellForTesting(QUrl());
    {
        ScopedEnv env("SHELL", QByteArray("/usr/bin/some shell"));
        EXPECT_EQ(XVTaskUtils::userShell(), QUrl::fromLocalFile("/usr/bin/some shell"));
        ScopedEnv changed("SHELL", QByteArray("/bin/other"));
        EXPECT_EQ(XVTaskUtils::userShell(), QUrl::fromLocalFile("/usr/bin/some shell")); // made once
    }
    // Needed again, or the shell remembered in the block above would be returned here.
    XVTaskUtils::setUserShellForTesting(QUrl());
    {
        ScopedEnv env("SHELL", std::nullopt);
        // SHELL is unset, so the result depends on the machine; the test asks just for an absolute
        // local path.
        const QUrl fallback = XVTaskUtils::userShell();
        EXPECT_TRUE(fallback.isLocalFile());
        EXPECT_TRUE(fallback.toLocalFile().startsWith('/'));
    }
    // Forgets the fallback, so that later tests do not inherit it.
    XVTaskUtils::setUserShellForTesting(QUrl());
}

TEST(XVTaskUtils, TheAccountsEntriesComeFromThePasswordDatabase)
{
    // The program's own environment may lack them or say otherwise; children get the account's.
    ScopedEnv home("HOME", QByteArray("/nowhere"));
    ScopedEnv user("USER", std::nullopt);
    // Clears what an earlier call may have left, so the entries are built while HOME and USER are
    // wrong.
    XVTaskUtils::setAccountEnvironmentForTesting(std::nullopt);
    const passwd *entry = ::getpwuid(::getuid());
    ASSERT_TRUE(entry);
    const QString name = QString::fromLocal8Bit(entry->pw_name);
    // An empty shell field in the password database stands for /bin/sh.
    const QString shell =
        *entry->pw_shell ? QString::fromLocal8Bit(entry->pw_shell) : QStringLiteral("/bin/sh");
    EXPECT_EQ(XVTaskUtils::accountEnvironment(),
              (QMap<QString, QString>{{"HOME", QString::fromLocal8Bit(entry->pw_dir)},
                                      {"USER", name},
                                      {"LOGNAME", name},
                                      {"SHELL", shell}}));
    // An override replaces the whole map; USER, LOGNAME and SHELL are not filled in beside it.
    XVTaskUtils::setAccountEnvironmentForTesting(QMap<QString, QString>{{"HOME", "/h"}});
    EXPECT_EQ(XVTaskUtils::accountEnvironment(), (QMap<QString, QString>{{"HOME", "/h"}}));
    XVTaskUtils::setAccountEnvironmentForTesting(std::nullopt);
}

} // namespace
