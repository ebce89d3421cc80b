#pragma once

// A sign-in from end to end inside the program, for the tests of the sign-in flow: an extension whose
// module the test writes, its action item "L1" over a real store, the program's coordinator over a real
// loopback server, a fake browser that records the pages it is asked to open, and the keychain in
// memory (or, for the desktop tests, the session's keyring).

#include "ExtensionTestSupport.h"

#include "Kes/capture/KesBrowserHelper.h"
#include "Kes/extensions/HttpTestClient.h"
#include "Kes/extensions/KesAuthCoordinator.h"
#include "Kes/extensions/KesHttpServer.h"
#include "Kes/extensions/KesKeychainHelper.h"
#include "Kes/extensions/KesOptionsStore.h"
#include "Kes/extensions/KesResolvedActionItem.h"
#include "Platform/keychain/fake/MemoryKeychain.h"
#include "Platform/workspace/fake/FakeWorkspace.h"

#include "../layout/KesLayoutTestSupport.h"

#include <QCoreApplication>

namespace signintest {

inline const QString kIdentifier = QStringLiteral("com.example.signin");
inline const QString kTemplate = QStringLiteral("<title>%TITLE%</title>%MESSAGE%%INSTRUCTION%%INFO%");

class SignInFixture : public KesLayoutStoreTest {
protected:
    void SetUp() override
    {
        KesLayoutStoreTest::SetUp();
        HVAppInfo::resetForTesting(); // the build below
        platform::Keychain::setShared(m_desktopKeyring ? nullptr : m_keychain);
        KesExtensionStaticConfigLoader::setShared(std::make_shared<KesTamberStaticConfigLoader>());
        KesBrowserHelper::Environment environment;
        environment.workspace = m_workspace;
        environment.recentlyActivePids = [] {
            return QList<qint32>();
        };
        environment.boolSetting = [](const QString &) {
            return false;
        };
        KesBrowserHelper::setEnvironmentForTesting(environment);
        m_workspace->setDefaultApplication(QStringLiteral("http"), QStringLiteral("firefox"));
        m_workspace->setInstalled({QStringLiteral("firefox"),
                                   QStringLiteral("Firefox"),
                                   {},
                                   QStringLiteral("/usr/share/applications/firefox.desktop"),
                                   {}});
        ASSERT_TRUE(m_server->start());
        m_coordinator->registerWithServer();
        addAction("L1", kIdentifier, "1000");
        addOptionValue("L1", "username", 1, "me@example.com")->setRecordIdentifier("r0001");
        save();
    }
    void TearDown() override
    {
        m_coordinator->cancelAuth();
        KesKeychainHelper::waitForPendingWritesForTesting();
        kestest::pumpFor(10);
        KesJSQueues::runSyncOnJSQueue([] {});
        m_server->stop();
        KesBrowserHelper::setEnvironmentForTesting({});
        KesExtensionStaticConfigLoader::setShared(nullptr);
        platform::Keychain::setShared(nullptr);
        KesLayoutStoreTest::TearDown();
    }

    /// An extension whose module is the script, with a "username" option, and its item "L1".
    KesResolvedActionItemPtr itemWithScript(const QByteArray &script)
    {
        auto package = std::make_shared<KesPackage>();
        EXPECT_TRUE(package->addEntryWithPath(
            "Config.json",
            R"({"Name": "Sign", "Identifier": "com.example.signin", "Kestrix Version": 3942,
                "Entitlements": ["network"],
                "Options": [{"Identifier": "username", "Type": "string", "Label": "User"}]})",
            false));
        EXPECT_TRUE(package->addEntryWithPath(
            "Config.js", "// #kestrix.description: Signs in\nmodule.exports = {actions: [], " + script + "};",
            false));
        KesErrorPtr error;
        m_extension = KesExtension::extensionWithBacking(
            std::make_shared<extensiontest::MemoryBacking>(package), &error);
        EXPECT_TRUE(m_extension) << (error ? error->localizedDescription().toStdString() : "");
        if (!m_extension)
            return nullptr;
        auto item = std::make_shared<KesResolvedActionItem>(
            "L1", kIdentifier, m_extension, std::make_shared<KesOptionsStore>(m_context), "Sign Name",
            nullptr, QString(), QString(), QString(), 1, true);
        item->setEphemeralAuthPassword("typed-pw");
        return item;
    }
    void begin(const KesResolvedActionItemPtr &item)
    {
        m_coordinator->beginAuthForTarget(
            item, [this](const KesExecutionResultPtr &result) { m_results.append(result); });
    }
    bool waitForFinalResult()
    {
        return kestest::pumpUntil([this] { return m_results.size() >= 2; }, 10000);
    }
    QString finalReason() const
    {
        return m_results.size() >= 2 ? m_results.at(1)->failureReason() : "(none)";
    }
    /// The page the browser opened last, once it opened `count` pages.
    QUrl openedPage(int count = 1)
    {
        EXPECT_TRUE(kestest::pumpUntil([&] { return m_workspace->openedWithApplication().size() >= count; }));
        const auto opened = m_workspace->openedWithApplication();
        return opened.isEmpty() ? QUrl() : opened.last().first;
    }
    /// What a browser does when the service sends it back: a GET of the redirect URL with the query.
    QByteArray callBack(const KesResolvedActionItemPtr &item, const QByteArray &query)
    {
        const QUrl redirect = m_coordinator->redirectUrlForTarget(*item);
        EXPECT_EQ(redirect.host(), "localhost");
        return callBack(redirect.path(QUrl::FullyEncoded).toUtf8(), query);
    }
    /// The same GET of any path of the server.
    QByteArray callBack(const QByteArray &path, const QByteArray &query)
    {
        kestest::HttpTestClient browser(m_server->port());
        EXPECT_TRUE(browser.connectToServer());
        const auto response = browser.request(browser.get(path + "?" + query, "Connection: close\r\n"));
        return response ? response->body : QByteArray("(no answer)");
    }
    QString storedSecret()
    {
        return QString::fromUtf8(m_keychain
                                     ->find(KesKeychainHelper::kService,
                                            KesOptionsStore::keychainIdentifierForLayoutItemIdentifier(
                                                "L1", KesResolvedActionItem::kAuthSecretOptionIdentifier),
                                            true)
                                     .data);
    }

    /// A build that takes extensions written for 3942 (the loopback form of the redirect).
    platform::ScopedMainBundle m_versioned{std::make_shared<platform::FakeBundle>(
        QVariantMap{{QStringLiteral("HVAppInfoProviderClass"), KesAppInfo::className()},
                    {QStringLiteral("CFBundleVersion"), QStringLiteral("3942")}},
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/kestrix"))};
    /// The session's keyring instead of the one in memory.
    bool m_desktopKeyring = false;
    runtimetest::Watchdog m_watchdog;
    extensiontest::ScopedFakeServices m_services;
    std::shared_ptr<platform::MemoryKeychain> m_keychain = std::make_shared<platform::MemoryKeychain>();
    std::shared_ptr<platform::FakeWorkspace> m_workspace = std::make_shared<platform::FakeWorkspace>();
    std::shared_ptr<KesHttpServer> m_server = std::make_shared<KesHttpServer>(0);
    std::shared_ptr<KesAuthCoordinator> m_coordinator =
        std::make_shared<KesAuthCoordinator>([this] { return m_server; }, kTemplate);
    std::shared_ptr<KesExtension> m_extension;
    QList<KesExecutionResultPtr> m_results;
};

} // namespace signintest
