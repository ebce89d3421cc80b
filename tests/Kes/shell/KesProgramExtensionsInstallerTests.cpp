// The program's installer between the shell and the extensions installer: installs that arrive before
// start-up made the installer fail, and the installer's questions reach the user naming the extension
// (a link install always asks, a declined one stores nothing and shows no error).

#include "../extensions/ExtensionTestSupport.h"
#include "../shell/core/KesStoreTestSupport.h"
#include "KesShellFakes.h"

#include "Kes/extensions/KesExtensionsInstaller.h"
#include "Kes/extensions/KesPackageVerifier.h"
#include "Kes/extensions/KesRuntimeFolders.h"
#include "Kes/extensions/KesTamberStaticConfigLoader.h"
#include "Kes/shell/KesProgramExtensionsInstaller.h"

namespace {

using namespace extensiontest;

class KesProgramExtensionsInstallerTest : public KesStoreTest {
protected:
    void SetUp() override
    {
        KesStoreTest::SetUp();
        m_manager->setInMemory(true);
        KesExtensionStaticConfigLoader::setShared(std::make_shared<KesTamberStaticConfigLoader>());
        KesRuntimeFolders::setRuntimeRootForTesting(m_home + QStringLiteral("/Runtime"));
        m_registry = std::make_shared<KesExtensionsRegistry>(m_manager);
        m_results = std::make_shared<KesInstallResults>(KesInstallResults::Services{
            m_alerts, nullptr, nullptr,
            [this](const QString &identifier) {
                ensured.append(identifier);
                return KesLayoutEnsureResult{true, true, QStringLiteral("row"), nullptr};
            },
            nullptr, nullptr, nullptr});
        m_program = std::make_shared<KesProgramExtensionsInstaller>(m_alerts, m_results);
    }
    void TearDown() override
    {
        m_program.reset();
        m_registry.reset();
        KesJSQueues::runSyncOnJSQueue([] {});
        KesRuntimeFolders::setRuntimeRootForTesting(QString());
        KesExtensionStaticConfigLoader::setShared(nullptr);
        KesStoreTest::TearDown();
    }
    void makeInstaller()
    {
        auto installer = std::make_shared<KesExtensionsInstaller>(m_registry);
        installer->setDelegate(m_program);
        m_program->setInstaller(installer);
    }
    bool installFromLink(const QString &name, const QString &identifier)
    {
        auto package = std::make_shared<KesPackage>();
        const QString config =
            QStringLiteral(
                R"({"Name": "%1", "Identifier": "%2", "Actions": [{"Title": "T", "URL": "https://example.com/{text}"}]})")
                .arg(name, identifier);
        EXPECT_TRUE(package->addEntryWithPath(QStringLiteral("Config.json"), config.toUtf8(), false));
        return m_program->installer()->installExtensionFromPackage(
            package, KesPackageInstallContext::contextWithInstallMethod(qint32(KesInstallMethod::UrlZip),
                                                                        QString(), QString()));
    }

    runtimetest::Watchdog m_watchdog;
    platform::ScopedRecordingSystemLog m_log;
    ScopedFakeServices m_services;
    std::shared_ptr<KesCoreDataManager> m_manager = makeManager();
    std::shared_ptr<KesExtensionsRegistry> m_registry;
    std::shared_ptr<kestest::FakeAlerts> m_alerts = std::make_shared<kestest::FakeAlerts>();
    std::shared_ptr<KesInstallResults> m_results;
    std::shared_ptr<KesProgramExtensionsInstaller> m_program;
    QStringList ensured;
};

TEST_F(KesProgramExtensionsInstallerTest, AnInstallBeforeStartUpMadeTheInstallerFails)
{
    EXPECT_FALSE(m_program->installExtensionFromZipData(QByteArray("PK\x03\x04", 4)));
    EXPECT_FALSE(m_program->installExtensionFromSnippetText(QStringLiteral("// #kestrix.name: T")));
    EXPECT_TRUE(m_log.lines().join("\n").contains(QStringLiteral("before the installer was made")));
    EXPECT_TRUE(m_alerts->questions.isEmpty());
}

TEST_F(KesProgramExtensionsInstallerTest, ALinkInstallAsksNamingTheExtensionAndADeclineStoresNothing)
{
    makeInstaller();
    m_alerts->answer = false;
    EXPECT_FALSE(installFromLink(QStringLiteral("Lookup Helper"), QStringLiteral("org.example.lookup")));
    ASSERT_EQ(m_alerts->questions.size(), 1);
    EXPECT_EQ(m_alerts->questions[0].value(0), "Install Extension?");
    EXPECT_TRUE(m_alerts->questions[0].value(1).contains("\"Lookup Helper\""))
        << m_alerts->questions[0].value(1).toStdString();
    EXPECT_TRUE(m_alerts->shown.isEmpty()) << "a declined install is no error";
    EXPECT_FALSE(m_registry->installedExtensionWithIdentifier(QStringLiteral("org.example.lookup")));
    EXPECT_TRUE(ensured.isEmpty());

    m_alerts->answer = true;
    EXPECT_TRUE(installFromLink(QStringLiteral("Lookup Helper"), QStringLiteral("org.example.lookup")));
    EXPECT_EQ(m_alerts->questions.size(), 2);
    EXPECT_TRUE(m_registry->installedExtensionWithIdentifier(QStringLiteral("org.example.lookup")));
    EXPECT_EQ(ensured, QStringList{QStringLiteral("org.example.lookup")});
}

} // namespace
