/*
 * Checks which identity values and build date the program reports from its main bundle, and how
 * four developer switches get their defaults and take over the settings of older keys. The code
 * under test reaches the bundle and the defaults through process-wide statics, so the tests put a
 * fake bundle or an in-memory store in their place before the first call and give the place back
 * at the end. Nothing here touches the user's real settings. The switch tests share a fixture that
 * keeps hold of the store, so that they can write values behind the accessors and look at what was
 * really saved.
 */
#include "Kes/shell/core/KesAppInfo.h"

#include "Kes/shell/core/KesDeveloperSettings.h"
#include "XVKit/HVAppInfo.h"
#include "XVKit/XVDefaults.h"

#include "Platform/bundle/fake/FakeBundle.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/plist/PropertyList.h"

#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

TEST(KesAppInfo, IsTheProviderTheInformationPropertyListNames)
{
    // The provider is chosen by name: the property list holds only the text "KesAppInfo", and the
    // first expectation checks that the lookup ends at the shared instance of that class.
    auto bundle =
        std::make_shared<platform::FakeBundle>(QVariantMap{{s("HVAppInfoProviderClass"), s("KesAppInfo")}});
    platform::ScopedMainBundle mainBundle(bundle);
    XVDefaults::setDefaultsForTesting(
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>()));
    KesAppInfo::registerProviderClass();
    // Comes after the bundle, the defaults and the registration are in place, so that the lookups
    // below start from them and not from what an earlier test left.
    HVAppInfo::resetForTesting();

    EXPECT_EQ(HVAppInfo::providerClass(), KesAppInfo::sharedInstance());
    EXPECT_EQ(HVAppInfo::bundleIdentifier(), s("com.harrowind.kestrix"));
    EXPECT_EQ(HVAppInfo::displayName(), s("Kestrix"));
    EXPECT_EQ(HVAppInfo::slugName(), s("kestrix"));
    EXPECT_EQ(HVAppInfo::twoLetterCode(), s("kx"));
    EXPECT_EQ(HVAppInfo::appSupportDirName(), s("Kestrix"));
    EXPECT_EQ(HVAppInfo::urlSchemes(), QSet<QString>{s("kestrix")});

    // The scoped bundle goes back by itself at the end of the block, but these two are plain
    // statics and would carry over into the next test.
    HVAppInfo::resetForTesting();
    XVDefaults::setDefaultsForTesting(nullptr);
}

TEST(KesAppInfo, TheBuildDateComesFromMetaPlistAtEveryCall)
{
    const QString resources = kestest::makeTempDir();
    platform::ScopedMainBundle mainBundle(std::make_shared<platform::FakeBundle>(QVariantMap(), resources));
    // Writes the same path again each time, and WriteOnly empties the old contents first. The
    // QFile is closed when the lambda ends, so the data is on disk before buildDate() reads it.
    // ASSERT_TRUE returns from the function it stands in, so the lambda must return nothing.
    const auto writeMeta = [&resources](const QVariant &contents) {
        QFile file(resources + s("/Meta.plist"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(platform::PropertyList::toData(contents, platform::PropertyList::Format::Xml));
    };
    // One instance serves the whole test: its answer goes from none to a date and back to none,
    // which it could not do if it kept the first result.
    const KesAppInfo &info = *KesAppInfo::sharedInstance();
    EXPECT_FALSE(info.buildDate().has_value()); // no resource

    // Whole seconds in UTC, because a date in an XML property list holds no fractions and would
    // otherwise not compare equal after being read back.
    const QDateTime built(QDate(2025, 6, 1), QTime(8, 30), Qt::UTC);
    writeMeta(QVariantMap{{s("AppBuildDate"), built}});
    EXPECT_EQ(info.buildDate(), built);

    // A date counts only as a real date value under its own key in a dictionary. The text case
    // spells the same moment as the one read above and still gives nothing; the other two hold the
    // right date in the wrong place.
    const struct {
        const char *name;
        QVariant contents;
    } noDate[] = {
        {"a string", QVariantMap{{s("AppBuildDate"), s("2025-06-01T08:30:00Z")}}},
        {"no key", QVariantMap{{s("Other"), built}}},
        {"no dictionary", QVariantList{built}},
    };
    for (const auto &c : noDate) {
        SCOPED_TRACE(c.name);
        writeMeta(c.contents);
        EXPECT_FALSE(info.buildDate().has_value());
    }
}

class KesDeveloperSettingsTest : public ::testing::Test {
protected:
    // Kept as a member so that a test can change or inspect the same store that the static
    // accessors read.
    std::shared_ptr<platform::UserDefaults> m_defaults =
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>());

    // Registered defaults are a fallback and do not become part of the persistent domain; the
    // migration test relies on this when it checks that DeveloperMode is absent there.
    void SetUp() override
    {
        XVDefaults::setDefaultsForTesting(m_defaults);
        KesDeveloperSettings::sharedInstance().registerInitialDefaults(*m_defaults);
    }
    void TearDown() override { XVDefaults::setDefaultsForTesting(nullptr); }
};

TEST_F(KesDeveloperSettingsTest, EverySwitchIsOffOnAFreshInstallation)
{
    EXPECT_EQ(KesDeveloperSettings::sharedInstance().initialDefaults(),
              (QVariantMap{{s("DeveloperMode"), false},
                           {s("EnableExtensionDebug"), false},
                           {s("DebugLogHttpBodies"), false},
                           {s("EnableJSInspection"), false}}));
    EXPECT_FALSE(KesDeveloperSettings::developerMode());
    EXPECT_FALSE(KesDeveloperSettings::extensionDebugEnabled());
    EXPECT_FALSE(KesDeveloperSettings::logsHttpBodies());
    EXPECT_FALSE(KesDeveloperSettings::jsInspectionEnabled());

    // A stored value wins over the registered false, and the accessor sees it without a reload.
    m_defaults->setBool(true, s("EnableJSInspection"));
    EXPECT_TRUE(KesDeveloperSettings::jsInspectionEnabled());
}

TEST_F(KesDeveloperSettingsTest, LegacySwitchesBecomeDeveloperModeOnce)
{
    // One legacy switch that is on is enough: false and true together give developer mode.
    // Switches that are off never turn it off again, as the last case shows, where DeveloperMode
    // is already true.
    const struct {
        const char *name;
        QVariantMap stored;
        bool developerMode;
    } cases[] = {
        {"one of two on",
         {{s("LoadUnsignedExtensions"), false}, {s("AllowReplaceSignedWithUnsigned"), true}},
         true},
        {"the only one off", {{s("AllowUnsignedReservedPrefixes"), false}}, false},
        {"all three on",
         {{s("LoadUnsignedExtensions"), true},
          {s("AllowUnsignedReservedPrefixes"), true},
          {s("AllowReplaceSignedWithUnsigned"), true}},
         true},
        {"developer mode already on and a legacy switch off",
         {{s("DeveloperMode"), true}, {s("LoadUnsignedExtensions"), false}},
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store, so it is emptied first; otherwise the DeveloperMode saved by
        // the first case would make the second look switched on. keys() returns a list of its own,
        // so removing entries during the loop is fine.
        for (const QString &key : m_defaults->persistentDomain().keys())
            m_defaults->removeObjectForKey(key);
        for (auto it = c.stored.constBegin(); it != c.stored.constEnd(); ++it)
            m_defaults->setObject(it.value(), it.key());

        KesDeveloperSettings::migrateLegacyKeys();
        // Goes through the full list of legacy keys, not only those the case stored, and a switch
        // that was off must be gone as well.
        for (const QString &key : KesDeveloperSettings::legacyKeys())
            EXPECT_FALSE(m_defaults->objectForKey(key).isValid()) << key.toStdString();
        EXPECT_EQ(KesDeveloperSettings::developerMode(), c.developerMode);
        // With nothing switched on, no explicit false is saved: the accessor's false then comes
        // from the registered default alone.
        EXPECT_EQ(m_defaults->persistentDomain().contains(s("DeveloperMode")), c.developerMode);

        // Later launches find nothing to convert and change nothing.
        const QVariantMap after = m_defaults->persistentDomain();
        KesDeveloperSettings::migrateLegacyKeys();
        EXPECT_EQ(m_defaults->persistentDomain(), after);
    }
}

} // namespace
