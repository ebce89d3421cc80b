// Shell scripts from scripts with real processes: the $ tag's quoting and configuration, the options of
// runShellScript and runShellScriptFile, the task's exact environment, its failures, login mode, and
// stopping, which ends the child and everything in its process group.

#include "Kes/runtime/KesShellScript.h"
#include "Kes/runtime/KesShellTag.h"
#include "XVKit/XVTaskUtils.h"

#include "OutsideScriptsFixture.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>

using runtimetest::OutsideScriptsFixture;

namespace {

// Decodes UTF-8, so a non-ASCII character in a script literal reaches the engine as one character.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Adds to the fixture what the shell tests share: taking back the overrides of shell and account,
// and turning a settled promise into comparable JSON.
class KesShellScriptTests : public OutsideScriptsFixture {
protected:
    void TearDown() override
    {
        // Both overrides are static settings that would carry over into the next test. They are
        // reset here and not at the end of a test body because TearDown also runs after a failed
        // ASSERT.
        XVTaskUtils::setUserShellForTesting(QUrl());
        XVTaskUtils::setAccountEnvironmentForTesting(std::nullopt);
        OutsideScriptsFixture::TearDown();
    }

    /// JSON of what a rejected promise carries, or "resolved <value>".
    QString settled(const QString &promise, KesRuntimePhase phase = KesRuntimePhase::Action)
    {
        // Both outcomes go through a single then, so the result is either a string or a
        // five-element array. Properties the error does not have are undefined, which JSON writes
        // as null inside an array; failures before a process exists show up as four nulls.
        return resultJSON(runAsync(
            QStringLiteral(
                "return %1.then(r => 'resolved ' + r, e => [e.message, e.status, e.terminationReason,"
                " e.stdout, e.stderr]);")
                .arg(promise),
            phase));
    }
};

/// The process is gone or only a zombie waiting for a reaper that is not ours.
bool processEnded(qint64 pid)
{
    // Linux only: /proc has a folder for a process until it has been reaped, so a file that cannot
    // be opened means the process is gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The command name stands in parentheses and may itself hold spaces or a ')', so the search
    // runs from the end. In "123 (sleep) Z 1" the last ')' is at 10 and the state letter at 12.
    const qsizetype close = line.lastIndexOf(')');
    // Without a ')' the answer is false, meaning not known to have ended. An empty read from a
    // process that vanished after the open lands here, and callers that poll simply ask again.
    return close >= 0 && line.mid(close + 2, 1) == "Z";
}

} // namespace

// With cat as interpreter, stdout is the script text itself: prefix, line feed, then the template
// with each substitution quoted. A quote inside a value closes the string, adds an escaped quote
// and reopens it, so it's becomes 'it'\''s'.
TEST_F(KesShellScriptTests, TheTagQuotesSubstitutionsAfterTheStrictPrefix)
{
    // /bin/cat shows exactly what the interpreter is given on standard input.
    EXPECT_EQ(resultJSON(runAsync(s("const r = await $({interpreter: '/bin/cat'})`echo ${\"it's\"} done`;"
                                    " return [r.stdout, r.status, r.stderr, Object.keys(r), String(r)];"))),
              s(R"(["set -euo pipefail\necho 'it'\\''s' done",0,"",["stdout","stderr","status"],)"
                R"("set -euo pipefail\necho 'it'\\''s' done"])"));
    // The unconfigured tag runs the default interpreter; toString drops the final line end only.
    EXPECT_EQ(resultJSON(runAsync(s("const r = await $`printf '%s\\n\\n' ${\"it's\"}`;"
                                    " return [r.stdout, r.toString(), `${r}`];"))),
              s(R"(["it's\n\n","it's","it's"])"));
    EXPECT_TRUE(m_recording->messages().join('\n').contains(
        s("Launching task: %1").arg(KesShellTagDefaultInterpreter())));
    // The two arguments are the array of template pieces and the one substitution.
    EXPECT_TRUE(m_recording->messages().contains(s("Script called '$' with 2 argument(s)")));

    // A custom quote is called for each array element, and the results are joined by spaces: [1,
    // 'c'] gives <1> <c>. With the default quoting an empty array becomes '', which the shell
    // still counts as an argument, and numbers are quoted like strings.
    const struct {
        const char *tag, *expected;
    } cases[] = {
        {"$({interpreter: '/bin/cat', quote: t => '<' + t + '>'})`a ${'b'} ${[1, 'c']}`", "a <b> <1> <c>"},
        {"$({interpreter: '/bin/cat', prefix: null})`x`", "x"},
        {"$({interpreter: '/bin/cat', prefix: 'set -e'})`x`", "set -e\nx"},
        {"$({interpreter: '/bin/cat', prefix: null})`${['a b', \"c'd\"]}|${[]}|${5}|${-0.5}`",
         "'a b' 'c'\\''d'||'5'|'-0.5'"},
        // Raw pieces: escape sequences reach the shell as written.
        {"$({interpreter: '/bin/cat', prefix: null})`a\\tb`", "a\\tb"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        // Compares stdout and not the result's string form, so that a line end added after the
        // script would show.
        EXPECT_EQ(resultText(runAsync(s("return (await %1).stdout;").arg(s(c.tag)))), s(c.expected));
    }
    // A previous result stands for its output without the final line end.
    EXPECT_EQ(resultText(runAsync(
                  s("const first = await $`printf 'x\\n\\n'`;"
                    " return (await $({interpreter: '/bin/cat', prefix: null})`${first}`).stdout;"))),
              s("'x'"));
}

// These errors must be thrown by the call itself, before there is a promise, so they are checked
// with thrownIn, which answers "no throw" when nothing was thrown.
TEST_F(KesShellScriptTests, TagRefusalsThrowAtTheCallWithPositions)
{
    // Positions count substitutions from 0, not template pieces: in `a ${'x'} ${NaN}` the NaN is
    // at position 1. An array's element is reported at the position of the array. An empty
    // template is refused although the default prefix would still give the interpreter some text,
    // and an error thrown by a custom quote passes through unchanged.
    const struct {
        const char *expression, *message;
    } cases[] = {
        {"$`${[[1]]}`", "Interpolated array at position 0 may not hold nested arrays"},
        {"$`a ${'x'} ${NaN}`", "Interpolated number at position 1 is not finite"},
        {"$`${Infinity}`", "Interpolated number at position 0 is not finite"},
        {"$`${null}`",
         "Interpolated value at position 0 must be a string, a finite number, a shell script result, "
         "or an array of those"},
        {"$`${'a'}${undefined}`",
         "Interpolated value at position 1 must be a string, a finite number, a shell "
         "script result, or an array of those"},
        {"$`${{}}`",
         "Interpolated value at position 0 must be a string, a finite number, a shell script result, "
         "or an array of those"},
        {"$`${'a'} ${[{}]}`",
         "Interpolated array at position 1 may only hold strings, finite numbers and shell script results"},
        {"$('echo hi')", "$ must be called as a template tag: $`...`"},
        {"$()", "$ must be called as a template tag: $`...`"},
        {"$({prefix: null})({})", "This tag is already configured"},
        {"$({}, {})", "$ takes a single options object"},
        {"$({shell: 'x'})", "Unknown option 'shell'"},
        {"$({quote: 5})", "quote must be a function"},
        {"$({interpreter: ''})", "interpreter must be a non-empty string"},
        {"$({quote: () => 5})`${'x'}`", "quote must return a string"},
        {"$({quote: () => { throw new Error('own failure'); }})`${'x'}`", "own failure"},
        {"$({shellMode: 'zsh'})`x`", "shellMode must be \"login\", \"nonlogin\" or \"none\""},
        {"$({interpreter: '/bin/sh'})``", "Empty script"},
        {"$({prefix: null})`echo`", "no throw"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expression);
        // The last entry of the table is a valid call that expects "no throw", which shows that
        // the other rows fail for their own reasons and not because of the setup.
        EXPECT_EQ(thrownIn(s(c.expression)), s(c.message));
    }
    // The configured tag keeps its options hidden and fixed.
    EXPECT_EQ(
        resultJSON(runBody(s("const t = $({prefix: null}); const d = Object.getOwnPropertyDescriptor(t,"
                             " '__kestrixShellOptions'); return [d.writable, d.enumerable, d.configurable,"
                             " typeof t];"))),
        s("[false,false,false,\"function\"]"));
}

TEST_F(KesShellScriptTests, OptionsAreCheckedBeforeAnythingRuns)
{
    // Both files exist, so a row naming one of them fails on the option it is about and not on a
    // missing file. Neither is made executable.
    writeFile(s("s.sh"), "echo file");
    writeFile(s("plain.sh"), "echo plain");
    // Inline source travels on standard input, which rules out stdin, and arguments are refused
    // even as an empty array. A path leading out of the package gets the same message as a missing
    // file. prefix: null is accepted in both forms, although a text prefix is refused for a file.
    const struct {
        const char *expression, *message;
    } cases[] = {
        {"kestrix.runShellScript('x', {interpreter: '/bin/sh', stdin: 'a'})",
         "stdin is not available with inline source (the script itself is delivered on stdin)"},
        {"kestrix.runShellScript('x', {interpreter: '/bin/sh', arguments: []})",
         "arguments are not available with inline source"},
        {"kestrix.runShellScriptFile('s.sh', {interpreter: '/bin/sh', prefix: 'p'})",
         "prefix is not available with a script file"},
        {"kestrix.runShellScript('x', {interpreter: '/bin/sh', bogus: 1})", "Unknown option 'bogus'"},
        {"kestrix.runShellScript('x', {interpreter: 5})", "interpreter must be a non-empty string"},
        {"kestrix.runShellScript('x', {interpreter: '/bin/sh', shellMode: 'zsh'})",
         "shellMode must be \"login\", \"nonlogin\" or \"none\""},
        {"kestrix.runShellScriptFile('s.sh', {interpreter: '/bin/sh', stdin: 5})", "stdin must be a string"},
        {"kestrix.runShellScriptFile('s.sh', {interpreter: '/bin/sh', arguments: ['a', 1]})",
         "arguments must be an array of strings"},
        {"kestrix.runShellScriptFile('s.sh', {interpreter: '/bin/sh', arguments: 'a'})",
         "arguments must be an array of strings"},
        {"kestrix.runShellScript('x', {interpreter: '/bin/sh', prefix: 5})", "prefix must be a string"},
        {"kestrix.runShellScript('x', {interpreter: '/bin/sh', env: 'A=1'})",
         "env must be an object with string values"},
        {"kestrix.runShellScript('x', {interpreter: '/bin/sh', env: {'A=B': '1'}})",
         "Invalid environment variable name"},
        {"kestrix.runShellScript('x', {interpreter: '/bin/sh', env: {'': '1'}})",
         "Invalid environment variable name"},
        {"kestrix.runShellScript('x', {interpreter: '/bin/sh', env: {A: 1}})", "env values must be strings"},
        {"kestrix.runShellScript('', {interpreter: '/bin/sh'})", "Empty script"},
        {"kestrix.runShellScript('echo')", "An interpreter is required for inline source"},
        {"kestrix.runShellScriptFile('missing.sh', {interpreter: '/bin/sh'})",
         "No file 'missing.sh' in the package"},
        {"kestrix.runShellScriptFile('../outside.sh', {interpreter: '/bin/sh'})",
         "No file '../outside.sh' in the package"},
        {"kestrix.runShellScriptFile('plain.sh')",
         "An interpreter is required unless the script file is executable with a shebang (#!) line"},
        {"kestrix.runShellScriptFile('')", "A file path is required"},
        {"kestrix.runShellScriptFile(5)", "A file path is required"},
        {"kestrix.runShellScript('echo', {interpreter: '/bin/sh', prefix: null})", "no throw"},
        {"kestrix.runShellScriptFile('s.sh', {interpreter: '/bin/sh', prefix: null})", "no throw"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expression);
        // The two rows that expect "no throw" pass as soon as the call returns; how their
        // processes end is not looked at here.
        EXPECT_EQ(thrownIn(s(c.expression)), s(c.message));
    }
}

TEST_F(KesShellScriptTests, FilesRunFromThePackageFolder)
{
    // Shows three things in one output: the first argument, everything on standard input, and the
    // working folder. 'a b' must arrive as one argument.
    writeFile(s("s.sh"), "printf 'file:%s:%s:' \"$1\" \"$(cat)\"; pwd");
    // The last argument makes the file executable; together with the #! line this lets it run
    // without an interpreter option.
    writeFile(s("run.sh"), "#!/bin/sh\necho shebang \"$1\"\n", true);
    // The links in the path are resolved, because pwd in the child prints the real folder while
    // the temporary folder may be reached through a link.
    const QString folder = QFileInfo(m_folder).canonicalFilePath();
    EXPECT_EQ(resultText(runAsync(s("return (await kestrix.runShellScriptFile('s.sh', {interpreter: 'sh',"
                                    " arguments: ['a b'], stdin: 'in'})).stdout;"))),
              s("file:a b:in:%1\n").arg(folder));
    EXPECT_EQ(resultText(runAsync(
                  s("return String(await kestrix.runShellScriptFile('run.sh', {arguments: ['x']}));"))),
              s("shebang x"));
    EXPECT_EQ(resultText(runAsync(
                  s("return String(await kestrix.runShellScript('pwd', {interpreter: '/bin/sh'}));"))),
              folder);
    // $0 is the interpreter's path because the script comes through standard input and has no file
    // name. The prefix is run as a line of its own ahead of the source.
    EXPECT_EQ(resultText(runAsync(s("return String(await kestrix.runShellScript('echo \"$0\"; echo body',"
                                    " {interpreter: '/bin/sh', prefix: 'echo prefix'}));"))),
              s("prefix\n/bin/sh\nbody"));
}

TEST_F(KesShellScriptTests, FailuresRejectWithWhatTheProcessDid)
{
    // An existing file without execute permission, used below as an interpreter.
    const QString plain = writeFile(s("plain.sh"), "echo plain");
    // The message is standard error with the white space around it trimmed, while the stderr
    // property keeps the text as written.
    EXPECT_EQ(settled(s("kestrix.runShellScript(\"echo out; echo '  bad thing ' >&2; exit 1\", {interpreter: "
                        "'/bin/sh'})")),
              s(R"(["bad thing",1,"exit","out\n","  bad thing \n"])"));
    // With nothing on standard error, the message is made from the exit status.
    EXPECT_EQ(settled(s("kestrix.runShellScript('exit 3', {interpreter: '/bin/sh'})")),
              s(R"(["Script exited with status 3.",3,"exit","",""])"));
    // The shell kills itself, so status holds the signal number and terminationReason tells it
    // apart from an exit with status 9. Output written before the signal is kept.
    EXPECT_EQ(settled(s("kestrix.runShellScript('echo half; kill -9 $$', {interpreter: '/bin/sh'})")),
              s(R"(["Script terminated by uncaught signal 9.",9,"uncaughtSignal","half\n",""])"));
    // The tag fails the same way under its own name.
    EXPECT_EQ(settled(s("$`echo nope >&2; false`")), s(R"(["nope",1,"exit","","nope\n"])"));
    // An interpreter that cannot be found rejects the promise, unlike the option errors above,
    // which are thrown at the call. No process ran, so status, reason and both streams are null.
    EXPECT_EQ(
        settled(s("kestrix.runShellScript('x', {interpreter: 'kestrix-no-such-interpreter'})")),
        s(R"(["No such executable in standard locations: kestrix-no-such-interpreter. Give an absolute path )"
          R"(for an interpreter installed elsewhere.",null,null,null,null])"));
    // An absolute path is not searched for in the standard locations, hence the shorter message.
    EXPECT_EQ(settled(s("kestrix.runShellScript('x', {interpreter: '/nonexistent/sh'})")),
              s(R"(["No such executable: /nonexistent/sh",null,null,null,null])"));
    // A file that exists but may not be executed is reported like one that is absent.
    EXPECT_EQ(settled(s("kestrix.runShellScript('x', {interpreter: '%1'})").arg(plain)),
              s(R"(["No such executable: %1",null,null,null,null])").arg(plain));
    // Standard error is cut to 1000 units in the message, not in the property.
    EXPECT_EQ(
        resultJSON(runAsync(s("return kestrix.runShellScript(\"head -c 1500 /dev/zero | tr '\\\\0' x >&2;"
                              " exit 2\", {interpreter: '/bin/sh'}).catch(e => [e.message.length,"
                              " e.message.endsWith('x\\u2026'), e.stderr.length]);"))),
        s("[1001,true,1500]"));
}

// The limit itself is still allowed: 16 * 1024 * 1024 = 16777216 bytes resolve, and 17000000
// reject. The size error also takes precedence over an ordinary failure, as the row ending in exit
// 1 shows.
TEST_F(KesShellScriptTests, OutputBeyondTheCapRejectsAsTooLarge)
{
    // What a script wrote past 16 MiB on either stream is lost: never a result, and never the status a
    // broken pipe leaves behind (the tag's pipefail turns `yes | head` into 141).
    struct Case {
        // The first two rows read the length from the result. Each zero byte decodes to one
        // character, so length and byte count agree.
        const char *promise, *outcome;
    } cases[] = {
        {"kestrix.runShellScript('head -c 16777216 /dev/zero', {interpreter: '/bin/sh'})"
         ".then(r => r.stdout.length)",
         "16777216"},
        {"kestrix.runShellScript('head -c 17000000 /dev/zero', {interpreter: '/bin/sh'})"
         ".then(r => r.stdout.length)",
         "Script output is too large (more than 16777216 bytes)."},
        {"kestrix.runShellScript('head -c 17000000 /dev/zero >&2; exit 1', {interpreter: '/bin/sh'})",
         "Script output is too large (more than 16777216 bytes)."},
        {"$`yes | head -c 17000000`", "Script output is too large (more than 16777216 bytes)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.promise);
        // A rejection is turned into its message and a success into the length as text, so one
        // comparison serves both kinds of row.
        EXPECT_EQ(resultText(runAsync(s("return %1.catch(e => e.message);").arg(s(c.promise)))),
                  s(c.outcome));
    }
}

// Checks the variables as a whole list, so an extra one inherited from the test process fails as
// surely as a missing one. The last check counts characters: "héllo→" has 6 but takes 9 bytes in
// UTF-8, so wc -m gives 6 only if the child's locale is a UTF-8 one.
TEST_F(KesShellScriptTests, TheTaskGetsExactlyTheBaseEnvironmentAndTheGivenVariables)
{
    // The language depends on the locales installed on the machine, so it is looked up here and
    // put into the expected list further down.
    const QString language = KesShellScript::baseEnvironment().value(s("LANG"));
    EXPECT_TRUE(language == s("en_US.UTF-8") || language == s("C.UTF-8")) << language.toStdString();
    // The equality runs both ways: en_US.UTF-8 must be chosen when it is available, and must not
    // be when it is missing.
    EXPECT_EQ(language == s("en_US.UTF-8"), KesShellScript::localeAvailable(s("en_US.UTF-8")));
    // A fixed account makes the listing independent of whoever runs the tests. The script passes
    // its own USER, and the expected "given" shows that its variables win over the account's.
    XVTaskUtils::setAccountEnvironmentForTesting(QMap<QString, QString>{{s("HOME"), s("/home/kes")},
                                                                        {s("USER"), s("kes")},
                                                                        {s("LOGNAME"), s("kes")},
                                                                        {s("SHELL"), s("/bin/zsh")}});
    // env itself is the program: it prints the environment it was given, nothing added by a shell.
    EXPECT_EQ(
        resultJSON(runAsync(
            s("const r = await kestrix.runShellScript('ignored', {interpreter: '/usr/bin/env',"
              " env: {EXTRA: 'secret value', USER: 'given'}}); return String(r).split('\\n').sort();"))),
        s(R"(["EXTRA=secret value","HOME=/home/kes","LANG=%1","LOGNAME=kes","PATH=/usr/bin:/bin:/usr/sbin:/sbin","SHELL=/bin/zsh","USER=given"])")
            .arg(language));
    // The debug output names the variables, never their values.
    const QString launched = m_recording->messages().filter(s("Launching task: /usr/bin/env")).join('\n');
    // The name has to appear in the launch message, so the check after it cannot pass merely
    // because no such message was found.
    EXPECT_TRUE(launched.contains(s("EXTRA"))) << launched.toStdString();
    EXPECT_FALSE(launched.contains(s("secret value")));
    // A selection outside ASCII survives the locale: characters, not bytes.
    EXPECT_EQ(resultText(runAsync(s("return String(await $`printf '%s' ${'h\u00e9llo\u2192'} | wc -m`);")))
                  .trimmed(),
              s("6"));
}

TEST_F(KesShellScriptTests, ShellModesRunTheUsersShellWithTheQuotedCommandLine)
{
    const QString shell =
        writeFile(s("fakeshell"), "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done\n", true);
    // Has to be set before the scripts run, since the shell modes start this shell and not the
    // interpreter directly.
    XVTaskUtils::setUserShellForTesting(QUrl::fromLocalFile(shell));
    writeFile(s("s.sh"), "echo s");
    const QString script = QUrl::fromLocalFile(m_folder + s("/s.sh")).toLocalFile();
    // Login mode passes -lc. The command line first has the interpreter print a mark to standard
    // error, framed by the byte written as octal 036, and then runs the script. Interpreter, path
    // and arguments are quoted one by one, as in the tag.
    EXPECT_EQ(resultText(
                  runAsync(s("return String(await kestrix.runShellScriptFile('s.sh', {interpreter: '/bin/sh',"
                             " shellMode: 'login', arguments: [\"it's\"]}));"))),
              s("[-lc]['/bin/sh' '-c' 'printf \"\\036kestrix-script\\036\" >&2'; '/bin/sh' '%1' 'it'\\''s']")
                  .arg(script));
    // Non-login mode passes -c. For inline source the second command is the interpreter alone,
    // because the script text comes through standard input.
    EXPECT_EQ(
        resultText(runAsync(s("return String(await kestrix.runShellScript('ignored', {interpreter: '/bin/sh',"
                              " shellMode: 'nonlogin'}));"))),
        s("[-c]['/bin/sh' '-c' 'printf \"\\036kestrix-script\\036\" >&2'; '/bin/sh']"));

    // A real shell: what its start-up files write to standard error before the mark is not the script's.
    const QString home = m_folder + s("/home");
    QDir().mkpath(home);
    // A login bash reads this file from HOME, which the next line points at the folder, so the
    // profile's complaint comes before the mark.
    writeFile(s("home/.bash_profile"), "echo 'profile: command not found' >&2\n");
    XVTaskUtils::setAccountEnvironmentForTesting(QMap<QString, QString>{{s("HOME"), home}});
    XVTaskUtils::setUserShellForTesting(QUrl::fromLocalFile(s("/bin/bash")));
    // Both the message and the stderr property hold only what came after the mark. Without the
    // cut, the profile's complaint would be taken for the reason of the failure.
    EXPECT_EQ(settled(s("kestrix.runShellScript('echo own words >&2; exit 4', {interpreter: '/bin/sh',"
                        " shellMode: 'login'})")),
              s(R"(["own words",4,"exit","","own words\n"])"));
    // The part before the mark is not dropped: it goes to the debug output, where a broken profile
    // can still be noticed.
    EXPECT_TRUE(m_recording->messages().contains(
        s("The shell's start-up files wrote to stderr:\nprofile: command not found\n")))
        << m_recording->messages().join('\n').toStdString();
}

// Runs a shell with a background child that ignores SIGTERM, stops the invocation through its
// token, and then follows what becomes of the result, the grandchild and the shell in turn.
TEST_F(KesShellScriptTests, StoppingEndsTheRunTheChildAndItsGroup)
{
    const QString pidFile = m_folder + s("/grandchild.pid");
    // An ignored signal stays ignored across exec, so sleep does not react to SIGTERM either. exec
    // also keeps the process id, so the number from $! is that of sleep itself. The wait keeps the
    // shell alive until it is stopped.
    KesJSFunctionExecutor::Call call = callOf(
        s("f"),
        s("({ f() { return kestrix.runShellScript(\"(trap '' TERM; exec sleep 60) & echo $! > %1; wait\","
          " {interpreter: '/bin/sh'}).then(v => 'resolved ' + v, e => 'rejected ' + e.message); } })")
            .arg(pidFile),
        KesRuntimePhase::Action);
    // The frame is made here so that the test can attach a state whose stop token it holds. That
    // has to be done before start, which takes the call over.
    call.frame =
        KesRuntimeFrame::frameWithHost(m_host, KesRuntimePhase::Action, s("f"), call.event->methods());
    const KesRuntimeInvocationStatePtr state = KesRuntimeInvocationState::stateWithMethodsEnabled(true, 0);
    call.frame->setState(state);
    start(std::move(call));
    // Waits for content and not for the file: the shell's redirection creates the file before echo
    // writes the number.
    ASSERT_TRUE(kestest::pumpUntil([&] { return QFileInfo(pidFile).size() > 0; }, 10000));
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const qint64 grandchild = file.readAll().trimmed().toLongLong();
    // toLongLong gives 0 for text that is no number, and kill with 0 would signal the test's own
    // process group, so the test must not go on with it.
    ASSERT_GT(grandchild, 0);
    // Shows that the process was running before the stop; otherwise the later check would pass for
    // one that had never lived.
    ASSERT_FALSE(processEnded(grandchild));
    // This is the only thing that ends the run, since the script would otherwise wait for the full
    // 60 seconds.
    state->stopToken()->cancel();
    ASSERT_TRUE(waitForResult());
    // The run ends as stopped at once; the task's late settling finds it over and changes nothing.
    EXPECT_EQ(m_result->status(), KesExecutionStatusStopped);
    // The grandchild ignored SIGTERM; the group's SIGKILL after the shell ended took it too.
    EXPECT_TRUE(kestest::pumpUntil([&] { return processEnded(grandchild); }, 5000));
    // Clears up after a failed expectation, so that the sleep does not outlive the test. The check
    // above is an EXPECT so that this line is still reached.
    if (!processEnded(grandchild))
        ::kill(pid_t(grandchild), SIGKILL);
    // 15 is SIGTERM: the shell itself ended by the first signal, and only the grandchild needed
    // the stronger one. The message may come after the result, so it is waited for.
    EXPECT_TRUE(kestest::pumpUntil(
        [&] { return m_recording->messages().contains(s("Task terminated. Status: 15, Reason: 2")); }, 5000))
        << m_recording->messages().join('\n').toStdString();
}

// The host loses the entitlement first and stays without it, so the later cases show which check
// comes first when a frame's phase forbids the call as well.
TEST_F(KesShellScriptTests, FramesWithoutTheEntitlementOrMethodsRefuse)
{
    useEntitlement(false);
    EXPECT_EQ(thrownIn(s("kestrix.runShellScript('x', {interpreter: '/bin/sh'})")),
              s("Using runShellScript requires the 'script' entitlement"));
    // The call gives no interpreter and this test writes no s.sh, yet the message is about the
    // entitlement, so that check comes before those of the options and the file.
    EXPECT_EQ(thrownIn(s("kestrix.runShellScriptFile('s.sh')")),
              s("Using runShellScriptFile requires the 'script' entitlement"));
    EXPECT_EQ(thrownIn(s("$`echo`")), s("Using $ requires the 'script' entitlement"));
    // The harness may run them whatever its host holds.
    EXPECT_EQ(thrownIn(s("$`echo`"), KesRuntimePhase::Harness), s("no throw"));
    // The entitlement is still missing here, but the message is about the time of the call: the
    // phase is checked first.
    EXPECT_EQ(
        thrownIn(s("kestrix.runShellScript('x', {interpreter: '/bin/sh'})"), KesRuntimePhase::Population),
        s("Method may not be called at this time"));
    EXPECT_EQ(thrownIn(s("$`echo`"), KesRuntimePhase::Population), s("$ may not be used at this time"));

    // The routine itself, reached in a frame that allows no asynchronous work.
    KesJSQueues::runSyncOnJSQueue([this] {
        const platform::JSContextPtr context = m_global->value().context();
        // Puts a native function on the global object that calls the routine directly, going round
        // the checks made by the kestrix methods and by $. The refusal expected below therefore
        // has to come from the routine itself.
        context->globalObject().setProperty(
            s("direct"), context->makeFunction(s("direct"), [](const platform::JSCall &call) {
                const platform::JSValue promise =
                    KesRunShellScript(s("runShellScript"), s("x"), std::nullopt, call.argument(0));
                // The routine can give back an empty value instead of a promise; it is turned into
                // undefined so that the script gets a proper value.
                return promise.isEmpty() ? call.undefinedValue() : promise;
            }));
    });
    // The message starts with the name handed to the routine, runShellScript, and not with direct,
    // the name the script called.
    EXPECT_EQ(thrownIn(s("direct({interpreter: '/bin/sh'})"), KesRuntimePhase::Population),
              s("runShellScript may not be used at this time"));
}
