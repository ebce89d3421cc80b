// Action flags: reading them over the extension's, the requirement and application-list tables, the
// regular-expression checks (a script RegExp and a string expression, two events checked at once keeping
// their own matches), the bad-expression list, and the before and after steps.

#include "Kes/actions/perform/KesActionFlags.h"
#include "Kes/capture/KesEvent.h"
#include "Kes/extensions/KesTransform.h"
#include "Kes/runtime/KesJSContexts.h"
#include "Kes/runtime/KesJSCore.h"
#include "Kes/runtime/api/KesEventScriptObjects.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/runtime/KesJSWatchdog.h"
#include "Kes/shell/core/KesAppInfo.h"
#include "Kes/shell/core/KesConfig.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"
#include "XVKit/HVAppInfo.h"

#include "PerformTestSupport.h"
#include "../../runtime/RuntimeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using performtest::RecordingHost;

// Turns the display names used in these tests, such as "Stay Visible", into the standard keys that
// the flags loader reads.
QVariantMap dict(const QVariantMap &displayKeys)
{
    return KesTransform::dictionaryWithStandardizedKeys(displayKeys);
}

// Gives each test memory-only defaults, a recorded system log and freshly reset application and
// bad-expression state. The helpers build flags from display names, so a test states only the
// configuration it is about.
class KesActionFlagsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shipped configuration (text-processing limits), whatever an earlier test loaded.
        KesConfig::resetForTesting();
        KesAppInfo::registerProviderClass();
        HVAppInfo::resetForTesting();
        KesActionFlags::resetBadRegexesForTesting();
    }
    // The bad-expression list is static state and would otherwise reach the next test. The empty
    // block makes the teardown wait for its turn on the script queue before the application info
    // is reset.
    void TearDown() override
    {
        KesActionFlags::resetBadRegexesForTesting();
        KesJSQueues::runSyncOnJSQueue([] {});
        HVAppInfo::resetForTesting();
    }

    // Returns null when the dictionary does not load, with the reason in error if one was passed.
    // base supplies the extension's flags, over which these are read.
    static KesActionFlagsPtr flags(const QVariantMap &displayKeys,
                                   const KesActionProviderFlagsPtr &base = nullptr,
                                   KesErrorPtr *error = nullptr)
    {
        return KesActionFlags::flagsWithDictionary(dict(displayKeys), base, nullptr, error);
    }
    // Expects the load to fail and returns its message; the "(no error)" text makes a missing
    // error object show up in the comparison instead of crashing.
    static QString loadError(const QVariantMap &displayKeys)
    {
        KesErrorPtr error;
        EXPECT_FALSE(flags(displayKeys, nullptr, &error));
        return error ? error->localizedDescription() : QStringLiteral("(no error)");
    }

    // Fixture members are built before SetUp and destroyed after TearDown, so the resets in both
    // still work on the memory store and the recorded log.
    runtimetest::ScopedMemoryDefaults m_defaults;
    platform::ScopedRecordingSystemLog m_log;
};

TEST_F(KesActionFlagsTest, RequirementKeywordsDecideForTheEvent)
{
    // One row is a configuration, an event text and the option values; matched is compared only
    // for rows that pass.
    struct Row {
        const char *name;
        QVariant requirements; // invalid: no key
        QString text;
        QVariantMap options;
        bool passes;
        QString matched;
    };
    // Two links separate "url", which needs exactly one, from "urls", which accepts several. "url"
    // also narrows the matched text to the link, while "urls" leaves the text whole.
    const QString twoLinks = QStringLiteral("see https://a.example/x and https://b.example/y");
    const QList<Row> rows = {
        {"no key needs copyable text", QVariant(), "hello", {}, true, "hello"},
        {"an empty list needs nothing", QVariantList{}, "", {}, true, ""},
        {"!text hides where text can be copied", QVariantList{"!text"}, "hello", {}, false, {}},
        {"url fails on two links", QVariantList{"url"}, twoLinks, {}, false, {}},
        {"urls passes and keeps the whole text", QVariantList{"urls"}, twoLinks, {}, true, twoLinks},
        {"url matches the one link",
         QVariantList{"url"},
         "go to https://a.example/x now",
         {},
         true,
         "https://a.example/x"},
        {"email matches the address",
         QVariantList{"email"},
         "write to ann@example.com",
         {},
         true,
         "ann@example.com"},
        {"emails does not change the subject",
         QVariantList{"emails"},
         "ann@example.com, bo@example.com",
         {},
         true,
         "ann@example.com, bo@example.com"},
        {"option equal", QVariantList{"option-mode=fast"}, "x", {{"mode", "fast"}}, true, "x"},
        {"option different", QVariantList{"option-mode=fast"}, "x", {{"mode", "slow"}}, false, {}},
        {"option without value", QVariantList{"option-mode"}, "x", {{"mode", "fast"}}, false, {}},
        {"option with two =", QVariantList{"option-a=b=c"}, "x", {{"a", "b=c"}}, false, {}},
        {"unknown keyword passes", QVariantList{"frobnicate"}, "x", {}, true, "x"},
        {"negated unknown keyword fails", QVariantList{"!frobnicate"}, "x", {}, false, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QVariantMap config;
        // A missing key and an empty list mean different things: without the key, text is
        // required, while an empty list requires nothing and lets even an event without text pass.
        if (row.requirements.isValid())
            config.insert(QStringLiteral("Requirements"), row.requirements);
        const KesActionFlagsPtr f = flags(config);
        ASSERT_TRUE(f);
        const KesEventPtr event =
            KesEvent::mockEventWithSelectedText(row.text, QStringLiteral("com.example.app"));
        const std::optional<KesActionFlags::Match> match = f->checkConditions(event, row.options);
        EXPECT_EQ(match.has_value(), row.passes);
        if (match && row.passes) {
            EXPECT_EQ(match->matchedText, row.matched);
        }
    }
}

TEST_F(KesActionFlagsTest, ApplicationListsTable)
{
    // Both lists are tried against one application id; passes is the outcome of the whole check.
    struct Row {
        QVariantList required, excluded;
        QString app;
        bool passes;
    };
    // Once a required list is given it alone decides: com.a passes though it is also excluded, and
    // com.b fails because it is not on the required list.
    const QList<Row> rows = {
        {{"com.a"}, {"com.a"}, "com.a", true}, // the excluded set is not consulted
        {{"com.a"}, {"com.a"}, "com.b", false}, {{}, {"com.a"}, "com.a", false},
        {{}, {"com.a"}, "com.b", true},         {{}, {}, "com.b", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.app.toStdString() + " required " +
                     QString::number(row.required.size()).toStdString());
        QVariantMap config;
        // An empty list may not be written into the configuration, since the loader rejects it
        // with "array is empty"; an empty column therefore means no key.
        if (!row.required.isEmpty())
            config.insert(QStringLiteral("Required Apps"), row.required);
        if (!row.excluded.isEmpty())
            config.insert(QStringLiteral("Excluded Apps"), row.excluded);
        const KesActionFlagsPtr f = flags(config);
        ASSERT_TRUE(f);
        EXPECT_EQ(
            f->checkConditions(KesEvent::mockEventWithSelectedText("x", row.app), QVariantMap()).has_value(),
            row.passes);
    }
}

TEST_F(KesActionFlagsTest, StringExpressionGivesTheWholeMatchAndItsGroups)
{
    // On "call 555-1234" the expression finds "555-": group 1 is "555", and the optional (x) takes
    // no part because a 1 follows the hyphen. It still holds its place as an empty string, so the
    // group numbers stay right.
    const KesActionFlagsPtr f = flags({{"Regex", "(\\d+)-(x)?"}});
    ASSERT_TRUE(f);
    const auto match =
        f->checkConditions(KesEvent::mockEventWithSelectedText("call 555-1234", "a"), QVariantMap());
    ASSERT_TRUE(match);
    EXPECT_EQ(match->matchedText, "555-");
    EXPECT_EQ(match->captures, QStringList({"555-", "555", ""}));
    EXPECT_FALSE(f->checkConditions(KesEvent::mockEventWithSelectedText("no digits", "a"), QVariantMap()));
}

TEST_F(KesActionFlagsTest, ScriptRegExpMatchesOnTheRuntimeQueueEveryTimeAlike)
{
    // A global RegExp keeps a lastIndex between uses: the check resets it, so the second event of the same
    // text matches again.
    const std::shared_ptr<KesJSRef> regex = KesJSQueues::runSyncOnJSQueue([] {
        // Script values belong to the runtime queue, so the expression is evaluated there and
        // leaves it only wrapped in a KesJSRef.
        return KesJSRef::refWithValue(KesJSContexts::serviceShimsContext()->evaluateScript("/b(.)/g"));
    });
    ASSERT_TRUE(regex);
    // The RegExp is added under its standard key by hand, because the dict helper is given display
    // names with plain values.
    QVariantMap config = dict({});
    config.insert(KesTransform::std("Regex"), QVariant::fromValue(regex));
    // Loading reads the RegExp's source and flags, which are script properties, so it has to
    // happen on the runtime queue as well.
    const KesActionFlagsPtr f = KesJSQueues::runSyncOnJSQueue(
        [&] { return KesActionFlags::flagsWithDictionary(config, nullptr, nullptr, nullptr); });
    ASSERT_TRUE(f && f->jsRegexRef());
    // In "abcabd" the first match "bc" ends at index 3. A kept lastIndex would make the second
    // round start there and find "bd", so equal results prove the reset.
    for (int i = 0; i < 2; ++i) {
        // Called straight from the test thread: unlike the load, the check needs no queue hop by
        // its caller.
        const auto match =
            f->checkConditions(KesEvent::mockEventWithSelectedText("abcabd", "a"), QVariantMap());
        ASSERT_TRUE(match);
        EXPECT_EQ(match->matchedText, "bc");
        ASSERT_TRUE(match->regexResult);
        // regexResult refers to the script's own match array, so it is read on the queue and
        // converted to a plain list before it leaves.
        EXPECT_EQ(KesJSQueues::runSyncOnJSQueue([&] { return match->regexResult->value().toVariantList(); }),
                  QVariantList({"bc", "c"}));
    }
    EXPECT_FALSE(f->checkConditions(KesEvent::mockEventWithSelectedText("none", "a"), QVariantMap()));
}

TEST_F(KesActionFlagsTest, ScriptRegExpsWhoseReadsNeverReturnAreStopped)
{
    // The RegExp's source and flags are read when the flags load, exec at each check: all three may be
    // the extension's own script, and each is stopped like the module's other values.
    m_defaults.defaults().setDouble(0.3, KesJSWatchdog::timeLimitKey());
    // The first two objects loop while the flags load, so the load itself fails with the
    // time-limit message. The third has ordinary properties and a looping exec, so it loads and
    // the stopped check counts as no match.
    const struct {
        const char *script;
        const char *loadError; // null: loads, and then the check matches nothing
    } cases[] = {
        {"Object.defineProperty(/b/, 'source', {get() { for (;;) {} }})",
         "regex: Script stopped: it ran longer than 0.3 s"},
        {"Object.defineProperty(/b/, 'flags', {get() { for (;;) {} }})",
         "regex: Script stopped: it ran longer than 0.3 s"},
        {"globalThis.savedExec = RegExp.prototype.exec; RegExp.prototype.exec = function () { for (;;) {} }; "
         "/b/",
         nullptr},
    };
    // All cases share one context, so the exec saved on globalThis by the third script can be
    // found again by the script that restores it.
    const platform::JSContextPtr context =
        KesJSQueues::runSyncOnJSQueue([] { return KesJSContexts::serviceShimsContext(); });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        const std::shared_ptr<KesJSRef> regex = KesJSQueues::runSyncOnJSQueue(
            [&] { return KesJSRef::refWithValue(context->evaluateScript(QString::fromUtf8(c.script))); });
        ASSERT_TRUE(regex);
        QVariantMap config = dict({});
        config.insert(KesTransform::std("Regex"), QVariant::fromValue(regex));
        KesErrorPtr error;
        const KesActionFlagsPtr f = KesJSQueues::runSyncOnJSQueue(
            [&] { return KesActionFlags::flagsWithDictionary(config, nullptr, nullptr, &error); });
        if (c.loadError) {
            EXPECT_FALSE(f);
            EXPECT_EQ(error ? error->localizedDescription() : QStringLiteral("(no error)"),
                      QString::fromUtf8(c.loadError));
            // These two scripts changed only their own RegExp object, so there is nothing to put
            // back.
            continue;
        }
        ASSERT_TRUE(f) << (error ? error->localizedDescription().toStdString() : "");
        EXPECT_FALSE(f->checkConditions(KesEvent::mockEventWithSelectedText("abc", "a"), QVariantMap()));
        // The replaced exec sits on the prototype that all expressions of this context share.
        // Without restoring it, the ordinary RegExp below would loop as well.
        KesJSQueues::runSyncOnJSQueue([&] {
            context->evaluateScript(QStringLiteral("RegExp.prototype.exec = globalThis.savedExec;"));
        });
    }
    // The machine runs on: an ordinary RegExp loads and matches.
    const std::shared_ptr<KesJSRef> regex = KesJSQueues::runSyncOnJSQueue(
        [&] { return KesJSRef::refWithValue(context->evaluateScript("/b(.)/")); });
    QVariantMap config = dict({});
    config.insert(KesTransform::std("Regex"), QVariant::fromValue(regex));
    const KesActionFlagsPtr f = KesJSQueues::runSyncOnJSQueue(
        [&] { return KesActionFlags::flagsWithDictionary(config, nullptr, nullptr, nullptr); });
    ASSERT_TRUE(f);
    const auto match = f->checkConditions(KesEvent::mockEventWithSelectedText("abc", "a"), QVariantMap());
    ASSERT_TRUE(match);
    EXPECT_EQ(match->matchedText, "bc");
}

TEST_F(KesActionFlagsTest, TwoOverlappingEventsKeepTheirOwnMatches)
{
    // One flags object serves both threads, so a match stored in it would let one event read the
    // other's digits.
    const KesActionFlagsPtr f = flags({{"Regex", "\\d+"}});
    ASSERT_TRUE(f);
    const KesEventPtr first = KesEvent::mockEventWithSelectedText("a 12", "a");
    const KesEventPtr second = KesEvent::mockEventWithSelectedText("b 345", "a");
    // The threads only count mismatches, and the single expectation is made after both have ended.
    std::atomic<int> wrong{0};
    const auto check = [&](const KesEventPtr &event, const QString &expected) {
        for (int i = 0; i < 200; ++i) {
            // The match travels in the object returned by flagsMatchingEvent, not in f. The cast
            // gives access to matchedText, and a null result counts as wrong.
            const auto matched = std::dynamic_pointer_cast<const KesActionFlags>(
                f->flagsMatchingEvent(event, nullptr, QVariantMap()));
            if (!matched || matched->matchedText() != expected)
                ++wrong;
        }
    };
    std::thread a(check, first, QStringLiteral("12"));
    std::thread b(check, second, QStringLiteral("345"));
    // The threads use f and the counter by reference, so both must have ended before the counter
    // is read and the test returns.
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_FALSE(f->match()) << "the shared flags never carry a match";
}

TEST_F(KesActionFlagsTest, ReadingOverTheExtensionsFlags)
{
    // The extension's layer sets values that the action leaves out, so each of them must show
    // through in the combined flags.
    const KesActionFlagsPtr base = flags({{"Stay Visible", true},
                                          {"Requirements", QVariantList{"paste"}},
                                          {"Capture HTML", 1},
                                          {"Restore Pasteboard", false},
                                          {"Regex", "a+"}});
    ASSERT_TRUE(base);
    // The action adds a before step and one value of the wrong type; every other getter must
    // answer from the base.
    const KesActionFlagsPtr f = flags({{"Before", "copy"}, {"Wants Primary Display", "yes"}}, base);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->stayVisible());
    // The inherited {"paste"} also displaces the built-in default {"text"}, which applies only if
    // neither layer names any requirements.
    EXPECT_EQ(f->requirements(), QSet<QString>({"paste"}));
    EXPECT_EQ(f->before(), "copy");
    EXPECT_FALSE(f->wantsPrimaryDisplay()) << "a value of another type is skipped";
    // The optional keeps "set to false" apart from "not set", so an explicit false in the base is
    // not lost.
    EXPECT_EQ(f->restorePasteboard(), std::optional<bool>(false));
    // The number 1 switches HTML capture on here, whereas the string "yes" above was not taken as
    // a boolean.
    EXPECT_EQ(f->requestedContentTypes(), QSet<QString>({"public.html"}));
    EXPECT_EQ(f->nativeRegex(), "a+");
    EXPECT_EQ(flags({})->requirements(), QSet<QString>({"text"}));
}

TEST_F(KesActionFlagsTest, BadConfigurationsFailToLoad)
{
    // Each wrong shape has a message of its own: a string where a list belongs, an empty list, and
    // an empty string as a step name.
    EXPECT_TRUE(loadError({{"Requirements", "text"}}).contains("must be an array"));
    EXPECT_TRUE(loadError({{"Required Apps", QVariantList{}}}).contains("array is empty"));
    EXPECT_TRUE(loadError({{"Before", ""}}).contains("must not be an empty string"));
    EXPECT_TRUE(loadError({{"Apps", QVariantList{}}}).contains("array is empty"));
    EXPECT_EQ(loadError({{"Regex", "(unclosed"}}), "Bad regex");
    // "(a+)+$" is a well-formed expression and is refused only because it is listed. The reset
    // stands between writing the list and the next load, so that the new list is the one
    // consulted.
    m_defaults.defaults().setObject(QVariantList{"(a+)+$"}, QStringLiteral("BadRegexes"));
    KesActionFlags::resetBadRegexesForTesting();
    EXPECT_EQ(loadError({{"Regex", "(a+)+$"}}), "Bad regex");
    // An expression that merely resembles the listed one still loads: the list bars particular
    // expressions.
    EXPECT_TRUE(flags({{"Regex", "a+$"}}));
}

TEST_F(KesActionFlagsTest, AfterStepWithoutResultTextPastesNothingAndFails)
{
    performtest::ScopedDelegates delegates;
    // The host's name appears in brackets at the start of the log line searched for below.
    const auto host = std::make_shared<RecordingHost>(QStringLiteral("Pasty"));
    const KesActionFlagsPtr f = flags({{"After", "paste-result"}});
    ASSERT_TRUE(f);
    const KesEventPtr event = KesEvent::mockEventWithSelectedText("x", "a");
    bool failed = false;
    // The step runs inside an action frame, through which its messages reach this host's output.
    KesJSRuntime::sharedInstance().withFrame(performtest::actionFrame(host), [&] {
        // The action itself succeeded but carries no text, so it is the after step that sets
        // failed.
        f->performAfterAction(event, KesExecutionResult::success(), &failed);
    });
    EXPECT_TRUE(failed);
    EXPECT_TRUE(host->output().contains("'paste-result' was specified but there is no result text"));
    bool logged = false;
    // Other lines may be logged too, so one line with this message is enough.
    for (const QString &line : m_log.lines())
        logged |= line.contains("[Pasty] error: 'paste-result' was specified, but there was no output text");
    EXPECT_TRUE(logged);
    // An empty call list shows that the step stopped before it asked any delegate to act.
    EXPECT_TRUE(delegates.methods->calls().isEmpty());
}

TEST_F(KesActionFlagsTest, StatusStepsShowTheSuccessMark)
{
    performtest::ScopedDelegates delegates;
    const auto host = std::make_shared<RecordingHost>();
    const KesEventPtr event = KesEvent::mockEventWithSelectedText("x", "a");
    const KesActionFlagsPtr before = flags({{"Before", "show-status"}});
    const KesActionFlagsPtr after = flags({{"After", "show-status"}});
    KesJSRuntime::sharedInstance().withFrame(performtest::actionFrame(host), [&] {
        before->performBeforeAction(event);
        bool failed = false;
        // A failed result shows no success mark. Of the three status calls only the before step
        // and the successful after step count, which gives the two entries expected below.
        after->performAfterAction(event, KesExecutionResult::generalFailureWithReason("no"), &failed);
        after->performAfterAction(event, KesExecutionResult::success(), &failed);
        // A "-result" step as a before step does nothing.
        flags({{"Before", "show-result"}})->performBeforeAction(event);
    });
    EXPECT_EQ(delegates.methods->calls(), QStringList({"success", "success"}));
    EXPECT_TRUE(host->output().contains("Performing 'before' action: show-status"));
}

TEST_F(KesActionFlagsTest, StepsMayLoadTheProgramsOwnModulesInsideTheActionFrame)
{
    // A step on the main thread inside the frame waits for the internal queue, which then runs on this
    // thread: the frame's methods (runtime-machine objects) must not be offered to the internal context.
    const KesEventPtr event = KesEvent::mockEventWithSelectedText("x", "a");
    // Must come before the frame is made, because the frame takes the event's methods object as an
    // argument.
    KesEventScriptObjects::attach(event);
    ASSERT_TRUE(event->methods());
    const auto host = std::make_shared<RecordingHost>();
    KesRuntimeFramePtr frame = KesRuntimeFrame::frameWithHost(host, KesRuntimePhase::Action,
                                                              QStringLiteral("step"), event->methods());
    // With methods enabled, the frame really has objects to offer; otherwise the inner call could
    // pass without testing the separation.
    frame->setState(KesRuntimeInvocationState::stateWithMethodsEnabled(true, 0));
    // Created before the frame is entered, so that a mix-up of the two script machines during the
    // call is recorded.
    runtimetest::RecordedInconsistencies inconsistencies;
    const qint32 answer = KesJSRuntime::sharedInstance().withFrame(frame, [] {
        // The module's result becomes a plain integer while still on the internal queue, so no
        // script value crosses to the other side: 40 + 2 arrives as 42.
        return KesJSQueues::runSyncOnInternalJSQueue([] {
            return KesJSCore::requireInternal(QString(), QStringLiteral("module.exports = 40 + 2;"))
                .toInt32();
        });
    });
    EXPECT_EQ(answer, 42);
    // The right answer alone is not enough; the call must also have run without any recorded
    // inconsistency.
    EXPECT_TRUE(inconsistencies.messages().isEmpty()) << inconsistencies.messages().join(' ').toStdString();
}

} // namespace
