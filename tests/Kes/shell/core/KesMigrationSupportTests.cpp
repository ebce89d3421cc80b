#include "Kes/shell/core/KesMigrationSupport.h"

#include "XVKit/XVDefaults.h"

#include "Platform/bundle/fake/FakeBundle.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/plist/PropertyList.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

class FakeNaming : public KesBuiltinActionNaming {
public:
    QStringList defaultProviderOrder() const override { return {s("spelling"), s("search"), s("copy")}; }
    QString builtInIdentifierForName(const QString &name) const override
    {
        return s("app.kestrix.builtin.") + name;
    }
    QString builtInNameForIdentifier(const QString &identifier) const override
    {
        return identifier.startsWith(s("app.kestrix.builtin.")) ? identifier.mid(20) : QString();
    }
};

// A package whose verifier answer, files and configuration a test chooses; it records what it was asked.
class FakePackage : public KesLegacyPackage {
public:
    SignatureState state = SignatureState::Valid;
    QStringList files;
    std::optional<QVariantMap> config;
    mutable QStringList askedCandidates;
    mutable QString askedName;

    SignatureState signatureStateForPackageName(const QString &packageName) const override
    {
        askedName = packageName;
        return state;
    }
    QStringList sortedPackageFilePaths() const override { return files; }
    std::optional<QVariantMap> loadStaticConfigFromCandidates(const QStringList &candidates,
                                                              QString *errorMessage) const override
    {
        askedCandidates = candidates;
        if (!config && errorMessage)
            *errorMessage = s("broken");
        return config;
    }
    // The configuration reader keys its dictionaries in lower case in this fake.
    QString standardizedConfigKey(const QString &key) const override { return key.toLower(); }
};

class KesMigrationSupportTest : public ::testing::Test {
protected:
    QString m_legacy = kestest::makeTempDir() + s("/Extensions");
    QString m_resources = kestest::makeTempDir();
    platform::ScopedMainBundle m_mainBundle{
        std::make_shared<platform::FakeBundle>(QVariantMap(), m_resources)};
    std::shared_ptr<platform::UserDefaults> m_defaults =
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>());

    void SetUp() override
    {
        XVDefaults::setDefaultsForTesting(m_defaults);
        KesMigrationSupport::setLegacyExtensionsDirectoryOverrideForTesting(
            QUrl::fromLocalFile(m_legacy + s("/")));
        KesMigrationSupport::setBuiltinActionNaming(std::make_shared<FakeNaming>());
    }
    void TearDown() override
    {
        KesMigrationSupport::setBuiltinActionNaming(nullptr);
        KesMigrationSupport::setLegacyExtensionsDirectoryOverrideForTesting(QUrl());
        XVDefaults::setDefaultsForTesting(nullptr);
    }

    void writeLegacyConfig(const QVariant &contents)
    {
        ASSERT_TRUE(QDir().mkpath(m_legacy));
        QFile file(m_legacy + s("/Extensions.plist"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(platform::PropertyList::toData(contents, platform::PropertyList::Format::Xml));
    }
    QUrl legacyFolder(const char *name) const
    {
        return QUrl::fromLocalFile(m_legacy + s("/") + s(name) + s("/"));
    }
};

TEST_F(KesMigrationSupportTest, AMissingOrUnknownListReadsAsVersionOneWithNothingInstalled)
{
    const QVariantMap empty{{s("Version"), 1}, {s("Installed Extensions"), QVariantList()}};
    EXPECT_EQ(KesMigrationSupport::legacyExtensionsConfigFileURL(),
              QUrl::fromLocalFile(m_legacy + s("/Extensions.plist")));
    EXPECT_EQ(KesMigrationSupport::legacyExtensionsConfig(), empty); // no folder at all
    EXPECT_TRUE(KesMigrationSupport::legacyExtensionsList().isEmpty());
    EXPECT_FALSE(QDir(m_legacy).exists());

    const QVariantList installed{QVariantMap{{s("Package Name"), s("a")}}};
    const struct {
        const char *name;
        QVariant contents;
    } unknown[] = {
        {"version 2", QVariantMap{{s("Version"), 2}, {s("Installed Extensions"), installed}}},
        {"no version", QVariantMap{{s("Installed Extensions"), installed}}},
        {"version as text", QVariantMap{{s("Version"), s("1")}, {s("Installed Extensions"), installed}}},
        {"no dictionary", installed},
    };
    for (const auto &c : unknown) {
        SCOPED_TRACE(c.name);
        writeLegacyConfig(c.contents);
        EXPECT_EQ(KesMigrationSupport::legacyExtensionsConfig(), empty);
        EXPECT_TRUE(KesMigrationSupport::legacyExtensionsList().isEmpty());
    }
}

TEST_F(KesMigrationSupportTest, TheListGivesFoldersInsideTheLegacyFolderOnly)
{
    writeLegacyConfig(QVariantMap{
        {s("Version"), 1},
        {s("Installed Extensions"),
         QVariantList{QVariantMap{{s("Package Name"), s("first.kestrixext")}},
                      QVariantMap{{s("Other"), s("x")}}, QVariantMap{{s("Package Name"), s("../../escape")}},
                      QVariantMap{{s("Package Name"), s("sub/dir")}},
                      QVariantMap{{s("Package Name"), s("..")}}, QVariantMap{{s("Package Name"), 5}},
                      QVariantMap{{s("Package Name"), QString(QLatin1String(""))}}, s("not a dictionary"),
                      QVariantMap{{s("Package Name"), s("second")}}}}});
    platform::ScopedRecordingSystemLog log;
    EXPECT_EQ(KesMigrationSupport::legacyExtensionsList(),
              (QList<QUrl>{legacyFolder("first.kestrixext"), legacyFolder("second")}));
    EXPECT_EQ(log.lines().size(), 4); // the three names that leave the folder, and the empty one
    EXPECT_EQ(KesMigrationSupport::legacyExtensionsConfig().value(s("Version")), 1);
    EXPECT_EQ(KesMigrationSupport::urlForLegacyPackageName(s("pkg")), legacyFolder("pkg"));
    EXPECT_TRUE(KesMigrationSupport::urlForLegacyPackageName(s("a/../b")).isEmpty());
}

TEST_F(KesMigrationSupportTest, ThePackageIdentifierCountsOnlyWithAValidSignatureAndAConfiguration)
{
    const QVariantMap config{{s("identifier"), s("com.example.foo")}};
    const QStringList files{s("Config.json"), s("Config.yaml"),     s("Configure.js"),
                            s("README"),      s("sub/Config.json"), s("Config.json.bak")};
    const struct {
        const char *name;
        KesLegacyPackage::SignatureState state;
        QStringList files;
        std::optional<QVariantMap> config;
        QString identifier;
    } cases[] = {
        {"valid", KesLegacyPackage::SignatureState::Valid, files, config, s("com.example.foo")},
        {"unsigned", KesLegacyPackage::SignatureState::Unsigned, files, config, QString()},
        {"invalid", KesLegacyPackage::SignatureState::Invalid, files, config, QString()},
        {"no configuration file",
         KesLegacyPackage::SignatureState::Valid,
         {s("README"), s("sub/Config.json")},
         config,
         QString()},
        {"a configuration that fails to load", KesLegacyPackage::SignatureState::Valid, files, std::nullopt,
         QString()},
        {"an identifier that is no string", KesLegacyPackage::SignatureState::Valid, files,
         QVariantMap{{s("identifier"), 3}}, QString()},
        {"the key not standardized", KesLegacyPackage::SignatureState::Valid, files,
         QVariantMap{{s("Identifier"), s("com.example.foo")}}, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakePackage package;
        package.state = c.state;
        package.files = c.files;
        package.config = c.config;
        const QString identifier = KesMigrationSupport::verifiedIdentifierForPackage(package, s("pkg-name"));
        EXPECT_EQ(identifier, c.identifier);
        EXPECT_EQ(identifier.isNull(), c.identifier.isNull());
        EXPECT_EQ(package.askedName, s("pkg-name"));
        if (c.state == KesLegacyPackage::SignatureState::Valid && c.files == files) {
            EXPECT_EQ(package.askedCandidates, (QStringList{s("Config.json"), s("Config.yaml")}));
        } else {
            EXPECT_TRUE(package.askedCandidates.isEmpty());
        }
    }
}

TEST_F(KesMigrationSupportTest, AReplacementPackageMustExistAndItsIdentifierStayInItsFolder)
{
    ASSERT_TRUE(QDir().mkpath(m_resources + s("/MigrationExtensions")));
    for (const char *name : {"com.example.foo.kestrixextz", "escape.kestrixextz"}) {
        QFile file(m_resources + s("/MigrationExtensions/") + s(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(KesMigrationSupport::bundledMigrationExtensionsDirectory(),
              QUrl::fromLocalFile(m_resources + s("/MigrationExtensions/")));

    const struct {
        const char *name;
        KesLegacyPackage::SignatureState state;
        const char *identifier;
        bool found;
    } cases[] = {
        {"a signed package with a replacement", KesLegacyPackage::SignatureState::Valid, "com.example.foo",
         true},
        {"a signed package without one", KesLegacyPackage::SignatureState::Valid, "com.example.bar", false},
        {"an unsigned package", KesLegacyPackage::SignatureState::Unsigned, "com.example.foo", false},
        {"an identifier with a slash", KesLegacyPackage::SignatureState::Valid, "x/../../escape", false},
        {"an identifier that climbs", KesLegacyPackage::SignatureState::Valid, "..escape", false},
        {"an empty identifier", KesLegacyPackage::SignatureState::Valid, "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakePackage package;
        package.state = c.state;
        package.files = {s("Config.json")};
        package.config = QVariantMap{{s("identifier"), s(c.identifier)}};
        const QUrl url = KesMigrationSupport::bundledReplacementURLForPackage(package, s("pkg"));
        if (c.found) {
            EXPECT_EQ(url, QUrl::fromLocalFile(m_resources +
                                               s("/MigrationExtensions/com.example.foo.kestrixextz")));
        } else {
            EXPECT_TRUE(url.isEmpty()) << url.toString().toStdString();
        }
    }
}

TEST_F(KesMigrationSupportTest, TheLegacyOrderGainsSpellingAndLosesMail)
{
    const struct {
        QVariant stored;
        QStringList expected;
    } cases[] = {
        {QVariantList{s("search"), s("openmail"), s("copy")}, {s("spelling"), s("search"), s("copy")}},
        {QVariantList{s("search"), s("spelling"), s("openmail"), s("openmail")},
         {s("search"), s("spelling")}},
        {QVariant(), {s("spelling")}},
        {s("not a list"), {s("spelling")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        m_defaults->setObject(c.stored, KesCombinedItemOrderKey);
        EXPECT_EQ(KesMigrationSupport::legacyCombinedItemOrder(), c.expected);
    }
    // Without a stored order the registered default applies.
    m_defaults->removeObjectForKey(KesCombinedItemOrderKey);
    KesMigrationSupport::sharedInstance().registerInitialDefaults(*m_defaults);
    EXPECT_EQ(KesMigrationSupport::sharedInstance().initialDefaults(),
              (QVariantMap{{KesCombinedItemOrderKey, QVariantList{s("spelling"), s("search"), s("copy")}}}));
    EXPECT_EQ(KesMigrationSupport::legacyCombinedItemOrder(),
              (QStringList{s("spelling"), s("search"), s("copy")}));
}

TEST_F(KesMigrationSupportTest, IdentifiersMapBetweenPopulatorNamesAndExtensions)
{
    const struct {
        const char *populator;
        const char *current;
        const char *legacy;
    } names[] = {
        {"ext-com.example.foo", "com.example.foo", "com.example.foo"},
        {"lookup", "app.kestrix.builtin.lookup", "com.harrowind.kestrix.builtin-lookup"},
        {"spelling", "app.kestrix.builtin.spelling", "com.harrowind.kestrix.builtin-spelling"},
    };
    for (const auto &n : names) {
        SCOPED_TRACE(n.populator);
        EXPECT_EQ(KesMigrationSupport::extensionIdentifierForPopulatorName(s(n.populator)), s(n.current));
        EXPECT_EQ(KesMigrationSupport::legacyExtensionIdentifierForPopulatorName(s(n.populator)),
                  s(n.legacy));
        EXPECT_EQ(KesMigrationSupport::populatorNameForExtensionIdentifier(s(n.current)), s(n.populator));
        EXPECT_EQ(KesMigrationSupport::populatorNameForExtensionIdentifier(s(n.legacy)), s(n.populator));
    }
    EXPECT_EQ(
        KesMigrationSupport::populatorNameForExtensionIdentifier(s("com.harrowind.kestrix.builtin-lookup")),
        s("lookup"));
    EXPECT_EQ(KesMigrationSupport::populatorNameForExtensionIdentifier(s("com.example.foo")),
              s("ext-com.example.foo"));

    KesMigrationSupport::setBuiltinActionNaming(nullptr);
    EXPECT_TRUE(KesMigrationSupport::extensionIdentifierForPopulatorName(s("lookup")).isNull());
    EXPECT_EQ(KesMigrationSupport::populatorNameForExtensionIdentifier(s("app.kestrix.builtin.lookup")),
              s("ext-app.kestrix.builtin.lookup"));
    EXPECT_TRUE(KesMigrationSupport::sharedInstance().initialDefaults().isEmpty());
}

TEST_F(KesMigrationSupportTest, EnableSwitchesAndOptionKeys)
{
    EXPECT_EQ(KesMigrationSupport::enabledKeyForLegacyPopulatorName(s("search")), s("enable-action-search"));
    EXPECT_TRUE(KesMigrationSupport::enabledForLegacyPopulatorName(s("search")));
    m_defaults->setBool(false, s("enable-action-search"));
    EXPECT_FALSE(KesMigrationSupport::enabledForLegacyPopulatorName(s("search")));
    m_defaults->setBool(true, s("enable-action-search"));
    EXPECT_TRUE(KesMigrationSupport::enabledForLegacyPopulatorName(s("search")));

    EXPECT_EQ(KesMigrationSupport::optionKeyForExtensionIdentifier(s("com.example.foo"), s("apiKey")),
              s("extension#com.example.foo#apiKey"));
    EXPECT_EQ(KesMigrationSupport::optionKeyForExtensionIdentifier(s("com.example.foo"), QString()),
              s("extension#com.example.foo#"));
    EXPECT_EQ(KesMigrationSupport::optionKeyForExtensionIdentifier(QString(), s("o")), s("extension##o"));
}

} // namespace
