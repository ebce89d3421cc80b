/*
 * Checks the version, channel, edition, provider and install id that HVAppInfo derives from the
 * bundle's information keys and the settings store. launch() imitates a process start: it fills
 * the fake bundle, puts a new settings object over an in-memory persistence and then resets what
 * HVAppInfo remembers, so that the next reading computes afresh. HVAppInfo, XVDefaults and the
 * provider registry are shared by the whole process, so a test launches before it reads, and
 * TearDown clears the first two. The persistence lives as long as the test, which lets a second
 * launch find what the first one stored.
 */
#include "XVKit/HVAppInfo.h"

#include "XVKit/XVDefaults.h"

#include "Platform/bundle/fake/FakeBundle.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Gives fixed answers, so a test can tell a value that came from the provider from the null that
// stands for no provider. The code "tl" forms the first half of the four-letter codes expected
// below.
class TestProvider : public HVAppInfoProvider {
public:
    QString bundleIdentifier() const override { return QStringLiteral("org.example.tool"); }
    QString displayName() const override { return QStringLiteral("Tool"); }
    QString slugName() const override { return QStringLiteral("tool"); }
    QString twoLetterCode() const override { return QStringLiteral("tl"); }
    std::optional<QDateTime> buildDate() const override { return std::nullopt; }
    QString appSupportDirName() const override { return QStringLiteral("Tool"); }
    QSet<QString> urlSchemes() const override { return {QStringLiteral("tool")}; }
};

// Joins the registry and the bundle: the provider is registered under this name, and launch() puts
// the same name into the information keys.
const QString kProviderName = QStringLiteral("HVAppInfoTestProvider");

// A fresh process: a bundle with the given information keys over a settings store that may hold values.
class HVAppInfoTest : public ::testing::Test {
protected:
    // The fixture keeps its own pointer to the bundle so that a test can replace the information
    // keys after the bundle has been installed.
    std::shared_ptr<platform::FakeBundle> m_bundle = std::make_shared<platform::FakeBundle>();
    // Has to stay below m_bundle: members are initialised in the order they are declared, and this
    // one takes the finished bundle.
    platform::ScopedMainBundle m_mainBundle{m_bundle};
    std::shared_ptr<platform::MemoryDefaultsPersistence> m_persistence =
        std::make_shared<platform::MemoryDefaultsPersistence>();

    // Once for the suite is enough, because resetForTesting() between launches leaves the
    // registered providers in place.
    static void SetUpTestSuite()
    {
        HVAppInfoProvider::registerClass(kProviderName, std::make_shared<TestProvider>());
    }

    void TearDown() override
    {
        // Without this the next test in the process could read values remembered from this one, or
        // write to its settings store.
        HVAppInfo::resetForTesting();
        XVDefaults::setDefaultsForTesting(nullptr);
    }

    // Starts a "launch" with the information keys laid over a production standalone build 1200.
    // stored: the settings the launch finds; none keeps what the previous launch left.
    void launch(const QVariantMap &info, const std::optional<QVariantMap> &stored)
    {
        // With these keys and no offset the build number 1200 is also the adjusted version; tests
        // that set HVVersionOffset to 1000 get 200.
        QVariantMap all{{QStringLiteral("HVAppInfoProviderClass"), kProviderName},
                        {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.2")},
                        {QStringLiteral("CFBundleVersion"), QStringLiteral("1200")},
                        {QStringLiteral("HarrowindReleaseChannel"), QStringLiteral("Production")},
                        {QStringLiteral("HarrowindReleaseEdition"), QStringLiteral("Standalone")}};
        // An invalid variant removes a key and any other value replaces it. Passing QVariant() for
        // CFBundleVersion therefore launches a bundle that has no build number at all.
        for (auto it = info.constBegin(); it != info.constEnd(); ++it) {
            if (it.value().isValid())
                all.insert(it.key(), it.value());
            else
                all.remove(it.key());
        }
        m_bundle->setInfoDictionary(all);
        // The previous launch's writes reach the persistence before the next one reads it.
        if (m_store)
            m_store->synchronize();
        // Has to follow the synchronize() above; otherwise pending writes of the previous launch
        // could land on top of the settings given here.
        if (stored)
            m_persistence->setStored(*stored);
        m_store = std::make_shared<platform::UserDefaults>(m_persistence);
        XVDefaults::setDefaultsForTesting(m_store);
        // Comes last, so that the first reading after the launch sees both the new keys and the
        // new store.
        HVAppInfo::resetForTesting();
    }
    // A launch over an empty settings store, or over the given settings.
    void launchClean(const QVariantMap &info, const QVariantMap &stored = {}) { launch(info, stored); }

    // Looks past the settings object into the persistence, which is what another launch would
    // find. Pending writes have to be pushed there first.
    QVariant storedValue(const QString &key)
    {
        m_store->synchronize();
        return m_persistence->stored().value(key);
    }

    // Null until the first launch of a test, which is why launch() checks it before synchronizing.
    std::shared_ptr<platform::UserDefaults> m_store;
};

TEST_F(HVAppInfoTest, AdjustedVersionNumberByChannelBuildAndOffset)
{
    // The offset is subtracted unless the channel is Development or the build is below the offset:
    // 1200 - 1000 = 200 and 1000 - 1000 = 0, but 900 stays 900. An unknown channel still gets the
    // subtraction and only loses its name. Text is read as a leading whole number, so " 1234.5"
    // gives 1234 and "b1234" gives 0; a missing build also gives 0.
    const struct {
        const char *channel;
        QVariant build;
        QVariant offset;
        qint64 versionNumber;
        qint64 adjusted;
        const char *releaseChannel; // null: none
    } cases[] = {
        {"Production", QStringLiteral("1200"), 1000, 1200, 200, "production"},
        {"Beta", QStringLiteral("1200"), 1000, 1200, 200, "beta"},
        {"Development", QStringLiteral("1200"), 1000, 1200, 1200, "development"},
        {"Production", QStringLiteral("900"), 1000, 900, 900, "production"},
        {"Production", QStringLiteral("1000"), 1000, 1000, 0, "production"},
        {"Nightly", QStringLiteral("1200"), 1000, 1200, 200, nullptr},
        {"Production", QStringLiteral("1200"), QVariant(), 1200, 1200, "production"},
        {"Production", QStringLiteral("1200"), QStringLiteral("1000"), 1200, 200, "production"},
        {"Production", QStringLiteral(" 1234.5"), 0, 1234, 1234, "production"},
        {"Production", QStringLiteral("b1234"), 0, 0, 0, "production"},
        {"Production", 3942, 0, 3942, 3942, "production"},
        {"Production", QVariant(), 0, 0, 0, "production"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.channel) + " " + c.build.toString().toStdString() + " - " +
                     c.offset.toString().toStdString());
        launchClean({{QStringLiteral("HarrowindReleaseChannel"), QString::fromUtf8(c.channel)},
                     {QStringLiteral("CFBundleVersion"), c.build},
                     {QStringLiteral("HVVersionOffset"), c.offset}});
        EXPECT_EQ(HVAppInfo::versionNumber(), c.versionNumber);
        EXPECT_EQ(HVAppInfo::adjustedVersionNumber(), c.adjusted);
        EXPECT_EQ(HVAppInfo::releaseChannel(),
                  c.releaseChannel ? QString::fromUtf8(c.releaseChannel) : QString());
        // Comparing with QString() does not separate null from empty, because Qt treats the two as
        // equal, so nullness is checked on its own.
        EXPECT_EQ(HVAppInfo::releaseChannel().isNull(), c.releaseChannel == nullptr);
        // This run's adjusted version is what the next run finds.
        EXPECT_EQ(storedValue(HVLastRunVersionKey).toLongLong(), c.adjusted);
    }
}

TEST_F(HVAppInfoTest, FirstRunAndFirstRunOfThisVersionFollowTheStoredVersion)
{
    // In each case the running version is 1200 - 1000 = 200. A stored 150 makes this the first run
    // of the version, while 200 and 300 do not, so going back to an older build does not count as
    // new. Zero and negative numbers count as never run, yet lastRunVersion() still reports -5 as
    // it was stored.
    const struct {
        const char *name;
        QVariant stored;
        qint64 lastRun;
        bool firstRun;
        bool firstRunOfThisVersion;
    } cases[] = {
        {"nothing stored", QVariant(), 0, true, true}, {"an older version", 150, 150, false, true},
        {"this version", 200, 200, false, false},      {"a newer version", 300, 300, false, false},
        {"a negative number", -5, -5, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        launchClean({{QStringLiteral("HVVersionOffset"), 1000}},
                    c.stored.isValid() ? QVariantMap{{HVLastRunVersionKey, c.stored}} : QVariantMap());
        EXPECT_EQ(HVAppInfo::lastRunVersion(), c.lastRun);
        EXPECT_EQ(HVAppInfo::firstRun(), c.firstRun);
        EXPECT_EQ(HVAppInfo::firstRunOfThisVersion(), c.firstRunOfThisVersion);
    }
}

TEST_F(HVAppInfoTest, ASecondLaunchOfTheSameDevelopmentBuildIsNoFirstRunOfItsVersion)
{
    // Storing the version before reading the channel would store 200 here, and every launch of the
    // development build (adjusted version 1200) would count as the first of its version.
    const QVariantMap development{{QStringLiteral("HarrowindReleaseChannel"), QStringLiteral("Development")},
                                  {QStringLiteral("HVVersionOffset"), 1000}};
    launchClean(development);
    EXPECT_TRUE(HVAppInfo::firstRunOfThisVersion());
    // Passing nullopt keeps the persistence, so the 1200 expected next is what the first launch
    // wrote.
    launch(development, std::nullopt);
    EXPECT_EQ(HVAppInfo::lastRunVersion(), 1200);
    EXPECT_FALSE(HVAppInfo::firstRun());
    EXPECT_FALSE(HVAppInfo::firstRunOfThisVersion());
}

TEST_F(HVAppInfoTest, ValuesAreFixedAtFirstUse)
{
    launchClean({{QStringLiteral("HarrowindReleaseChannel"), QStringLiteral("Beta")}});
    EXPECT_EQ(HVAppInfo::releaseChannel(), QStringLiteral("beta"));
    const qint64 lastRun = HVAppInfo::lastRunVersion();
    // Replaces the whole dictionary, so the provider key disappears together with the old channel.
    m_bundle->setInfoDictionary({{QStringLiteral("HarrowindReleaseChannel"), QStringLiteral("Production")}});
    XVDefaults::defaults().setInteger(77, HVLastRunVersionKey);
    EXPECT_EQ(HVAppInfo::releaseChannel(), QStringLiteral("beta"));
    EXPECT_EQ(HVAppInfo::lastRunVersion(), lastRun);
    // The two-letter code is asked for here for the first time, when the bundle no longer names a
    // provider. The answer shows that the provider was fixed along with the values read earlier.
    EXPECT_EQ(HVAppInfo::twoLetterCode(), QStringLiteral("tl"));
}

TEST_F(HVAppInfoTest, EditionCodesAndBuildDescription)
{
    const QString beta = QStringLiteral(" \u2014 Beta");
    // Edition names are matched with their exact case: "Standalone" is known, "standalone" is not.
    // A number or a missing key is unknown too, with a null edition and the code "uk". Development
    // builds get the same Beta suffix as beta builds, and an unknown edition keeps it.
    const struct {
        const char *channel;
        QVariant edition;
        const char *releaseEdition; // null: none
        const char *code;
        QString description;
    } cases[] = {
        {"Production", QStringLiteral("Standalone"), "standalone", "sa",
         QStringLiteral("Standalone Edition")},
        {"Production", QStringLiteral("MAS"), "appstore", "as", QStringLiteral("App Store Edition")},
        {"Beta", QStringLiteral("Standalone"), "standalone", "sa",
         QStringLiteral("Standalone Edition") + beta},
        {"Development", QStringLiteral("MAS"), "appstore", "as", QStringLiteral("App Store Edition") + beta},
        {"Production", QStringLiteral("standalone"), nullptr, "uk", QStringLiteral("Unknown")},
        {"Production", 1, nullptr, "uk", QStringLiteral("Unknown")},
        {"Beta", QVariant(), nullptr, "uk", QStringLiteral("Unknown") + beta},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.channel) + " " + c.edition.toString().toStdString());
        launchClean({{QStringLiteral("HarrowindReleaseChannel"), QString::fromUtf8(c.channel)},
                     {QStringLiteral("HarrowindReleaseEdition"), c.edition}});
        EXPECT_EQ(HVAppInfo::releaseEdition(),
                  c.releaseEdition ? QString::fromUtf8(c.releaseEdition) : QString());
        EXPECT_EQ(HVAppInfo::releaseEdition().isNull(), c.releaseEdition == nullptr);
        EXPECT_EQ(HVAppInfo::editionTwoLetterCode(), QString::fromUtf8(c.code));
        // The provider's code comes first and the edition's second, as in "tl" + "sa" = "tlsa".
        EXPECT_EQ(HVAppInfo::fourLetterCode(), QStringLiteral("tl") + QString::fromUtf8(c.code));
        EXPECT_EQ(HVAppInfo::buildDescription(), c.description);
    }
}

TEST_F(HVAppInfoTest, TheProviderAnswersAndWithoutOneEverythingIsNull)
{
    launchClean({});
    EXPECT_EQ(HVAppInfo::bundleIdentifier(), QStringLiteral("org.example.tool"));
    EXPECT_EQ(HVAppInfo::displayName(), QStringLiteral("Tool"));
    EXPECT_EQ(HVAppInfo::slugName(), QStringLiteral("tool"));
    EXPECT_EQ(HVAppInfo::appSupportDirName(), QStringLiteral("Tool"));
    EXPECT_EQ(HVAppInfo::urlSchemes(), QSet<QString>{QStringLiteral("tool")});

    // Two ways to end up without a provider: a name that nobody registered and a key that is
    // missing.
    for (const QVariant &name : {QVariant(QStringLiteral("NoSuchClass")), QVariant()}) {
        SCOPED_TRACE(name.toString().toStdString());
        launchClean({{QStringLiteral("HVAppInfoProviderClass"), name}});
        EXPECT_EQ(HVAppInfo::providerClass(), nullptr);
        EXPECT_TRUE(HVAppInfo::bundleIdentifier().isNull());
        EXPECT_TRUE(HVAppInfo::displayName().isNull());
        EXPECT_TRUE(HVAppInfo::slugName().isNull());
        EXPECT_TRUE(HVAppInfo::twoLetterCode().isNull());
        EXPECT_TRUE(HVAppInfo::appSupportDirName().isNull());
        EXPECT_FALSE(HVAppInfo::buildDate().has_value());
        // No provider gives no set at all, which differs from a provider that answers with an
        // empty set.
        EXPECT_FALSE(HVAppInfo::urlSchemes().has_value());
        // The edition is still Standalone here, so half of the code is known; without the
        // provider's half the whole is null rather than a bare "sa".
        EXPECT_TRUE(HVAppInfo::fourLetterCode().isNull());
    }
}

TEST_F(HVAppInfoTest, AClassNameThatIsNoStringLooksUpUnk)
{
    // A provider under "unk" makes the fallback visible: the number 42 is not turned into the name
    // "42" but replaced by this one.
    HVAppInfoProvider::registerClass(QStringLiteral("unk"), std::make_shared<TestProvider>());
    launchClean({{QStringLiteral("HVAppInfoProviderClass"), 42}});
    EXPECT_EQ(HVAppInfo::displayName(), QStringLiteral("Tool"));
    // The registry outlives the test and TearDown does not touch it, so the entry is cleared by
    // hand.
    HVAppInfoProvider::registerClass(QStringLiteral("unk"), nullptr);
}

TEST_F(HVAppInfoTest, VersionStringsAndDebugDescription)
{
    launchClean({{QStringLiteral("HVVersionOffset"), 1000}}, {{HVLastRunVersionKey, 150}});
    EXPECT_EQ(HVAppInfo::versionString(), QStringLiteral("1.2"));
    EXPECT_EQ(HVAppInfo::longVersionString(), QStringLiteral("1.2 (1200)"));
    // The last version is the 150 found at launch, not the 200 that this run stores for the next
    // one.
    EXPECT_EQ(HVAppInfo::debugDescription(), QStringLiteral("  App Name: Tool\n"
                                                            "  Bundle ID: org.example.tool\n"
                                                            "  Version: 1.2 (1200) (adj:200) (last:150)\n"
                                                            "  Build: Standalone Edition\n"
                                                            "  Slug: tool, FourLetterCode: tlsa\n"));
    // A missing short version gives the literal text "(null)", not a null string.
    launchClean({{QStringLiteral("CFBundleShortVersionString"), QVariant()}});
    EXPECT_EQ(HVAppInfo::versionString(), QStringLiteral("(null)"));
}

TEST_F(HVAppInfoTest, TheInstallIdIsMadeOnceAndKept)
{
    // Accepts lowercase hexadecimal digits in groups of 8-4-4-4-12, without braces, so a change of
    // case or format fails here.
    const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    // Only a usable text is kept. The number 12 is replaced by a new identifier although it could
    // be turned into a string.
    const struct {
        const char *name;
        QVariant stored;
        bool kept;
    } cases[] = {
        {"nothing stored", QVariant(), false},
        {"the empty string", QString(QLatin1String("")), false},
        {"a number", 12, false},
        {"an identifier", QStringLiteral("kept-identifier"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        launchClean({}, c.stored.isValid() ? QVariantMap{{HVAppInstallIdKey, c.stored}} : QVariantMap());
        const QString id = HVAppInfo::appInstallId();
        if (c.kept) {
            EXPECT_EQ(id, c.stored.toString());
        } else {
            EXPECT_TRUE(uuid.match(id).hasMatch()) << id.toStdString();
            // A new identifier has to be in the store as soon as it has been handed out, or the
            // next launch would make another one.
            EXPECT_EQ(XVDefaults::defaults().stringForKey(HVAppInstallIdKey), id);
        }
        // The same for the rest of the process, and for the next one.
        XVDefaults::defaults().setString(QStringLiteral("changed behind its back"), HVAppInstallIdKey);
        EXPECT_EQ(HVAppInfo::appInstallId(), id);
    }
    // The clean launch discards the value altered in the loop, so the second launch can only find
    // the identifier made here.
    launchClean({});
    const QString first = HVAppInfo::appInstallId();
    launch({}, std::nullopt);
    EXPECT_EQ(HVAppInfo::appInstallId(), first);
}

} // namespace
