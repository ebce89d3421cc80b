// Shell-script actions: the configuration table (the shebang rules, interpreter names), real child
// processes (the environment, standard input, exit statuses and standard error), the interpreter looked
// up once per process, and an "Interpreter" that tries to inject a command.

#include "Kes/actions/services/KesShellScriptService.h"

#include "ServiceKindFixture.h"

#include "XVKit/XVTaskUtils.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using servicetest::File;

// Shell-script actions are declared as JSON, loaded through the service fixture and, in all but
// the configuration table, performed as real child processes whose status, text and failure reason
// are compared. Tests that need a particular shell, account or interpreter look-up replace it
// through static setters before performing. Those replacements outlive a test, so the tear-down
// undoes them. Scripts, tools and home folders are real files below the fixture's temporary
// folder.
class KesShellScriptServiceTest : public servicetest::ServiceKindFixture {
protected:
    void TearDown() override
    {
        // An empty function, nullopt and an empty URL remove the replacements. This happens here
        // rather than at the end of a test because a failed ASSERT leaves the test body early,
        // while TearDown still runs.
        KesShellScriptService::setShellLookupForTesting({});
        XVTaskUtils::setAccountEnvironmentForTesting(std::nullopt);
        XVTaskUtils::setUserShellForTesting(QUrl());
        ServiceKindFixture::TearDown();
    }
    static QByteArray config(const QString &action, const QString &root = QString())
    {
        // The comma is added only after a non-empty root, since a stray one would make the JSON
        // invalid. Both values go into a single arg() call, which replaces in one pass, so a "%1"
        // inside the root text would not be filled with the action.
        return QStringLiteral(R"({"Name": "Shell", "Identifier": "com.example.shell", %1
                                  "Actions": [%2]})")
            .arg(root.isEmpty() ? QString() : root + QLatin1Char(','), action)
            .toUtf8();
    }
};

TEST_F(KesShellScriptServiceTest, ConfigurationTable)
{
    // The files differ in the three things the table's rules turn on: the executable flag, a "#!"
    // line and the .sh suffix.
    const File plain{"run", "echo plain\n", false};
    const File executableWithout{"run", "echo no shebang\n", true};
    const File executableWith{"run", "#!/bin/sh\necho with\n", true};
    const File shFile{"run.sh", "echo sh\n", false};
    struct Case {
        const char *name;
        QString action;
        QString root;
        QList<File> files;
        QString failure;     // "" when it loads
        // Empty together with an empty failure means the action loads without an interpreter of
        // its own, as for the file whose "#!" line names one.
        QString interpreter; // when it loads
    };
    // Versions 4000 and 4035 fall on either side of a rule change: the same plain file loads with
    // /bin/sh at 4000 and is refused at 4035, while run.sh still gets /bin/sh at 4035. Both stay
    // below the bundle version 5000 that the fixture sets, the highest an extension may ask for.
    const QList<Case> cases = {
        {"both",
         R"({"Title": "A", "Shell Script": "echo", "Shell Script File": "run", "Interpreter": "/bin/sh"})",
         "",
         {plain},
         "Action \"A\": Only one of 'shell script' or 'shell script file' can be specified, not both.",
         ""},
        {"inline needs an interpreter",
         R"({"Title": "A", "Shell Script": "echo"})",
         "",
         {},
         "Action \"A\": No interpreter specified for shell script: add the key \"Interpreter\" (for example "
         "\"/bin/sh\")",
         ""},
        {"bad mode",
         R"({"Title": "A", "Shell Script": "echo", "Interpreter": "/bin/sh", "Shell Mode": "sudo"})",
         "",
         {},
         "Action \"A\": 'shell mode' must be 'login', 'nonlogin' or 'none'.",
         ""},
        {"root interpreter",
         R"({"Title": "A", "Shell Script": "echo"})",
         R"("Interpreter": "/bin/bash")",
         {},
         "",
         "/bin/bash"},
        {"old plain file",
         R"({"Title": "A", "Shell Script File": "run"})",
         R"("Kestrix Version": 4000)",
         {plain},
         "",
         "/bin/sh"},
        {"old shebang file",
         R"({"Title": "A", "Shell Script File": "run"})",
         R"("Kestrix Version": 4000)",
         {executableWith},
         "",
         ""},
        {"new executable without shebang",
         R"({"Title": "A", "Shell Script File": "run"})",
         R"("Kestrix Version": 4035)",
         {executableWithout},
         "Action \"A\": Executable script 'run' requires shebang (!#)",
         ""},
        {"new plain file",
         R"({"Title": "A", "Shell Script File": "run"})",
         R"("Kestrix Version": 4035)",
         {plain},
         "Action \"A\": No interpreter specified for shell script: add the key \"Interpreter\" (for example "
         "\"/bin/sh\") or begin the file with \"#!\"",
         ""},
        {"new sh file keeps the old rule",
         R"({"Title": "A", "Shell Script File": "run.sh"})",
         R"("Kestrix Version": 4035)",
         {shFile},
         "",
         "/bin/sh"},
        {"command text",
         R"({"Title": "A", "Shell Script": "echo", "Interpreter": "bash;touch marker"})",
         "",
         {},
         "Action \"A\": Interpreter 'bash;touch marker' must be an absolute path or a command name of "
         "letters, digits, "
         "'.', '_', "
         "'+' and '-'.",
         ""},
        {"an option",
         R"({"Title": "A", "Shell Script": "echo", "Interpreter": "-c"})",
         "",
         {},
         "Action \"A\": Interpreter '-c' must be an absolute path or a command name of letters, digits, '.', "
         "'_', '+' and "
         "'-'.",
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KesErrorPtr error;
        const auto made = declared(config(c.action, c.root), c.files, &error);
        if (!c.failure.isEmpty()) {
            EXPECT_FALSE(made);
            // A missing error compares as an empty string, which cannot equal the non-empty
            // expected text, so the case fails instead of dereferencing null.
            EXPECT_EQ(error ? error->localizedDescription() : QString(), c.failure);
            continue;
        }
        ASSERT_TRUE(made) << text(error);
        const auto service = std::dynamic_pointer_cast<KesShellScriptService>(firstService(made));
        ASSERT_TRUE(service);
        EXPECT_EQ(service->scriptInterpreterString(), c.interpreter);
    }
    // A hyphen is fine inside a name, as in x-y_z, but not at its start, where "-i" would read as
    // an option.
    for (const char *name : {"bash", "python3.11", "g++", "x-y_z"})
        EXPECT_TRUE(KesShellScriptService::isValidInterpreterName(name)) << name;
    // The slash case is a relative path, which is neither a command name nor an absolute path. The
    // last case is one accented letter in UTF-8, hence fromUtf8: only ASCII letters count.
    for (const char *name : {"", "-i", "a b", "a/b", "$(id)", "a;b", "a\nb", "\xc3\xa9"})
        EXPECT_FALSE(KesShellScriptService::isValidInterpreterName(QString::fromUtf8(name))) << name;
}

TEST_F(KesShellScriptServiceTest, ScriptsRunAsChildProcesses)
{
    // The tests below pick these actions by position, 0 to 4, so a new one belongs at the end. The
    // Stdin action names no interpreter and relies on the rule that gives cat.sh /bin/sh. Mode
    // "none" keeps the user's profile out of the results.
    const auto made = declared(
        config(
            R"({"Title": "Env", "Shell Script": "printf '%s|%s|%s|%s' \"$KESTRIX_TEXT\" \"$KESTRIX_FULL_TEXT\" \"$KESTRIX_OPTION_DEBUG\" \"$KESTRIX_OPTION_LANG\"", "Interpreter": "/bin/sh", "Shell Mode": "none"},
                  {"Title": "Stdin", "Shell Script File": "cat.sh", "Stdin": "Kestrix Full Text", "Shell Mode": "none"},
                  {"Title": "Settings", "Shell Script": "echo needs a key >&2; exit 2", "Interpreter": "/bin/sh", "Shell Mode": "none"},
                  {"Title": "Fails", "Shell Script": "echo '  it broke  ' >&2; exit 1", "Interpreter": "/bin/sh", "Shell Mode": "none"},
                  {"Title": "Silent", "Shell Script": "exit 3", "Interpreter": "/bin/sh", "Shell Mode": "none"})",
            R"("Kestrix Version": 4000)"),
        {{"cat.sh", "cat\n", false}});
    ASSERT_TRUE(made);
    const auto implementation =
        std::dynamic_pointer_cast<const KesServicesExtensionImplementation>(made->implementation());
    ASSERT_TRUE(implementation);
    const auto service = [&](int index) {
        return implementation->menuItems().at(index)->service();
    };
    const KesEventPtr event = KesEvent::mockEventWithSelectedText("hello world", "com.example.app");

    const KesExecutionResultPtr env = perform(service(0), event, {{"debug", true}, {"lang", "de"}});
    ASSERT_TRUE(env);
    EXPECT_EQ(env->status(), KesExecutionStatusSuccess) << describe(env).toStdString();
    // Option identifiers are upper-cased into the variable names, and a true value arrives as "1".
    // The mock event has the same selected and full text, hence the repeated words.
    EXPECT_EQ(env->text(), "hello world|hello world|1|de");

    const KesExecutionResultPtr stdinResult = perform(service(1), event);
    ASSERT_TRUE(stdinResult);
    EXPECT_EQ(stdinResult->text(), "hello world") << describe(stdinResult).toStdString();

    const KesExecutionResultPtr settings = perform(service(2), event);
    ASSERT_TRUE(settings);
    // Exit status 2 is the script's way to report a settings problem; status 1 below is a plain
    // error.
    EXPECT_EQ(settings->status(), KesExecutionStatusSettingsError) << describe(settings).toStdString();

    const KesExecutionResultPtr fails = perform(service(3), event);
    ASSERT_TRUE(fails);
    EXPECT_EQ(fails->status(), KesExecutionStatusError);
    // The script's padding is trimmed: the colon before and the parenthesis after leave room for
    // one space each, so an untrimmed "  it broke  " would not match.
    EXPECT_TRUE(fails->failureReason().contains(": it broke (")) << describe(fails).toStdString();

    const KesExecutionResultPtr silent = perform(service(4), event);
    ASSERT_TRUE(silent);
    // With nothing on standard error, the reason falls back to the exit status.
    EXPECT_TRUE(silent->failureReason().contains("Script exited with status 3."))
        << describe(silent).toStdString();

    // An option identifier that cannot be a variable name is refused, not passed in some other form.
    const KesExecutionResultPtr badOption = perform(service(0), event, {{"a-b", "x"}});
    ASSERT_TRUE(badOption);
    EXPECT_EQ(badOption->status(), KesExecutionStatusError);
    EXPECT_TRUE(badOption->failureReason().contains("'a-b'")) << describe(badOption).toStdString();
}

TEST_F(KesShellScriptServiceTest, ABareInterpreterIsLookedUpOnceAndCommandTextNeverRuns)
{
    // An interpreter only the user's shell knows: a script of ours that runs its file with /bin/sh.
    const QString interpreter = m_folder + QStringLiteral("/bin/kes-test-sh");
    QDir().mkpath(QFileInfo(interpreter).path());
    QFile file(interpreter);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // "$@" passes each argument on unsplit, and exec replaces this shell, so the exit status and
    // streams are those of the inner /bin/sh.
    file.write("#!/bin/sh\nexec /bin/sh \"$@\"\n");
    // Closing flushes the script to disk, and Linux refuses to execute a file that is still open
    // for writing.
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    QStringList lookups;
    // The function refers to locals of this test, so it must not be called after the test ends; it
    // is replaced below, and the tear-down clears it if an assertion leaves early.
    KesShellScriptService::setShellLookupForTesting([&](const QString &name) -> std::optional<QString> {
        lookups.append(name);
        return name == QLatin1String("kes-test-sh") ? std::optional<QString>(interpreter) : std::nullopt;
    });

    const auto made = declared(config(
        R"({"Title": "Run", "Shell Script": "printf ran", "Interpreter": "kes-test-sh", "Shell Mode": "none"})"));
    ASSERT_TRUE(made);
    const KesEventPtr event = KesEvent::mockEventWithSelectedText("x", "com.example.app");
    // The second run must reuse the path found by the first: two performs, yet one entry in
    // lookups.
    for (int run = 0; run < 2; ++run) {
        const KesExecutionResultPtr result = perform(firstService(made), event);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->text(), "ran") << describe(result).toStdString();
    }
    EXPECT_EQ(lookups, QStringList{"kes-test-sh"});

    // A name the shell would read as commands is refused before any look-up, when loading and when
    // resolving; nothing it names runs.
    const QString marker = m_folder + QStringLiteral("/marker");
    const QString injected = QStringLiteral("bash;touch %1").arg(marker);
    // Refused twice on purpose. With the recording look-up still installed, the unchanged list at
    // the end shows that the name never reached it; with the real look-up restored, the absent
    // marker file shows that no shell ran the touch.
    EXPECT_FALSE(KesShellScriptService::resolveInterpreter(injected));
    KesShellScriptService::setShellLookupForTesting({});
    EXPECT_FALSE(KesShellScriptService::resolveInterpreter(injected));
    EXPECT_FALSE(declared(config(
        QStringLiteral(R"({"Title": "Bad", "Shell Script": "true", "Interpreter": "%1"})").arg(injected))));
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_EQ(lookups, QStringList{"kes-test-sh"});
}

TEST_F(KesShellScriptServiceTest, LoginModeRunsInTheAccountsHomeAndFailsWithTheScriptsOwnLine)
{
    // An account whose home has a profile that complains on standard error and extends PATH from $HOME,
    // the way users' profiles do.
    const QString home = m_folder + QStringLiteral("/home");
    QDir().mkpath(home + QStringLiteral("/bin"));
    QDir().mkpath(home + QStringLiteral("/out"));
    QFile profile(home + QStringLiteral("/.bash_profile"));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    // The complaint goes to standard error before the script starts, so it could be mistaken for
    // the script's own failure. The PATH line is what lets a script find kes-home-tool by its bare
    // name.
    profile.write("echo \"$HOME/.bashrc: line 21: frobnicate: command not found\" >&2\n"
                  "export PATH=\"$HOME/bin:$PATH\"\n");
    profile.close();
    QFile tool(home + QStringLiteral("/bin/kes-home-tool"));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write("#!/bin/sh\nprintf 'from the tool'\n");
    tool.close();
    tool.setPermissions(tool.permissions() | QFileDevice::ExeOwner);
    // HOME must point into the temporary folder, or the login shell would read the real user's
    // profile and the script would write into the real home.
    XVTaskUtils::setAccountEnvironmentForTesting(
        QMap<QString, QString>{{"HOME", home}, {"USER", "kes"}, {"LOGNAME", "kes"}, {"SHELL", "/bin/bash"}});
    // Bash is set explicitly because .bash_profile is a file that bash reads as a login shell;
    // another shell could ignore it.
    XVTaskUtils::setUserShellForTesting(QUrl::fromLocalFile(QStringLiteral("/bin/bash")));

    // No "Shell Mode": the default, a login shell.
    const auto made = declared(config(
        R"({"Title": "Save", "Shell Script": "kes-home-tool > \"$HOME/out/out.txt\"; printf '%s|%s|%s' \"$USER\" \"$LOGNAME\" \"$SHELL\"", "Interpreter": "/bin/sh"},
           {"Title": "Fails", "Shell Script": "echo 'working on it' >&2; echo 'no such thing: x' >&2; exit 1", "Interpreter": "/bin/sh"},
           {"Title": "Silent", "Shell Script": "exit 3", "Interpreter": "/bin/sh"})"));
    ASSERT_TRUE(made);
    const auto implementation =
        std::dynamic_pointer_cast<const KesServicesExtensionImplementation>(made->implementation());
    ASSERT_TRUE(implementation);
    const auto service = [&](int index) {
        return implementation->menuItems().at(index)->service();
    };
    const KesEventPtr event = KesEvent::mockEventWithSelectedText("x", "com.example.app");

    const KesExecutionResultPtr saved = perform(service(0), event);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->status(), KesExecutionStatusSuccess) << describe(saved).toStdString();
    // The tool's output goes to a file, so the text holds only the three variables, with the
    // values of the replaced account rather than those of the test process.
    EXPECT_EQ(saved->text(), "kes|kes|/bin/bash") << describe(saved).toStdString();
    QFile out(home + QStringLiteral("/out/out.txt"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // This content needs both parts to work: the profile's PATH to find the tool, and HOME to
    // place the file.
    EXPECT_EQ(out.readAll(), "from the tool");

    struct Case {
        int service;
        const char *reason;
    };
    // Service 1 writes two lines and only the last is reported. Service 2 writes none, so the
    // reason is its exit status even though the profile wrote to standard error in the same run.
    for (const Case &c : {Case{1, ": no such thing: x ("}, Case{2, ": Script exited with status 3. ("}}) {
        SCOPED_TRACE(c.reason);
        const KesExecutionResultPtr failed = perform(service(c.service), event);
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->status(), KesExecutionStatusError);
        EXPECT_TRUE(failed->failureReason().contains(QString::fromUtf8(c.reason)))
            << describe(failed).toStdString();
        EXPECT_FALSE(failed->failureReason().contains("frobnicate")) << describe(failed).toStdString();
        EXPECT_FALSE(failed->failureReason().contains("working on it")) << describe(failed).toStdString();
    }
}

} // namespace
