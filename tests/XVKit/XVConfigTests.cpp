/*
 * Exercises loading named plist resources into one process-wide configuration and reading it back
 * combined with the user's settings. A temporary directory stands behind a fake main bundle, and
 * the defaults live in memory, so a test controls both sources. Tests write plist files first,
 * then call XVLoadConfig with names in merge order, and then read either the raw merge through
 * XVCurrentConfig or a typed value through XVConfigUtils. The typed readers look at the loaded
 * configuration and the defaults at the time of the call.
 */
#include "XVKit/XVConfig.h"

#include "XVKit/XVDefaults.h"

#include "Platform/bundle/fake/FakeBundle.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/plist/PropertyList.h"

#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

const QString kName = QStringLiteral("Things");

// Both the configuration and the installed defaults outlive a test object, so they are reset
// before and after each test. Without that, a table loaded by one test would still answer readers
// in the next.
class XVConfigTest : public ::testing::Test {
protected:
    // Members are built in declaration order: the bundle's initializer reads this path, and
    // m_mainBundle in turn needs the finished bundle. Keep these three in this order.
    QString m_resources = kestest::makeTempDir();
    std::shared_ptr<platform::FakeBundle> m_bundle =
        std::make_shared<platform::FakeBundle>(QVariantMap(), m_resources);
    platform::ScopedMainBundle m_mainBundle{m_bundle};
    std::shared_ptr<platform::UserDefaults> m_defaults =
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>());

    void SetUp() override
    {
        XVDefaults::setDefaultsForTesting(m_defaults);
        XVClearConfigForTesting();
    }
    void TearDown() override
    {
        XVClearConfigForTesting();
        XVDefaults::setDefaultsForTesting(nullptr);
    }

    // Writes the contents as an XML plist under the bare name a test later passes to XVLoadConfig.
    // The file is closed when the local QFile goes out of scope, so its bytes are on disk before
    // the load. A failed ASSERT leaves this helper but does not stop the calling test.
    void writeResource(const QString &name, const QVariant &contents)
    {
        QFile file(m_resources + QLatin1Char('/') + name + QStringLiteral(".plist"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(platform::PropertyList::toData(contents, platform::PropertyList::Format::Xml));
    }
    // Takes the full file name and unchecked bytes, which is how a test can produce a plist that
    // does not parse.
    void writeRaw(const QString &fileName, const QByteArray &bytes)
    {
        QFile file(m_resources + QLatin1Char('/') + fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

// Merging works on top-level keys: Table from Config-UI replaces the earlier {x: 1, y: 2} outright
// and leaves {z: 3}, while Kept survives because no later readable file names it. A list at the
// top level, a malformed file and an absent file contribute nothing and do not stop the load,
// hence exactly two keys.
TEST_F(XVConfigTest, LaterFilesReplaceTopLevelEntriesWholeAndBrokenFilesAreSkipped)
{
    writeResource(QStringLiteral("Config"),
                  QVariantMap{{QStringLiteral("Table"),
                               QVariantMap{{QStringLiteral("x"), 1}, {QStringLiteral("y"), 2}}},
                              {QStringLiteral("Kept"), QStringLiteral("from Config")}});
    writeResource(QStringLiteral("Config-UI"),
                  QVariantMap{{QStringLiteral("Table"), QVariantMap{{QStringLiteral("z"), 3}}}});
    writeResource(QStringLiteral("Config-Policy"),
                  QVariantList{QStringLiteral("top level is no dictionary")});
    writeRaw(QStringLiteral("Config-Cursors.plist"), "<plist><dict><key>Kept</key>"); // malformed

    XVLoadConfig({QStringLiteral("Config"), QStringLiteral("Config-UI"), QStringLiteral("Config-Policy"),
                  QStringLiteral("Config-Cursors"), QStringLiteral("Missing")});
    const QVariantMap config = XVCurrentConfig();
    EXPECT_EQ(config.value(QStringLiteral("Table")).toMap(), (QVariantMap{{QStringLiteral("z"), 3}}));
    EXPECT_EQ(config.value(QStringLiteral("Kept")), QStringLiteral("from Config"));
    EXPECT_EQ(config.size(), 2);
}

TEST_F(XVConfigTest, TheOverrideBlockSeesTheMergeAndItsChangesAreStored)
{
    writeResource(QStringLiteral("Config"), QVariantMap{{kName, QVariantList{1}}});
    QVariantMap seen;
    // The block gets the merged map by reference before it becomes current. The copy in seen is
    // taken ahead of the edits, so it shows the plain merge, while the stored result has Added and
    // lacks kName.
    XVLoadConfig({QStringLiteral("Config")}, [&seen](QVariantMap &config) {
        seen = config;
        config.insert(QStringLiteral("Added"), true);
        config.remove(kName);
    });
    EXPECT_EQ(seen, (QVariantMap{{kName, QVariantList{1}}}));
    EXPECT_EQ(XVCurrentConfig(), (QVariantMap{{QStringLiteral("Added"), true}}));
}

// The first reader finds nothing loaded and falls back to Config, giving "base" although Config-UI
// exists on disk. That implicit result must not stick: the explicit load afterwards yields "ui".
TEST_F(XVConfigTest, AReaderBeforeAnyLoadUsesConfigAloneAndTheNextLoadReplacesIt)
{
    writeResource(QStringLiteral("Config"), QVariantMap{{kName, QVariantList{QStringLiteral("base")}}});
    writeResource(QStringLiteral("Config-UI"), QVariantMap{{kName, QVariantList{QStringLiteral("ui")}}});
    EXPECT_EQ(XVConfigUtils::arrayWithConfigName(kName), QVariantList{QStringLiteral("base")});

    XVLoadConfig({QStringLiteral("Config"), QStringLiteral("Config-UI")});
    EXPECT_EQ(XVConfigUtils::arrayWithConfigName(kName), QVariantList{QStringLiteral("ui")});
}

// The list is configuration first, then user items, with duplicates kept: [A, B] plus [B, C] reads
// as A, B, B, C. The set form folds the repeated B.
TEST_F(XVConfigTest, ListsAppendTheUsersItemsAndSetsMergeThem)
{
    writeResource(QStringLiteral("Config"),
                  QVariantMap{{kName, QVariantList{QStringLiteral("A"), QStringLiteral("B")}}});
    XVLoadConfig({QStringLiteral("Config")});
    m_defaults->setObject(QVariantList{QStringLiteral("B"), QStringLiteral("C")}, kName);

    EXPECT_EQ(
        XVConfigUtils::arrayWithConfigName(kName),
        (QVariantList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(XVConfigUtils::setFromArrayWithConfigName(kName),
              (QSet<QString>{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
}

// User entries are laid over the configured ones by key, so y turns from 2 into 3 and z is added.
// The nested table n is swapped whole, not merged: {a: 1} disappears and {b: 2} remains.
TEST_F(XVConfigTest, TablesLetTheUsersEntriesWinOneLevelDeep)
{
    writeResource(
        QStringLiteral("Config"),
        QVariantMap{{kName, QVariantMap{{QStringLiteral("x"), 1},
                                        {QStringLiteral("y"), 2},
                                        {QStringLiteral("n"), QVariantMap{{QStringLiteral("a"), 1}}}}}});
    XVLoadConfig({QStringLiteral("Config")});
    m_defaults->setObject(QVariantMap{{QStringLiteral("y"), 3},
                                      {QStringLiteral("z"), 4},
                                      {QStringLiteral("n"), QVariantMap{{QStringLiteral("b"), 2}}}},
                          kName);

    EXPECT_EQ(XVConfigUtils::dictionaryWithConfigName(kName),
              (QVariantMap{{QStringLiteral("x"), 1},
                           {QStringLiteral("y"), 3},
                           {QStringLiteral("z"), 4},
                           {QStringLiteral("n"), QVariantMap{{QStringLiteral("b"), 2}}}}));
}

// No Config file is written here, so the loaded side is empty and the results come from the
// defaults alone. A set value hides the registered one instead of being appended to it, and it
// shows up without another load because readers do not keep an earlier answer.
TEST_F(XVConfigTest, RegisteredDefaultsTakePartAndEveryCallSeesTheCurrentSettings)
{
    XVLoadConfig({QStringLiteral("Config")});
    m_defaults->registerDefaults({{kName, QVariantList{QStringLiteral("registered")}}});
    EXPECT_EQ(XVConfigUtils::arrayWithConfigName(kName), QVariantList{QStringLiteral("registered")});
    m_defaults->setObject(QVariantList{QStringLiteral("own")}, kName);
    EXPECT_EQ(XVConfigUtils::arrayWithConfigName(kName), QVariantList{QStringLiteral("own")});
}

// Each side is checked for its kind separately, so a string in the configuration does not spoil
// the user's list. Table is wrong on both sides, a list against a string, and reads as empty, just
// like a name found nowhere.
TEST_F(XVConfigTest, ValuesOfTheWrongKindAreIgnoredOnEitherSide)
{
    writeResource(QStringLiteral("Config"), QVariantMap{{kName, QStringLiteral("a string, not a list")},
                                                        {QStringLiteral("Table"), QVariantList{1}}});
    XVLoadConfig({QStringLiteral("Config")});
    m_defaults->setObject(QVariantList{QStringLiteral("user")}, kName);
    m_defaults->setObject(QStringLiteral("not a table"), QStringLiteral("Table"));

    EXPECT_EQ(XVConfigUtils::arrayWithConfigName(kName), QVariantList{QStringLiteral("user")});
    EXPECT_TRUE(XVConfigUtils::dictionaryWithConfigName(kName).isEmpty());
    EXPECT_TRUE(XVConfigUtils::dictionaryWithConfigName(QStringLiteral("Table")).isEmpty());
    EXPECT_TRUE(XVConfigUtils::arrayWithConfigName(QStringLiteral("Nowhere")).isEmpty());
    EXPECT_TRUE(XVConfigUtils::setFromArrayWithConfigName(QStringLiteral("Nowhere")).isEmpty());
}

// The number 1 and the nested list are dropped, not converted to text, so the set has one member.
TEST_F(XVConfigTest, SetsHoldOnlyTheStringElements)
{
    writeResource(QStringLiteral("Config"),
                  QVariantMap{{kName, QVariantList{QStringLiteral("a"), 1, QVariantList{}}}});
    XVLoadConfig({QStringLiteral("Config")});
    EXPECT_EQ(XVConfigUtils::setFromArrayWithConfigName(kName), QSet<QString>{QStringLiteral("a")});
}

} // namespace
