/*
 * Checks how the running configuration is built and replaced: bundled resources are merged, the
 * override stored for the running version is laid over them, and the user's own constants go on
 * top. The fixture gives a test its own folders, a fake bundle and an in-memory defaults store,
 * then resets KesConfig so that it loads from these. Installing a file goes through checks of
 * shape, date and section kinds, then saves, reloads and notifies, and a refusal or failed save
 * leaves the old state in force. As the configuration is shared by the whole process, tear-down
 * has to remove observers and load it anew.
 */
#include "Kes/shell/core/KesConfig.h"

#include "Kes/shell/core/KesAppInfo.h"
#include "Kes/shell/core/KesConstants.h"
#include "XVKit/HVAppInfo.h"
#include "XVKit/XVConfig.h"
#include "XVKit/XVDefaults.h"

#include "Platform/bundle/fake/FakeBundle.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/plist/PropertyList.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <optional>

#include <gtest/gtest.h>

namespace {

// A key given twice keeps its last value, since insert() overwrites. The result fits into a
// QVariant, so calls can be nested to write sections within sections.
QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    QVariantMap m;
    for (const auto &[key, value] : entries)
        m.insert(key, value);
    return m;
}
QString s(const char *text)
{
    return QString::fromUtf8(text);
}
// Noon unless an hour is given, so two dates made from neighbouring days are a full day apart.
QDateTime utc(int year, int month, int day, int hour = 12)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0), Qt::UTC);
}

// Build 3942 with offset 1000: the version key is "2942", the adjusted version, not the build number.
const QString kVersionKey = QStringLiteral("2942");

// The four resources of a small program, in a data folder of the test's own.
class KesConfigTest : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, and the following ones build on each
    // other: the resources path needs this folder, the bundle needs that path, and the scoped main
    // bundle needs the bundle. Keep the order.
    QString m_home = kestest::makeTempDir();
    QString m_resources = m_home + QStringLiteral("/resources");
    // Read while the fixture is constructed, before SetUp overwrites the variable; TearDown puts
    // this value back.
    QByteArray m_savedData = qgetenv("XDG_DATA_HOME");
    std::shared_ptr<platform::FakeBundle> m_bundle =
        std::make_shared<platform::FakeBundle>(QVariantMap{{s("HVAppInfoProviderClass"), s("KesAppInfo")},
                                                           {s("CFBundleVersion"), s("3942")},
                                                           {s("HVVersionOffset"), 1000},
                                                           {s("HarrowindReleaseChannel"), s("Production")},
                                                           {s("HarrowindReleaseEdition"), s("Standalone")}},
                                               m_resources);
    // Given back in TearDown, before the last reload: the configuration (and the constants read from
    // it) must come from the program's own resources again for the tests that run after these.
    std::optional<platform::ScopedMainBundle> m_mainBundle{std::in_place, m_bundle};
    std::shared_ptr<platform::UserDefaults> m_defaults =
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>());
    // Observers to remove in TearDown. Their blocks capture local variables of the test body by
    // reference, so they must not outlive the test.
    std::vector<platform::NotificationCenter::Token> m_tokens;

    void SetUp() override
    {
        // QFile creates a file but not its folder, so the folder must exist before the first
        // writeResource().
        ASSERT_TRUE(QDir().mkpath(m_resources));
        // Sends the backing file into the test's own folder. It has to be set before KesConfig
        // loads, or the user's real data folder would be consulted.
        qputenv("XDG_DATA_HOME", (m_home + QStringLiteral("/data")).toLocal8Bit());
        XVDefaults::setDefaultsForTesting(m_defaults);
        KesAppInfo::registerProviderClass();
        HVAppInfo::resetForTesting();
        // List and Table give the overrides an array and a nested dictionary to work on. Macros
        // appears again in Config-UI with another value, which shows which resource wins.
        writeResource(
            s("Config"),
            map({{s("Constants"),
                  map({{s("ElementTimeout"), 0.5}, {s("MaxTextLength"), 100}, {s("Name"), s("built in")}})},
                 {s("List"), QVariantList{s("a"), s("b")}},
                 {s("Table"), map({{s("x"), 1}, {s("n"), map({{s("deep"), 1}})}})},
                 {s("Macros"), map({{s("from"), s("Config")}})}}));
        writeResource(s("Config-UI"), map({{s("Macros"), map({{s("from"), s("Config-UI")}})}}));
        writeResource(s("Config-Policy"),
                      map({{s("Policy"), map({{s("rule"), map({{s("Policy"), s("deny-app")}})}})}}));
        // An array where a dictionary is expected: the merge must pass over it and still deliver
        // the other three resources.
        writeResource(s("Config-Cursors"), QVariantList{s("not a dictionary: skipped")});
        // Last, because the load needs the files, the bundle and the defaults set up above.
        KesConfig::resetForTesting();
    }
    void TearDown() override
    {
        // First, because the test's local variables are already gone here, and a change posted by
        // a later step would run blocks that refer to them.
        for (platform::NotificationCenter::Token token : m_tokens)
            platform::NotificationCenter::defaultCenter().removeObserver(token);
        qputenv("XDG_DATA_HOME", m_savedData);
        m_mainBundle.reset();
        XVDefaults::setDefaultsForTesting(nullptr);
        HVAppInfo::resetForTesting();
        KesConfig::resetForTesting();
    }

    void writeResource(const QString &name, const QVariant &contents)
    {
        writeFile(m_resources + QLatin1Char('/') + name + QStringLiteral(".plist"), contents);
    }
    // The folder must already exist, so tests that write the backing file directly create it
    // first. The file is closed, and so written out, when the QFile goes out of scope.
    static void writeFile(const QString &path, const QVariant &contents)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(platform::PropertyList::toData(contents, platform::PropertyList::Format::Xml));
    }
    // Spelled out by hand instead of asking KesConfig, so that the first test can compare the two.
    QString backingPath() const { return m_home + QStringLiteral("/data/Kestrix/_ConfigData"); }
    // A file that cannot be opened gives an empty array, so a before-and-after comparison only
    // says something once a file has been stored.
    QByteArray backingBytes() const
    {
        QFile file(backingPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A configuration file is a dictionary from version keys to overrides. Passing another key
    // gives a well-formed file that holds nothing for the running version.
    static QVariantMap configFile(const QVariantMap &override, const QString &versionKey = kVersionKey)
    {
        return {{versionKey, override}};
    }
};

TEST_F(KesConfigTest, WithoutAnOverrideTheConfigurationIsTheMergeOfTheResources)
{
    EXPECT_EQ(KesConfig::versionKey(), kVersionKey);
    EXPECT_EQ(KesConfig::backingFileURL(), QUrl::fromLocalFile(backingPath()));
    EXPECT_FALSE(KesConfig::backingFileContents().has_value());
    // "*" stands for the resources alone, with no override in force.
    EXPECT_EQ(KesConfig::configIdentifier(), s("*"));

    // Macros comes from Config-UI because a later resource replaces the section of an earlier one.
    // The five sections are Constants, List, Table and Macros, plus Policy from its own resource;
    // the array resource adds none.
    const QVariantMap config = XVCurrentConfig();
    EXPECT_EQ(config.value(s("Macros")).toMap(), map({{s("from"), s("Config-UI")}}));
    EXPECT_EQ(config.value(s("List")).toList(), (QVariantList{s("a"), s("b")}));
    EXPECT_TRUE(config.contains(s("Policy")));
    EXPECT_EQ(config.size(), 5);
}

TEST_F(KesConfigTest, OverridesApplyBaseThenAddThenRemove)
{
    // Merged afresh from the resources, so the cases do not depend on any override or user
    // constants in the current configuration.
    const QVariantMap resources = XVMergeConfigResources(KesConfig::resourceNames());
    // The order case traced: List is a, b; Base makes it p; Add makes it p, q, r; Remove takes out
    // q and leaves p, r. Were Remove applied before Add, q would survive. Add on Table goes one
    // level deep only: x stays and z is new, but n becomes the new dictionary and loses its "deep"
    // entry. Remove needs an array, even for a single value.
    const struct {
        const char *name;
        // A QVariant and not a map, because the last case passes an array as the whole override.
        QVariant override;
        QString key;
        QVariant expected; // invalid: the key is absent
    } cases[] = {
        {"Base replaces a section whole", map({{s("Base"), map({{s("Table"), map({{s("y"), 2}})}})}}),
         s("Table"), map({{s("y"), 2}})},
        {"Base adds a section", map({{s("Base"), map({{s("New"), 1}})}}), s("New"), 1},
        {"Add appends to an array, keeping duplicates",
         map({{s("Add"), map({{s("List"), QVariantList{s("b"), s("c")}}})}}), s("List"),
         QVariantList{s("a"), s("b"), s("b"), s("c")}},
        {"Add lays a dictionary over one level deep",
         map({{s("Add"), map({{s("Table"), map({{s("z"), 3}, {s("n"), map({{s("other"), 2}})}})}})}}),
         s("Table"), map({{s("x"), 1}, {s("z"), 3}, {s("n"), map({{s("other"), 2}})}})},
        {"Add never creates a section", map({{s("Add"), map({{s("Missing"), QVariantList{1}}})}}),
         s("Missing"), QVariant()},
        {"Add of another kind changes nothing", map({{s("Add"), map({{s("List"), map({{s("k"), 1}})}})}}),
         s("List"), QVariantList{s("a"), s("b")}},
        {"Remove takes values out of an array",
         map({{s("Remove"), map({{s("List"), QVariantList{s("a"), s("zz")}}})}}), s("List"),
         QVariantList{s("b")}},
        {"Remove takes keys out of a dictionary",
         map({{s("Remove"), map({{s("Table"), QVariantList{s("x")}}})}}), s("Table"),
         map({{s("n"), map({{s("deep"), 1}})}})},
        {"Remove with a single string removes nothing", map({{s("Remove"), map({{s("List"), s("a")}})}}),
         s("List"), QVariantList{s("a"), s("b")}},
        {"the order is Base, Add, Remove",
         map({{s("Remove"), map({{s("List"), QVariantList{s("q")}}})},
              {s("Add"), map({{s("List"), QVariantList{s("q"), s("r")}}})},
              {s("Base"), map({{s("List"), QVariantList{s("p")}}})}}),
         s("List"), QVariantList{s("p"), s("r")}},
        {"parts that are no dictionaries are ignored",
         map({{s("Base"), QVariantList{1}}, {s("Add"), s("x")}}), s("List"), QVariantList{s("a"), s("b")}},
        {"an override that is no dictionary changes nothing", QVariantList{1}, s("List"),
         QVariantList{s("a"), s("b")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // applyOverride() changes the map it is given, so each case starts from a fresh copy.
        QVariantMap config = resources;
        KesConfig::applyOverride(config, c.override);
        EXPECT_EQ(config.value(c.key), c.expected);
        // value() returns an invalid QVariant both for an absent key and for a stored invalid
        // value; contains() tells the two apart.
        EXPECT_EQ(config.contains(c.key), c.expected.isValid());
    }
}

TEST_F(KesConfigTest, TheDateRuleAcceptsEqualAndLaterDatesOnly)
{
    // The stored date is noon on 1 March 2024. The earlier case uses 29 February, which exists in
    // that leap year and is exactly one day before.
    const QVariantMap stored = map({{s("Date"), utc(2024, 3, 1)}});
    // Equal dates pass so that the same file can be installed twice. Text that spells a later
    // moment is refused, as only a real date value counts. Without a stored date there is nothing
    // to be older than, so even 1990 is accepted, but the new override needs a date of its own.
    const struct {
        const char *name;
        QVariant stored;
        QVariant date; // invalid: no "Date"
        bool accepted;
    } cases[] = {
        {"later", stored, utc(2024, 3, 2), true},
        {"equal", stored, utc(2024, 3, 1), true},
        {"earlier", stored, utc(2024, 2, 29), false},
        {"missing", stored, QVariant(), false},
        {"not a date", stored, s("2024-03-02T12:00:00Z"), false},
        {"nothing stored", QVariant(), utc(1990, 1, 1), true},
        {"stored without a date", map({{s("Base"), QVariantMap()}}), utc(1990, 1, 1), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap override = map({{s("Base"), map({{s("k"), 1}})}});
        // The key is left out altogether for the missing case instead of being stored with an
        // invalid value.
        if (c.date.isValid())
            override.insert(s("Date"), c.date);
        const std::optional<QVariantMap> updated = KesConfig::dictionaryUpdatingConfig(c.stored, override);
        EXPECT_EQ(updated.has_value(), c.accepted);
        if (updated) {
            // The result is the new override alone; nothing of the stored one is mixed in.
            EXPECT_EQ(*updated, override);
        }
    }
}

TEST_F(KesConfigTest, AFailedInstallSaysWhyAndChangesNothing)
{
    // A first install gives the refusals something to leave untouched: a backing file with bytes
    // to compare, a marker in the configuration, and a stored date that the later files are
    // measured against.
    ASSERT_TRUE(KesConfig::installConfigDictionary(
        configFile(map({{s("Date"), utc(2024, 3, 1)}, {s("Base"), map({{s("Marker"), s("first")}})}}))));
    const QByteArray storedBefore = backingBytes();
    const QVariantMap configBefore = XVCurrentConfig();
    int changes = 0;
    m_tokens.push_back(KesConfig::loadWithBlock([&changes] { ++changes; }));
    // loadWithBlock() runs the block once straight away, so the count starts again from zero after
    // registering.
    changes = 0;

    // Messages are compared whole, so this text must match the one produced character for
    // character.
    const QString outdated = s("The supplied configuration timetamp is missing or outdated");
    // The first wrong thing decides the message. "3942" is the build number, which is not the
    // version key, so that file counts as having no entry. The two files with a wrong section kind
    // carry a 2025 date, later than the stored one, so that they pass the date rule and reach the
    // check of kinds. AllArchiveApps is in none of the test's resources, so its expected kind does
    // not come from the loaded configuration.
    const struct {
        const char *name;
        QVariant file;
        QString message;
    } cases[] = {
        {"no dictionary", QVariantList{1}, s("Bad plist")},
        {"nothing read", QVariant(), s("Bad plist")},
        {"other versions only", configFile(map({{s("Date"), utc(2025, 1, 1)}}), s("3942")),
         s("No configuration dictionary found for version key 2942")},
        {"the version's entry is no dictionary", QVariantMap{{kVersionKey, QVariantList{}}},
         s("No configuration dictionary found for version key 2942")},
        {"no date", configFile(map({{s("Base"), QVariantMap()}})), outdated},
        {"an earlier date", configFile(map({{s("Date"), utc(2024, 2, 1)}})), outdated},
        {"a section of the wrong kind",
         configFile(
             map({{s("Date"), utc(2025, 1, 1)}, {s("Base"), map({{s("Constants"), QVariantList{1}}})}})),
         s("The configuration section Constants must be a dictionary")},
        {"a list section made a table",
         configFile(
             map({{s("Date"), utc(2025, 1, 1)}, {s("Base"), map({{s("AllArchiveApps"), QVariantMap()}})}})),
         s("The configuration section AllArchiveApps must be an array")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A preset text shows that the refusal really writes the message.
        QString message = s("untouched");
        EXPECT_FALSE(KesConfig::installConfigDictionary(c.file, &message));
        EXPECT_EQ(message, c.message);
        EXPECT_FALSE(KesConfig::installConfigDictionary(c.file)); // no out-parameter: still refused
        EXPECT_EQ(backingBytes(), storedBefore);
        EXPECT_EQ(XVCurrentConfig(), configBefore);
    }
    // Covers both calls of all eight cases: sixteen refused installs, and the block has not run
    // once.
    EXPECT_EQ(changes, 0);
}

TEST_F(KesConfigTest, AFailedSaveFailsTheInstall)
{
    // A folder where the file belongs: the atomic write cannot replace it, whoever runs the test.
    ASSERT_TRUE(QDir().mkpath(backingPath()));
    // Registering runs the block at once, hence the return to zero below.
    int changes = 0;
    m_tokens.push_back(KesConfig::loadWithBlock([&changes] { ++changes; }));
    changes = 0;
    const QVariantMap configBefore = XVCurrentConfig();

    QString message;
    EXPECT_FALSE(KesConfig::installConfigDictionary(
        configFile(map({{s("Date"), utc(2024, 3, 1)}, {s("Base"), map({{s("Marker"), 1}})}})), &message));
    EXPECT_TRUE(message.startsWith(s("The configuration could not be saved: "))) << message.toStdString();
    // The prefix check alone would pass with nothing after the colon; this asks for a reason
    // behind it.
    EXPECT_GT(message.size(), s("The configuration could not be saved: ").size());
    // The file passed all checks, so an unchanged configuration shows that a new override takes
    // effect only once it has been saved.
    EXPECT_EQ(XVCurrentConfig(), configBefore);
    EXPECT_EQ(changes, 0);
}

TEST_F(KesConfigTest, AnInstallReplacesTheVersionsOverrideReloadsAndTellsEveryBlockBeforeReturning)
{
    // Another version's override stays where it is.
    QDir().mkpath(m_home + QStringLiteral("/data/Kestrix"));
    // Stored under the key "1", with an older date and a section of its own, to be compared after
    // the install has rewritten the file.
    const QVariantMap otherVersion = map({{s("Date"), utc(2020, 1, 1)}, {s("Base"), map({{s("Other"), 1}})}});
    writeFile(backingPath(), QVariantMap{{s("1"), otherVersion}});

    // The block looks up the marker itself, so the list records which configuration is in force at
    // the moment the block runs, not merely that it ran.
    QList<QVariant> seenMarkers;
    m_tokens.push_back(KesConfig::loadWithBlock([&seenMarkers] {
        seenMarkers.append(XVConfigUtils::dictionaryWithConfigName(s("Table")).value(s("marker")));
    }));
    int secondBlock = 0;
    m_tokens.push_back(KesConfig::loadWithBlock([&secondBlock] { ++secondBlock; }));
    // The one entry comes from the immediate run at registration; Table has no marker yet, so it
    // is an invalid value.
    ASSERT_EQ(seenMarkers.size(), 1);
    EXPECT_EQ(secondBlock, 1);
    EXPECT_EQ(KesConstants::timeIntervalNamed(s("ElementTimeout")), 0.5);

    // Base replaces Constants whole, so ElementTimeout goes from 0.5 to 2.5 and MaxTextLength, 100
    // in the resources, disappears and reads as 0. Add only lays the marker over Table.
    const QVariantMap override = map({{s("Date"), utc(2024, 3, 1)},
                                      {s("Base"), map({{s("Constants"), map({{s("ElementTimeout"), 2.5}})}})},
                                      {s("Add"), map({{s("Table"), map({{s("marker"), s("installed")}})}})}});
    QString message;
    ASSERT_TRUE(KesConfig::installConfigDictionary(configFile(override), &message)) << message.toStdString();
    // Checked right after the call with no event loop in between, so the blocks must have run
    // inside the install, and after the reload, since the new marker was seen.
    ASSERT_EQ(seenMarkers.size(), 2);
    EXPECT_EQ(seenMarkers.last(), s("installed"));
    EXPECT_EQ(secondBlock, 2);
    EXPECT_EQ(KesConstants::timeIntervalNamed(s("ElementTimeout")), 2.5);
    EXPECT_EQ(KesConstants::integerNamed(s("MaxTextLength")), 0); // Base replaced the whole section
    EXPECT_EQ(KesConfig::configIdentifier(), s("2024-03-01T12:00:00Z"));

    const std::optional<QVariantMap> contents = KesConfig::backingFileContents();
    ASSERT_TRUE(contents.has_value());
    EXPECT_EQ(contents->value(s("1")).toMap(), otherVersion);
    EXPECT_EQ(contents->value(kVersionKey).toMap(), override);

    // The same file again is accepted; a later one replaces the override whole.
    EXPECT_TRUE(KesConfig::installConfigDictionary(configFile(override)));
    ASSERT_TRUE(KesConfig::installConfigDictionary(configFile(
        map({{s("Date"), utc(2024, 4, 1)}, {s("Remove"), map({{s("List"), QVariantList{s("a")}}})}}))));
    // The second override has no Base, and the time-out is back at the resource value: a reload
    // starts from the resources again, not from the configuration the first override left.
    // Removing a from a, b leaves b.
    EXPECT_EQ(KesConstants::timeIntervalNamed(s("ElementTimeout")), 0.5);
    EXPECT_EQ(XVConfigUtils::arrayWithConfigName(s("List")), QVariantList{s("b")});
    EXPECT_EQ(KesConfig::configIdentifier(), s("2024-04-01T12:00:00Z"));
}

TEST_F(KesConfigTest, StartUpLoadsTheOverrideOfTheRunningVersionOnly)
{
    QDir().mkpath(m_home + QStringLiteral("/data/Kestrix"));
    // Both entries are valid and differ only in key: "2942" is the adjusted version and "3942" the
    // build number. Only the section Mine from the first may show up.
    writeFile(
        backingPath(),
        QVariantMap{{kVersionKey, map({{s("Date"), utc(2024, 5, 6, 7)}, {s("Base"), map({{s("Mine"), 1}})}})},
                    {s("3942"), map({{s("Date"), utc(2024, 5, 6)}, {s("Base"), map({{s("Build"), 1}})}})}});
    // SetUp has already loaded without this file, so a reset is needed to imitate a new start.
    KesConfig::resetForTesting();
    EXPECT_EQ(XVCurrentConfig().value(s("Mine")), 1);
    EXPECT_FALSE(XVCurrentConfig().contains(s("Build")));
    EXPECT_EQ(KesConfig::configIdentifier(), s("2024-05-06T07:00:00Z"));

    // An unreadable backing file counts as empty.
    QFile file(backingPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a property list");
    // Closed by hand because the QFile is still in scope when the reset reads the path; the text
    // could otherwise still sit in its buffer.
    file.close();
    KesConfig::resetForTesting();
    EXPECT_FALSE(XVCurrentConfig().contains(s("Mine")));
    EXPECT_EQ(KesConfig::configIdentifier(), s("*"));
}

TEST_F(KesConfigTest, ConstantsAreReadByKindAndTheUsersConstantsShowAtTheNextChange)
{
    // One constant of each kind. The Base section replaces Constants whole, so the values from the
    // resources are not there to interfere.
    ASSERT_TRUE(KesConfig::installConfigDictionary(
        configFile(map({{s("Date"), utc(2024, 3, 1)},
                        {s("Base"), map({{s("Constants"), map({{s("Seconds"), 1.5},
                                                               {s("Count"), 7},
                                                               {s("Fraction"), 2.9},
                                                               {s("Negative"), -3},
                                                               {s("Text"), s("12")},
                                                               {s("Flag"), true},
                                                               {s("When"), utc(2024, 1, 1)}})}})}}))));

    EXPECT_EQ(KesConstants::timeIntervalNamed(s("Seconds")), 1.5);
    EXPECT_EQ(KesConstants::cgfloatNamed(s("Seconds")), 1.5);
    EXPECT_EQ(KesConstants::doubleNamed(s("Count")), 7.0);
    EXPECT_EQ(KesConstants::integerNamed(s("Count")), 7);
    // The fraction is cut off: 2.9 gives 2, not 3.
    EXPECT_EQ(KesConstants::integerNamed(s("Fraction")), 2);
    EXPECT_EQ(KesConstants::integerNamed(s("Negative")), -3);
    EXPECT_EQ(KesConstants::unsignedIntegerNamed(s("Count")), 7u);
    // A negative number gives 0 instead of wrapping round to a huge unsigned value.
    EXPECT_EQ(KesConstants::unsignedIntegerNamed(s("Negative")), 0u);
    EXPECT_EQ(KesConstants::integerNamed(s("Text")), 0); // a string is no number
    EXPECT_EQ(KesConstants::doubleNamed(s("Text")), 0.0);
    EXPECT_FALSE(KesConstants::numberNamed(s("Text")).isValid());
    EXPECT_EQ(KesConstants::stringNamed(s("Text")), s("12"));
    // No conversion takes place in this direction either: the number 7 is not turned into "7", and
    // the answer is a null string.
    EXPECT_TRUE(KesConstants::stringNamed(s("Count")).isNull());
    EXPECT_EQ(KesConstants::integerNamed(s("Flag")), 1);
    EXPECT_EQ(KesConstants::dateNamed(s("When")), utc(2024, 1, 1));
    EXPECT_FALSE(KesConstants::dateNamed(s("Text")).has_value());
    // A missing name answers like one of the wrong kind, with zero or a null string, so a caller
    // cannot tell the two apart by these accessors.
    EXPECT_EQ(KesConstants::integerNamed(s("Missing")), 0);
    EXPECT_EQ(KesConstants::timeIntervalNamed(s("Missing")), 0.0);
    EXPECT_TRUE(KesConstants::stringNamed(s("Missing")).isNull());

    // The user's constants live in the defaults under the same section name. Writing them posts no
    // change to the configuration, so 1.5 stays until the next load.
    m_defaults->setObject(map({{s("Seconds"), 9.0}}), s("Constants"));
    EXPECT_EQ(KesConstants::timeIntervalNamed(s("Seconds")), 1.5);
    KesConfig::resetForTesting();
    EXPECT_EQ(KesConstants::timeIntervalNamed(s("Seconds")), 9.0);
    // The user's values are laid over entry by entry: Seconds is replaced, while Count keeps the
    // installed 7.
    EXPECT_EQ(KesConstants::integerNamed(s("Count")), 7);
}

TEST_F(KesConfigTest, LoadWithBlockRunsAtOnceAndAgainOnEveryChange)
{
    int runs = 0;
    // Not added to m_tokens, because the test removes this observer itself.
    const platform::NotificationCenter::Token token = KesConfig::loadWithBlock([&runs] { ++runs; });
    EXPECT_EQ(runs, 1);
    // Posting by hand stands in for a reload. The block listens for this name from this sender
    // only, so the next post, with the same name but the test as sender, leaves the count at 2.
    platform::NotificationCenter::defaultCenter().post(KesConfigDidChangeNotification,
                                                       KesConfig::notificationSender());
    EXPECT_EQ(runs, 2);
    platform::NotificationCenter::defaultCenter().post(KesConfigDidChangeNotification,
                                                       this); // another sender
    EXPECT_EQ(runs, 2);
    platform::NotificationCenter::defaultCenter().removeObserver(token);
    platform::NotificationCenter::defaultCenter().post(KesConfigDidChangeNotification,
                                                       KesConfig::notificationSender());
    // Still 2 after a post that did count before, so removing the token really ends the calls.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(KesConfig::configFileExtension(), s("kestrixconfig"));
}

} // namespace
