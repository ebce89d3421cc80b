#include "Kes/shell/core/KesTweaks.h"

#include "XVKit/XVDefaults.h"

#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

KesTweakSpecPtr makeTweak(const char *key, KesTweakType type, const QVariant &defaultValue,
                          const char *choices, const KesTweakSpec::Fields &fields)
{
    return std::make_shared<const KesTweakSpec>(s(key), type, defaultValue, choices, fields);
}

#ifdef KES_DEVELOPMENT_BUILD
// CrashTest, ExceptionTest, ExceptionTestTimer and ExceptionTestEarly.
constexpr int kCrashTestSwitches = 4;
#else
constexpr int kCrashTestSwitches = 0;
#endif

TEST(KesTweaks, TheTableHasItsSettingsInOrderAndValidates)
{
    const KesTweakList &all = KesTweaks::allTweaks();
    ASSERT_EQ(all.size(), 57 + kCrashTestSwitches);
    EXPECT_TRUE(KesTweaks::validationErrors().isEmpty())
        << KesTweaks::validationErrors().join(s("\n")).toStdString();
    EXPECT_EQ(all.first()->key(), s("KeepPastedTextOnClipboard"));
    EXPECT_EQ(all[14]->key(), s("DeepCapture"));
    EXPECT_EQ(all[36]->key(), s("PrefsToolbarStyle"));
    EXPECT_EQ(all.last()->key(), s("UseEnglishText"));
    EXPECT_EQ(KesTweaks::tweaksByKey().size(), 57 + kCrashTestSwitches);
    for (const KesTweakSpecPtr &tweak : all)
        EXPECT_EQ(KesTweaks::tweakWithKey(tweak->key()), tweak);
    EXPECT_EQ(KesTweaks::tweakWithKey(s("NoSuchSetting")), nullptr);
    EXPECT_FALSE(KesTweaks::defaultValueForKey(s("NoSuchSetting")).isValid());
}

TEST(KesTweaks, ListedSettingsAreTheFirstTwentyFiveInTwoGroups)
{
    const KesTweakList listed = KesTweaks::listedTweaks();
    ASSERT_EQ(listed.size(), 25);
    for (int i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(listed[i]->key().toStdString());
        EXPECT_EQ(listed[i], KesTweaks::allTweaks()[i]);
        EXPECT_EQ(listed[i]->listing(), i < 14 ? 1 : 2);
        // The second group is the switches that turn off or change one mechanism.
        if (i >= 14) {
            EXPECT_TRUE(listed[i]->key().startsWith(s("Disable")) || listed[i]->key() == s("DeepCapture") ||
                        listed[i]->key() == s("NoLoginShell"));
        }
    }
}

TEST(KesTweaks, RowsKeepTheirTypesDefaultsRangesUnitsAndTiming)
{
    const struct {
        const char *key;
        KesTweakType type;
        QVariant defaultValue;
        double min, max;
        bool bounded;
        const char *unit; // null: none
        int timing;
    } rows[] = {
        {"KeepPastedTextOnClipboard", KesTweakTypeBool, false, 0, 0, false, nullptr, 0},
        {"PopupDismissDistance", KesTweakTypeNumber, 40.0, 0, 400, true, "pt", 0},
        {"PopupDismissTime", KesTweakTypeNumber, 0.5, 0, 10, true, "s", 0},
        {"PopupWidthFactor", KesTweakTypeNumber, 0.95, 0.1, 1, true, nullptr, 0},
        {"ClassicStatusIcon", KesTweakTypeBool, false, 0, 0, false, nullptr, 1},
        {"EnableCrashReports", KesTweakTypeBool, false, 0, 0, false, nullptr, 1},
        {"CrashReportServer", KesTweakTypeString, s("https://crashes.harrowind.com"), 0, 0, false, nullptr,
         0},
        {"PrefsToolbarStyle", KesTweakTypeChoice, s("preference"), 0, 0, false, nullptr, 0},
        {"PopupSubmenuIndicatorStyle", KesTweakTypeChoice, s("triangle"), 0, 0, false, nullptr, 0},
        {"XVLoggerMaxEntries", KesTweakTypeNumber, 5000.0, 0, 0, false, "entries", 1},
        {"AppcastOverrideURL", KesTweakTypeString, QVariant(), 0, 0, false, nullptr, 0},
        {"BlobsBase", KesTweakTypeString, QVariant(), 0, 0, false, nullptr, 0},
        {"ExtensionUpdateInterval", KesTweakTypeNumber, 21600.0, 3600, 2592000, true, "s", 0},
        {"HttpServerAllInterfaces", KesTweakTypeBool, false, 0, 0, false, nullptr, 1},
        {"KesCleanupHorizonSeconds", KesTweakTypeNumber, 2592000.0, 0, 0, false, "s", 0},
        {"DebugRequesterDelay", KesTweakTypeNumber, 0.0, 0, 0, false, "s", 0},
#ifdef KES_DEVELOPMENT_BUILD
        {"ExceptionTestEarly", KesTweakTypeBool, false, 0, 0, false, nullptr, 1},
#endif
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.key);
        const KesTweakSpecPtr tweak = KesTweaks::tweakWithKey(s(row.key));
        ASSERT_NE(tweak, nullptr);
        EXPECT_EQ(tweak->type(), row.type);
        EXPECT_EQ(tweak->defaultValue(), row.defaultValue);
        EXPECT_EQ(tweak->defaultValue().typeId(), row.defaultValue.typeId());
        EXPECT_EQ(tweak->min(), row.min);
        EXPECT_EQ(tweak->max(), row.max);
        EXPECT_EQ(tweak->isBounded(), row.bounded);
        EXPECT_EQ(tweak->unit(), row.unit ? s(row.unit) : QString());
        EXPECT_EQ(tweak->unit().isNull(), row.unit == nullptr);
        EXPECT_EQ(tweak->timing(), row.timing);
    }
    EXPECT_EQ(KesTweaks::tweakWithKey(s("PrefsToolbarStyle"))->choices(),
              (QStringList{s("auto"), s("unified"), s("preference")}));
    EXPECT_EQ(KesTweaks::tweakWithKey(s("PopupSubmenuIndicatorStyle"))->choices(),
              (QStringList{s("triangle"), s("chevron"), s("dot"), s("none")}));
    EXPECT_FALSE(KesTweaks::tweakWithKey(s("DeepCapture"))->choices().has_value());

    EXPECT_EQ(KesTweakDefaultSubmenuIndicatorStyle(), s("triangle"));
    EXPECT_EQ(KesTweakDefaultExtensionUpdateInterval(), 21600.0);
    EXPECT_EQ(KesTweakDefaultCleanupHorizon(), 2592000.0);
}

TEST(KesTweaks, SummariesUseLinuxWordingAndSayWhenLinuxLacksTheMechanism)
{
    const QRegularExpression otherSystem(s("macOS|AppleScript|App Store|Application Support|menu bar|event "
                                           "tap|bundle ID|\\bOption\\b|tracking-area|"
                                           "\\.zprofile|Accessibility"));
    const QSet<QString> noCounterpart{s("NewTabsAtEnd"), s("DisableTargetedKeys"),
                                      s("DisableBrowserProcessTargeting"), s("DisableBrowserTabScripts"),
                                      s("DisableScriptRunnerXPC")};
    for (const KesTweakSpecPtr &tweak : KesTweaks::allTweaks()) {
        SCOPED_TRACE(tweak->key().toStdString());
        EXPECT_FALSE(otherSystem.match(tweak->summary()).hasMatch()) << tweak->summary().toStdString();
        EXPECT_EQ(tweak->summary().contains(s("Has no effect on Linux")),
                  noCounterpart.contains(tweak->key()));
    }
    EXPECT_EQ(KesTweaks::tweakWithKey(s("PopupDismissTime"))->summary(),
              s("How long the bar waits to dismiss once the pointer is beyond the dismiss distance."));
    EXPECT_EQ(
        KesTweaks::tweakWithKey(s("PrefsToolbarStyle"))->summary(),
        s("The Settings window's toolbar style. `auto` picks by language. Applies when the window opens."));
}

TEST(KesTweaks, RegisteringMakesTheDefaultsReadableAndLeavesTheStringsAbsent)
{
    auto defaults =
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>());
    XVDefaults::setDefaultsForTesting(defaults);
    KesTweaks::registerDefaults();
    EXPECT_EQ(defaults->objectForKey(s("PopupDismissTime")), QVariant(0.5));
    EXPECT_FALSE(defaults->boolForKey(s("KeepPastedTextOnClipboard")));
    EXPECT_EQ(defaults->stringForKey(s("PopupSubmenuIndicatorStyle")), s("triangle"));
    for (const char *key : {"AppcastOverrideURL", "ExtensionUpdateOverrideURL", "BlobsBase"})
        EXPECT_FALSE(defaults->objectForKey(s(key)).isValid()) << key;
    EXPECT_EQ(defaults->registeredDefaults().size(), 54 + kCrashTestSwitches);
    EXPECT_TRUE(defaults->persistentDomain().isEmpty());
    XVDefaults::setDefaultsForTesting(nullptr);
}

TEST(KesTweaks, BrokenTablesGiveExactMessages)
{
    using F = KesTweakSpec::Fields;
    const struct {
        const char *name;
        KesTweakList table;
        QStringList messages;
    } cases[] = {
        {"a duplicate key, reported for the second row",
         {makeTweak("A", KesTweakTypeBool, false, nullptr, F{0, 0, "one"}),
          makeTweak("A", KesTweakTypeBool, true, nullptr, F{0, 0, "two"})},
         {s("A: duplicate key")}},
        {"an empty summary",
         {makeTweak("A", KesTweakTypeBool, false, nullptr, F{}),
          makeTweak("B", KesTweakTypeBool, false, nullptr, F{0, 0, ""})},
         {s("A: empty summary"), s("B: empty summary")}},
        {"min above max",
         {makeTweak("A", KesTweakTypeNumber, 5.0, nullptr, F{0, 0, "x", 10, 1})},
         {s("A: min is greater than max")}},
        {"a choice without choices",
         {makeTweak("A", KesTweakTypeChoice, s("x"), nullptr, F{0, 0, "x"})},
         {s("A: no choices"), s("A: default x isn't one of its choices")}},
        {"a default that is not among its choices",
         {makeTweak("A", KesTweakTypeChoice, s("big"), "small|medium", F{0, 0, "x"})},
         {s("A: default big isn't one of its choices")}},
        {"a string default that is no string",
         {makeTweak("A", KesTweakTypeString, 3.0, nullptr, F{0, 0, "x"})},
         {s("A: default isn't a string")}},
        {"a number outside its range",
         {makeTweak("A", KesTweakTypeNumber, 500.0, nullptr, F{0, 0, "x", 0, 400})},
         {s("A: default 500 is outside 0\u2013400")}},
        {"a fraction below its range",
         {makeTweak("A", KesTweakTypeNumber, 0.05, nullptr, F{0, 0, "x", 0.1, 1})},
         {s("A: default 0.05 is outside 0.1\u20131")}},
        {"several faults of one row, in order",
         {makeTweak("A", KesTweakTypeBool, false, nullptr, F{0, 0, "x"}),
          makeTweak("A", KesTweakTypeNumber, 9.0, nullptr, F{0, 0, "", 5, 2})},
         {s("A: duplicate key"), s("A: empty summary"), s("A: min is greater than max")}},
        {"a consistent table",
         {makeTweak("Fraction", KesTweakTypeNumber, 0.95, nullptr, F{0, 0, "x", 0.1, 1.0}),
          makeTweak("Unbounded", KesTweakTypeNumber, -7.0, nullptr, F{0, 0, "x", 0, 0}),
          makeTweak("NoDefault", KesTweakTypeString, QVariant(), nullptr, F{0, 0, "x"}),
          makeTweak("Pick", KesTweakTypeChoice, s("b"), "a|b", F{0, 0, "x"})},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KesTweaks::validationErrors(c.table), c.messages);
    }
}

TEST(KesTweaks, OfTwoRowsWithOneKeyTheLaterIsLookedUp)
{
    const KesTweakList table{makeTweak("A", KesTweakTypeBool, false, nullptr, {0, 0, "first"}),
                             makeTweak("A", KesTweakTypeBool, true, nullptr, {0, 0, "second"})};
    const QHash<QString, KesTweakSpecPtr> byKey = KesTweaks::dictionaryByKey(table);
    ASSERT_EQ(byKey.size(), 1);
    EXPECT_EQ(byKey.value(s("A")), table[1]);
}

TEST(KesTweakSpec, FieldsAreKeptAndDerived)
{
    const KesTweakSpec unbounded(s("U"), KesTweakTypeNumber, 3.0, nullptr,
                                 {1, 1, "Ünïcode summary", 0, 0, "pt"});
    EXPECT_FALSE(unbounded.isBounded());
    EXPECT_TRUE(unbounded.isListed());
    EXPECT_EQ(unbounded.summary(), s("Ünïcode summary"));
    const KesTweakSpec plain(s("P"), KesTweakTypeBool, false, nullptr, {});
    EXPECT_FALSE(plain.isListed());
    EXPECT_TRUE(plain.summary().isEmpty());
    EXPECT_FALSE(plain.summary().isNull());
    EXPECT_TRUE(plain.unit().isNull());
}

} // namespace
