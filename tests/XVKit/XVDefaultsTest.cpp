/*
 * Checks how the name of the preference store is taken from a bundle's information dictionary, how
 * one store is shared by the whole process, and how changes to a key reach observers. The name
 * rules are tested on plain maps, while the other tests use a fixture that puts an in-memory store
 * into XVDefaults before the test and takes it out afterwards. Two of those tests drop that store
 * first and install a fake main bundle, so that XVDefaults has to build its own.
 */
#include "XVKit/XVDefaults.h"

#include "XVKit/XVBlockObserver.h"
#include "XVKit/XVInitialDefaults.h"
#include "XVKit/XVPrefsObservation.h"

#include "Platform/bundle/fake/FakeBundle.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/defaults/linux/PlistFileDefaultsPersistence.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

const QString kSuiteKey = QStringLiteral("XVDefaultsSuiteName");
const QString kIdKey = QStringLiteral("CFBundleIdentifier");

TEST(XVDefaultsSuiteName, FollowsTheInformationPropertyList)
{
    const QString id = QStringLiteral("com.harrowind.kestrix");
    const struct {
        const char *name;
        QVariantMap info;
        QString suite; // null: the bundle identifier's own domain
        // The name the values are kept under: the suite if a usable one is given, else the
        // identifier, else the fixed one in id.
        QString store;
    } cases[] = {
        {"no suite key", {{kIdKey, id}}, QString(), id},
        {"suite equal to the identifier", {{kIdKey, id}, {kSuiteKey, id}}, QString(), id},
        {"another suite",
         {{kIdKey, id}, {kSuiteKey, QStringLiteral("group.shared")}},
         QStringLiteral("group.shared"),
         QStringLiteral("group.shared")},
        {"empty suite", {{kIdKey, id}, {kSuiteKey, QString(QLatin1String(""))}}, QString(), id},
        {"suite not a string", {{kIdKey, id}, {kSuiteKey, 12}}, QString(), id},
        {"suite without an identifier",
         {{kSuiteKey, QStringLiteral("alone")}},
         QStringLiteral("alone"),
         QStringLiteral("alone")},
        {"nothing at all", {}, QString(), id},
        {"another identifier",
         {{kIdKey, QStringLiteral("org.example.tool")}},
         QString(),
         QStringLiteral("org.example.tool")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString suite = XVDefaults::suiteNameForInfoDictionary(c.info);
        EXPECT_EQ(suite, c.suite);
        // A null QString equals an empty one, so the comparison above cannot tell them apart; here
        // null has to mean "no suite of its own".
        EXPECT_EQ(suite.isNull(), c.suite.isNull());
        EXPECT_EQ(XVDefaults::storeNameForInfoDictionary(c.info), c.store);
    }
}

class XVDefaultsTest : public ::testing::Test {
protected:
    // Held next to m_defaults so that a test can look at what was really stored, apart from values
    // that are only registered.
    std::shared_ptr<platform::MemoryDefaultsPersistence> m_persistence =
        std::make_shared<platform::MemoryDefaultsPersistence>(QStringLiteral("xvdefaults.test"));
    std::shared_ptr<platform::UserDefaults> m_defaults =
        std::make_shared<platform::UserDefaults>(m_persistence);

    void SetUp() override { XVDefaults::setDefaultsForTesting(m_defaults); }
    // XVDefaults outlives the fixture, so the store is taken out again and cannot carry values
    // into the next test.
    void TearDown() override { XVDefaults::setDefaultsForTesting(nullptr); }
};

TEST_F(XVDefaultsTest, TheTestStoreIsTheSharedOneAndItsController)
{
    EXPECT_EQ(&XVDefaults::defaults(), m_defaults.get());
    EXPECT_EQ(&XVDefaults::defaultsController().defaults(), m_defaults.get());
    XVDefaults::defaults().setInteger(500, QStringLiteral("XVLoggerMaxEntries"));
    EXPECT_EQ(XVDefaults::defaults().objectForKey(QStringLiteral("XVLoggerMaxEntries")).toLongLong(), 500);
}

TEST_F(XVDefaultsTest, FirstUseFromManyThreadsMakesOneStore)
{
    // With the fixture's store gone, the next call to defaults() has to create one, and that is
    // the moment the threads compete for.
    XVDefaults::setDefaultsForTesting(nullptr);
    platform::ScopedMainBundle bundle(
        std::make_shared<platform::FakeBundle>(QVariantMap{{kIdKey, QStringLiteral("com.example.race")}}));
    // Sized before the threads start, so each thread writes its own element and the vector never
    // reallocates. The joins below make the writes visible to this thread.
    std::vector<const void *> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &XVDefaults::defaults(); });
    for (std::thread &t : threads)
        t.join();
    for (const void *p : seen)
        EXPECT_EQ(p, seen.front());
    // The controller has to wrap the store the threads got, not a second one made for itself.
    EXPECT_EQ(&XVDefaults::defaultsController().defaults(), seen.front());
}

TEST_F(XVDefaultsTest, TheRealStoreIsTheFileOfTheBundlesSuite)
{
    // The test main points XDG_CONFIG_HOME at a temporary folder.
    XVDefaults::setDefaultsForTesting(nullptr);
    // Identifier and suite differ, so the name of the file on disk shows which of them was used.
    platform::ScopedMainBundle bundle(std::make_shared<platform::FakeBundle>(QVariantMap{
        {kIdKey, QStringLiteral("com.example.app")}, {kSuiteKey, QStringLiteral("com.example.group")}}));
    XVDefaults::defaults().setString(QStringLiteral("stored"), QStringLiteral("key"));
    ASSERT_TRUE(XVDefaults::defaults().synchronize());
    const QString dir = platform::PlistFileDefaultsPersistence::defaultDirectory();
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/com.example.group.plist")));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/com.example.app.plist")));
}

TEST_F(XVDefaultsTest, PrefsObservationWatchesValuesOfTheKey)
{
    std::atomic<int> calls{0};
    XVBlockObserver observer([&] { ++calls; });
    observePrefsKey(&observer, QStringLiteral("k"));
    // Two writes to k, one through the store and one through the controller with its "values."
    // prefix, then one to another key: the count must be 2, not 3.
    XVDefaults::defaults().setInteger(1, QStringLiteral("k"));
    XVDefaults::defaultsController().setValueForKeyPath(2, QStringLiteral("values.k"));
    XVDefaults::defaults().setInteger(1, QStringLiteral("other"));
    EXPECT_EQ(calls.load(), 2);

    // The block may be swapped while observing.
    std::atomic<int> replacementCalls{0};
    observer.setBlock([&] { ++replacementCalls; });
    XVDefaults::defaults().setInteger(3, QStringLiteral("k"));
    EXPECT_EQ(replacementCalls.load(), 1);

    stopObservingPrefsKey(&observer, QStringLiteral("k"));
    XVDefaults::defaults().setInteger(4, QStringLiteral("k"));
    // The old block stays at 2 because it was replaced before 3 was written, and the new one stays
    // at 1 because 4 came after observation ended.
    EXPECT_EQ(calls.load(), 2);
    EXPECT_EQ(replacementCalls.load(), 1);
}

TEST_F(XVDefaultsTest, ABlockObserverWithoutABlockIgnoresChanges)
{
    XVBlockObserver observer;
    // OptionInitial asks for a notification at registration too, so the observer is reached here
    // and again by the write below, both times with no block to call.
    observePrefsKey(&observer, QStringLiteral("k"), XVKeyValueObserver::OptionInitial);
    XVDefaults::defaults().setInteger(1, QStringLiteral("k"));
    EXPECT_FALSE(observer.block());
    stopObservingPrefsKey(&observer, QStringLiteral("k"));
}

class FeatureDefaults : public XVInitialDefaults {
public:
    QVariantMap initialDefaults() const override { return {{QStringLiteral("FeatureEnabled"), true}}; }
};

TEST_F(XVDefaultsTest, InitialDefaultsAreRegisteredNotStored)
{
    FeatureDefaults().registerInitialDefaults(XVDefaults::defaults());
    EXPECT_TRUE(XVDefaults::defaults().boolForKey(QStringLiteral("FeatureEnabled")));
    ASSERT_TRUE(XVDefaults::defaults().synchronize());
    // A registered value answers reads only as a fallback. If synchronize() wrote it out, the
    // stored copy would hide a later change of the initial value.
    EXPECT_FALSE(m_persistence->stored().contains(QStringLiteral("FeatureEnabled")));
}

} // namespace
