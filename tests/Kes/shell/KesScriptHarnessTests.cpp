/*
 * Runs KesScriptHarness on small scripts in a temporary folder and checks the exit status and the
 * text on standard output. The fixture writes the scripts, run() captures the output of one run,
 * and line() builds the coloured lines to look for. Expected text is mostly searched for as a
 * substring, so other lines may surround it, but lines joined into one expected string must follow
 * each other directly. Colour is a setting shared by the whole process, so the fixture forces it
 * on and gives the choice back afterwards.
 */
#include "Kes/shell/KesScriptHarness.h"

#include "../runtime/RuntimeTestSupport.h"
#include "Kes/runtime/KesHarnessOutput.h"
#include "Kes/runtime/KesJSWatchdog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

namespace {

// Includes the "> " that marks the harness's own lines. kPrint has none, which is how a script's
// print() output is told apart from status lines.
constexpr char kStatus[] = "\033[1;33m> ";
constexpr char kPrint[] = "\033[0;36m";
constexpr char kEnd[] = "\033[0m\n";

// Each test has a fresh folder and its own defaults. Relative script names are resolved against
// the folder, as run() passes its path to the harness.
class KesScriptHarnessTests : public testing::Test {
protected:
    // The expected lines below carry the colour codes a terminal gets.
    KesScriptHarnessTests() { KesHarnessSetUsesColour(true); }
    // nullopt withdraws the forced choice, where `false` would force plain output on whatever runs
    // next.
    ~KesScriptHarnessTests() override { KesHarnessSetUsesColour(std::nullopt); }

    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        QFile file(m_folder.filePath(QStringLiteral("script.js")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One export for each behaviour under test. `nested` prints in an outer timer and resolves
        // in an inner one, so the run must outlast both. `hoard` keeps every array it makes, each
        // with 65536 elements (1 << 16), so its memory only grows. The percent sign in `greet`
        // would be mangled if printed text were used as a format string.
        file.write(R"(
exports.greet = () => { print('hi 100%'); return 'Hello'; };
exports.nested = () => new Promise(r => setTimeout(() => { print('tick'); setTimeout(() => r('late'), 1); }, 1));
exports.boom = () => { throw new Error('bad'); };
exports.list = [1];
exports.nothing = () => undefined;
exports.spin = () => { while (true) {} };
exports.tail = () => { function again(n) { return again(n + 1); } return again(0); };
exports.hoard = () => { const kept = []; for (;;) kept.push(new Array(1 << 16).fill(kept.length)); };
exports.ticking = () => { setInterval(() => {}, 50); return 'ticking'; };
exports.never = () => new Promise(() => {});
exports.selected = (input) => JSON.stringify([input.text, kestrix.input.text, input === kestrix.input]);
)");
        // Closed so that the harness, which opens the file by its path, finds the whole text.
        file.close();
        // Loops while the file is being loaded, before there is a function to call.
        QFile looping(m_folder.filePath(QStringLiteral("looping.js")));
        ASSERT_TRUE(looping.open(QIODevice::WriteOnly));
        looping.write("for (;;) {}\n");
        // A folder with a script's name, for the test that expects it to be reported as a folder.
        ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("folder.js")));
    }

    /// The status and the captured standard output of one run.
    std::pair<int, std::string> run(const QString &path, const QString &function,
                                    std::optional<double> timeLimit = std::nullopt)
    {
        testing::internal::CaptureStdout();
        KesScriptHarness harness(QStringLiteral("run"), path, function, m_folder.path());
        harness.setTimeLimit(timeLimit);
        const int status = harness.run();
        // run() has returned by now, so the capture holds the complete output. Fetching it also
        // gives standard output back to the test program.
        return {status, testing::internal::GetCapturedStdout()};
    }

    // Example: line(kStatus, "Done") gives the yellow "> Done", the code that resets the colour
    // and a newline.
    static std::string line(const char *prefix, const std::string &text) { return prefix + text + kEnd; }

    runtimetest::Watchdog m_watchdog;
    runtimetest::ScopedMemoryDefaults m_defaults;
    QTemporaryDir m_folder;
};

} // namespace

TEST_F(KesScriptHarnessTests, CallsTheFunctionAndPrintsItsValue)
{
    const auto [status, output] = run(QStringLiteral("script.js"), QStringLiteral("greet"));
    EXPECT_EQ(status, 0);
    // rfind() with position 0 can match only at the very start, so this checks that the banner
    // comes first.
    EXPECT_EQ(output.rfind(std::string(kStatus) + "Kestrix JavaScript Test Harness [", 0), 0u) << output;
    EXPECT_NE(output.find(", Linux "), std::string::npos);
    EXPECT_NE(output.find(line(kStatus, "run script.js greet")), std::string::npos) << output;
    // Joined into one string, so the order is checked too: the call is announced, the script's own
    // print comes next, then the value, then "Done".
    const std::string tail = line(kStatus, "Calling 'greet'") + line(kPrint, "hi 100%") +
                             line(kStatus, "Function 'greet' returned 'Hello'") + line(kStatus, "Done");
    EXPECT_NE(output.find(tail), std::string::npos) << output;
}

TEST_F(KesScriptHarnessTests, WaitsForTimersBehindAPromise)
{
    // An absolute path is taken as it is.
    const auto [status, output] =
        run(QDir(m_folder.path()).filePath(QStringLiteral("script.js")), QStringLiteral("nested"));
    EXPECT_EQ(status, 0);
    // In this order; a "Still pending" notice may come between them on a slow machine.
    const std::size_t tick = output.find(line(kPrint, "tick"));
    // A missing line gives npos, the largest value. Since `done` must be found and tick < returned
    // < done must hold, none of the three can be missing.
    const std::size_t returned = output.find(line(kStatus, "Function 'nested' returned 'late'"));
    const std::size_t done = output.find(line(kStatus, "Done"));
    EXPECT_NE(done, std::string::npos) << output;
    EXPECT_LT(tick, returned) << output;
    EXPECT_LT(returned, done) << output;
}

TEST_F(KesScriptHarnessTests, FailuresPrintTheirLineAndStatus)
{
    // A null function name loads the script without calling anything, and that succeeds. A
    // function that returns undefined also succeeds but prints no "returned" line, so "Calling" is
    // followed directly by "Done". The text for `boom` stops before the closing quote, which
    // leaves open what follows the message.
    struct Case {
        QString path;
        QString function;
        int status;
        std::string expected;
    } const cases[] = {
        {QStringLiteral("script.js"), QStringLiteral("boom"), 1, "Function 'boom' threw 'Error: bad"},
        {QStringLiteral("script.js"), QStringLiteral("missing"), 1,
         line(kStatus, "Error: 'missing' does not exist")},
        {QStringLiteral("script.js"), QStringLiteral("list"), 1,
         line(kStatus, "Error: 'list' is not callable")},
        {QStringLiteral("absent.js"), QStringLiteral("greet"), 1, line(kStatus, "Error: Script error")},
        {QStringLiteral("script.js"), QString(), 0, line(kStatus, "run script.js <no function>")},
        {QStringLiteral("script.js"), QStringLiteral("nothing"), 0,
         line(kStatus, "Calling 'nothing'") + line(kStatus, "Done")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.function.toStdString());
        const auto [status, output] = run(c.path, c.function);
        EXPECT_EQ(status, c.status);
        EXPECT_NE(output.find(c.expected), std::string::npos) << output;
        // Successful runs must end with "Done", so the last done.size() characters are compared
        // rather than searching the whole output.
        if (c.status == 0) {
            const std::string done = line(kStatus, "Done");
            EXPECT_EQ(output.compare(output.size() - done.size(), done.size(), done), 0) << output;
        }
    }
}

TEST_F(KesScriptHarnessTests, RunsWhatMainDecided)
{
    const auto none = [](const QString &) {
        return false;
    };
    // KesRunScriptHarness() gets only the launch decision and no folder, unlike the harness in
    // run(), so the path has to be absolute.
    const QString script = QDir(m_folder.path()).filePath(QStringLiteral("script.js"));
    // The case without a function checks only the end of the "run" line, so the expected text
    // doesn't depend on how the path before it is shown.
    struct Case {
        QStringList arguments;
        int status;
        std::string expected;
    } const cases[] = {
        {{"Kestrix", "run", script, "greet"}, 0, line(kStatus, "Function 'greet' returned 'Hello'")},
        {{"Kestrix", "run", script}, 0, " <no function>" + std::string(kEnd)},
        {{"Kestrix", "run", script, "selected", "--text", "hello"},
         0,
         line(kStatus, R"(Function 'selected' returned '["hello","hello",true]')")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const KesLaunchArguments launch = KesLaunchArguments::decide(c.arguments, none);
        ASSERT_EQ(launch.mode, KesLaunchArguments::Mode::ScriptHarness);
        testing::internal::CaptureStdout();
        const int status = KesRunScriptHarness(launch);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, c.status);
        EXPECT_NE(output.find(c.expected), std::string::npos) << output;
    }
}

// The function gets the selection as an installed action does: as its first argument and as
// `kestrix.input`; without a sample text it is empty.
TEST_F(KesScriptHarnessTests, TheFunctionGetsTheSampleSelection)
{
    // `selected` returns three values: the text of its argument, the text of kestrix.input, and
    // whether both are the same object. A null string and no string at all must both arrive as "",
    // not as undefined.
    const struct {
        std::optional<QString> text;
        const char *expected;
    } cases[] = {
        {QStringLiteral("two words"), R"(Function 'selected' returned '["two words","two words",true]')"},
        {QString(), R"(Function 'selected' returned '["","",true]')"},
        {std::nullopt, R"(Function 'selected' returned '["","",true]')"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        testing::internal::CaptureStdout();
        KesScriptHarness harness(QStringLiteral("run"), QStringLiteral("script.js"),
                                 QStringLiteral("selected"), m_folder.path());
        harness.setSampleText(c.text);
        const int status = harness.run();
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 0);
        EXPECT_NE(output.find(line(kStatus, c.expected)), std::string::npos) << output;
    }
}

TEST_F(KesScriptHarnessTests, RunawayScriptsAreStoppedAndTheNextOneRuns)
{
    // The memory limit is a setting; a small one keeps the test's footprint small.
    m_defaults.defaults().setDouble(64, KesJSWatchdog::memoryLimitKey());
    // `tail` calls itself without end, yet it is expected to meet the time limit like `spin`, not
    // a stack error. The looping.js case has no function, which shows that the limit covers
    // loading as well.
    struct Case {
        QString path;
        QString function;
        std::optional<double> timeLimit;
        std::string expected;
    } const cases[] = {
        {QStringLiteral("script.js"), QStringLiteral("spin"), 0.5,
         line(kStatus, "Script stopped: it ran longer than 0.5 s")},
        {QStringLiteral("script.js"), QStringLiteral("tail"), 0.5,
         line(kStatus, "Script stopped: it ran longer than 0.5 s")},
        {QStringLiteral("looping.js"), QString(), 0.5,
         line(kStatus, "Script stopped: it ran longer than 0.5 s")},
        // No time limit: only the memory setting ends it.
        {QStringLiteral("script.js"), QStringLiteral("hoard"), std::nullopt,
         line(kStatus, "Script stopped: it used more than 64 MB")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.function.toStdString() + " in " + c.path.toStdString());
        const auto [status, output] = run(c.path, c.function, c.timeLimit);
        EXPECT_EQ(status, 1);
        EXPECT_NE(output.find(c.expected), std::string::npos) << output;
        // The same process, the same machine: the next script runs as usual.
        const auto [nextStatus, nextOutput] = run(QStringLiteral("script.js"), QStringLiteral("greet"));
        // This follow-up run has no time limit of its own, so a stop request left over from the
        // run before would show up as a failure here.
        EXPECT_EQ(nextStatus, 0);
        EXPECT_NE(nextOutput.find(line(kStatus, "Function 'greet' returned 'Hello'")), std::string::npos)
            << nextOutput;
    }
}

TEST_F(KesScriptHarnessTests, WorkLeftAfterTheValueIsNamedAndEndedAtTheTimeLimit)
{
    // The value is printed as soon as it is there, then what keeps the run going.
    auto [status, output] = run(QStringLiteral("script.js"), QStringLiteral("ticking"), 1.0);
    // The value was returned, but the run still counts as failed because the time limit had to end
    // it.
    EXPECT_EQ(status, 1);
    // The interval in the notice is the 50 passed to setInterval() in the script, and the limit of
    // 1.0 is printed as "1 s". All four lines must be adjacent.
    EXPECT_NE(output.find(line(kStatus, "Function 'ticking' returned 'ticking'") +
                          line(kStatus, "Still pending: 50ms timer for ticking") +
                          line(kStatus, "Script stopped: it ran longer than 1 s") + line(kStatus, "Done")),
              std::string::npos)
        << output;

    // A promise that never settles is what is pending.
    std::tie(status, output) = run(QStringLiteral("script.js"), QStringLiteral("never"), 1.0);
    EXPECT_EQ(status, 1);
    EXPECT_NE(output.find(line(kStatus, "Still pending: never (not settled)") +
                          line(kStatus, "Script stopped: it ran longer than 1 s") + line(kStatus, "Done")),
              std::string::npos)
        << output;
    // No value ever came, so no "returned" line may appear, not even one with undefined.
    EXPECT_EQ(output.find("returned"), std::string::npos) << output;
}

TEST_F(KesScriptHarnessTests, AFolderIsNamedAsOne)
{
    const auto [status, output] = run(QStringLiteral("folder.js"), QStringLiteral("greet"));
    EXPECT_EQ(status, 1);
    EXPECT_NE(output.find(line(kStatus, "Error: 'folder.js' is a folder")), std::string::npos) << output;
    EXPECT_EQ(output.find("File not found"), std::string::npos) << output;
}

TEST_F(KesScriptHarnessTests, PlainLinesWithoutColour)
{
    // Overrides the constructor's choice for this test; the destructor withdraws it either way.
    KesHarnessSetUsesColour(false);
    const auto [status, output] = run(QStringLiteral("script.js"), QStringLiteral("greet"));
    EXPECT_EQ(status, 0);
    EXPECT_NE(output.find("> Calling 'greet'\nhi 100%\n> Function 'greet' returned 'Hello'\n> Done\n"),
              std::string::npos)
        << output;
    // The line check above would miss a colour code elsewhere, such as in the banner, so the whole
    // output is searched for the escape character.
    EXPECT_EQ(output.find('\033'), std::string::npos) << output;
}
