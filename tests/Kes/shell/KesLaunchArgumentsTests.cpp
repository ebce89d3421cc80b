/*
 * Checks how the command line and a few environment variables are turned into a launch decision,
 * using tables of argument lists and expected results. The decision is computed from the list and
 * a lookup function passed in, so no test has to change the real environment or start the program.
 * Each list begins with the program name, as argv does. The mode is checked first, then what goes
 * with it: the script and its options, the things to open, or the error text.
 */
#include "Kes/shell/KesLaunchArguments.h"

#include <gtest/gtest.h>

namespace {

using Mode = KesLaunchArguments::Mode;

TEST(KesLaunchArgumentsTest, ChoosesHowMainRuns)
{
    // Rows that combine conditions fix which one wins. A full "run" command beats the test
    // environment, while the test environment beats a link to open. Environment names are matched
    // exactly, so XCTestOther changes nothing. "runjs" with a script reports the renamed command,
    // but alone it is just a name to open. An unknown option is an error even after a name, as in
    // "a.txt -q", and so is --version when it is not first.
    const struct {
        QStringList arguments;
        QStringList environment;
        Mode mode;
    } cases[] = {
        {{"Kestrix"}, {}, Mode::Application},
        {{"Kestrix", "runjs", "a.js"}, {}, Mode::CommandChanged},
        {{"Kestrix", "runjs", "a.js", "main"}, {}, Mode::CommandChanged},
        // The harness needs a script: two arguments are something to open.
        {{"Kestrix", "runjs"}, {}, Mode::Application},
        {{"Kestrix", "run"}, {}, Mode::Application},
        {{"Kestrix", "kestrix://launch", "b"}, {}, Mode::Application},
        {{"Kestrix", "run", "a.js"}, {"XCTestBundlePath"}, Mode::ScriptHarness},
        {{"Kestrix", "--print-config"}, {}, Mode::Diagnosis},
        {{"Kestrix", "--help"}, {}, Mode::Help},
        {{"Kestrix", "-h", "x"}, {}, Mode::Help},
        {{"Kestrix", "--version"}, {}, Mode::Version},
        {{"Kestrix", "--bogus"}, {}, Mode::UsageError},
        {{"Kestrix", "kestrix://launch", "--version"}, {}, Mode::UsageError},
        {{"Kestrix", "a.txt", "-q"}, {}, Mode::UsageError},
        // "--" ends the options; "-" alone is a name.
        {{"Kestrix", "--", "-q"}, {}, Mode::Application},
        {{"Kestrix", "-"}, {}, Mode::Application},
        // The harness's own options are its business.
        {{"Kestrix", "run", "--time-limit", "5", "a.js"}, {}, Mode::ScriptHarness},
        {{"Kestrix", "--print-defaults", "KesEnabled"}, {}, Mode::Diagnosis},
        {{"Kestrix"}, {"XCTestBundlePath"}, Mode::TestHost},
        {{"Kestrix", "kestrix://launch"}, {"XCTestSessionIdentifier"}, Mode::TestHost},
        {{"Kestrix"}, {"XCTestConfigurationFilePath"}, Mode::TestHost},
        {{"Kestrix"}, {"XCTestOther"}, Mode::Application},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString() + " / " + c.environment.join(' ').toStdString());
        // The lookup only answers whether a name is present; the row's list plays the environment.
        const KesLaunchArguments launch = KesLaunchArguments::decide(
            c.arguments, [&](const QString &name) { return c.environment.contains(name); });
        EXPECT_EQ(launch.mode, c.mode);
    }
}

TEST(KesLaunchArgumentsTest, HandsTheHarnessItsScriptAndOptionalFunction)
{
    // An environment with nothing set, so the result depends on the arguments alone.
    const auto none = [](const QString &) {
        return false;
    };
    const KesLaunchArguments scriptOnly = KesLaunchArguments::decide({"Kestrix", "run", "/tmp/a.js"}, none);
    EXPECT_EQ(scriptOnly.command, "run");
    EXPECT_EQ(scriptOnly.scriptPath, "/tmp/a.js");
    EXPECT_FALSE(scriptOnly.functionName.has_value());

    // The word after the script is the function, and further words such as "extra" do not disturb
    // either value.
    const KesLaunchArguments withFunction =
        KesLaunchArguments::decide({"Kestrix", "run", "a.js", "greet", "extra"}, none);
    EXPECT_EQ(withFunction.scriptPath, "a.js");
    EXPECT_EQ(withFunction.functionName, std::optional<QString>("greet"));

    EXPECT_EQ(KesLaunchArguments::commandChangedMessage(), "Command has changed to `run`");
}

TEST(KesLaunchArgumentsTest, KeepsWhatToOpenAndNamesTheUnknownOption)
{
    const auto none = [](const QString &) {
        return false;
    };
    // Only the first "--" is a separator and gets dropped. What follows is kept literally, so
    // "-file" is not taken for an option and the second "--" stays in the list.
    EXPECT_EQ(
        KesLaunchArguments::decide({"Kestrix", "kestrix://launch", "--", "-file", "--"}, none).openArguments,
        (QStringList{"kestrix://launch", "-file", "--"}));
    // The name "a" comes before the bad option, yet it is not kept: one unknown option discards
    // everything to open.
    const KesLaunchArguments wrong = KesLaunchArguments::decide({"Kestrix", "a", "--frob"}, none);
    EXPECT_EQ(wrong.usageError, "unknown option '--frob'");
    EXPECT_TRUE(wrong.openArguments.isEmpty()) << "nothing is handed on";

    EXPECT_EQ(KesLaunchArguments::versionText({{"CFBundleShortVersionString", "1.4.2"},
                                               {"CFBundleVersion", "3942"},
                                               {"HarrowindReleaseChannel", "Beta"}}),
              "Kestrix 1.4.2 (build 3942, Beta)");
    // With no version keys at all, the text falls back to a fixed phrase instead of leaving gaps.
    EXPECT_EQ(KesLaunchArguments::versionText({}), "Kestrix (unknown version)");
    // These modes have to work without a display, for example in a plain terminal session, so a
    // new mode that opens no window belongs in this list too.
    for (const Mode mode :
         {Mode::Help, Mode::Version, Mode::UsageError, Mode::Diagnosis, Mode::ScriptHarness})
        EXPECT_TRUE(KesLaunchArguments::needsNoDisplay(mode));
    EXPECT_FALSE(KesLaunchArguments::needsNoDisplay(Mode::Application));
}

TEST(KesLaunchArgumentsTest, TheHarnessTakesATimeLimitAnywhereAfterRun)
{
    const auto none = [](const QString &) {
        return false;
    };
    // The option and its value are taken out before the script and function are read by position,
    // so they may stand before, between or after them. A missing value, zero, a negative number
    // and infinity are all refused. "run --time-limit 5" has enough words to select the harness,
    // but once the option is removed no script is left, so it is an error rather than something to
    // open.
    const struct {
        QStringList arguments;
        std::optional<double> limit;
        const char *script;
        std::optional<QString> function;
        bool usable;
    } cases[] = {
        {{"Kestrix", "run", "--time-limit", "2.5", "a.js", "f"}, 2.5, "a.js", "f", true},
        {{"Kestrix", "run", "a.js", "--time-limit", "3"}, 3.0, "a.js", std::nullopt, true},
        {{"Kestrix", "run", "a.js", "f", "--time-limit", "1"}, 1.0, "a.js", "f", true},
        {{"Kestrix", "run", "a.js", "f"}, std::nullopt, "a.js", "f", true},
        {{"Kestrix", "run", "a.js", "--time-limit"}, std::nullopt, "", std::nullopt, false},
        {{"Kestrix", "run", "a.js", "--time-limit", "0"}, std::nullopt, "", std::nullopt, false},
        {{"Kestrix", "run", "a.js", "--time-limit", "-1"}, std::nullopt, "", std::nullopt, false},
        {{"Kestrix", "run", "a.js", "--time-limit", "inf"}, std::nullopt, "", std::nullopt, false},
        {{"Kestrix", "run", "--time-limit", "5"}, 5.0, "", std::nullopt, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const KesLaunchArguments launch = KesLaunchArguments::decide(c.arguments, none);
        EXPECT_EQ(launch.mode, Mode::ScriptHarness);
        // A null usageError marks the command as accepted, so a usable row must leave it unset.
        EXPECT_EQ(launch.usageError.isNull(), c.usable) << launch.usageError.toStdString();
        // For refused commands only the mode and the presence of an error are checked; the row's
        // remaining columns are not compared.
        if (!c.usable)
            continue;
        EXPECT_EQ(launch.timeLimitSeconds, c.limit);
        EXPECT_EQ(launch.scriptPath, QString::fromLatin1(c.script));
        EXPECT_EQ(launch.functionName, c.function);
    }
}

TEST(KesLaunchArgumentsTest, TheHarnessTakesTheSampleTextAnywhereAfterRun)
{
    const auto none = [](const QString &) {
        return false;
    };
    const struct {
        QStringList arguments;
        // Unset when the option is absent. Otherwise it is the next word exactly as given, even if
        // that word looks like an option: in "--text -x --time-limit 2" the text is "-x" and the
        // time limit is still read.
        std::optional<QString> text;
        const char *script;
        std::optional<QString> function;
        // The exact message expected, or a null pointer when the command must be accepted.
        const char *usageError;
    } cases[] = {
        {{"Kestrix", "run", "a.js", "f", "--text", "hello"}, "hello", "a.js", "f", nullptr},
        {{"Kestrix", "run", "--text", "two words", "a.js", "f"}, "two words", "a.js", "f", nullptr},
        {{"Kestrix", "run", "a.js", "--text", "-x", "--time-limit", "2"},
         "-x",
         "a.js",
         std::nullopt,
         nullptr},
        {{"Kestrix", "run", "a.js", "--text", ""}, "", "a.js", std::nullopt, nullptr},
        {{"Kestrix", "run", "a.js", "f"}, std::nullopt, "a.js", "f", nullptr},
        {{"Kestrix", "run", "a.js", "--text"},
         std::nullopt,
         "",
         std::nullopt,
         "--text needs the text to select"},
        {{"Kestrix", "run", "--text", "hello"}, "hello", "", std::nullopt, "run needs a script"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const KesLaunchArguments launch = KesLaunchArguments::decide(c.arguments, none);
        EXPECT_EQ(launch.mode, Mode::ScriptHarness);
        EXPECT_EQ(launch.usageError, c.usageError ? QString::fromLatin1(c.usageError) : QString());
        // A refused command is finished once its message matches; the script, function and text
        // are compared only for accepted ones.
        if (c.usageError)
            continue;
        EXPECT_EQ(launch.sampleText, c.text);
        EXPECT_EQ(launch.scriptPath, QString::fromLatin1(c.script));
        EXPECT_EQ(launch.functionName, c.function);
    }
}

} // namespace
