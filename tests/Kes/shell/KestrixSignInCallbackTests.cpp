// A sign-in callback that the browser hands to a new launch of the program ("Kestrix
// 'kestrix://callback/…'") reaches the waiting sign-in of the running copy through the instance channel;
// one with a wrong state ends it there just the same, and one for another extension changes nothing.

#include "Kes/extensions/FakeAuthFlowTarget.h"
#include "Kes/extensions/KesAuthCoordinator.h"
#include "Kes/extensions/KesHttpServer.h"
#include "Kes/shell/KesAuthCallbackForwarder.h"
#include "Kes/shell/KesOpenRequestRouter.h"
#include "Kes/shell/KesSingleInstance.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kProcessGuardMs = 60000; // only guards against a hang

class KestrixSignInCallbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(m_program).isExecutable()) << "build the Kestrix target first";
        ASSERT_TRUE(QDir().mkpath(m_home + "/run"));
        QFile::setPermissions(m_home + "/run",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // This process is the running copy: it holds the lock and hands what later launches send to the
        // program's router, whose sign-in callbacks go to the program's coordinator.
        ASSERT_TRUE(m_instance.tryLock());
        m_router.takeDelayBlockAtWindowReady();
        ASSERT_TRUE(m_instance.listen(
            [this](const QList<QUrl> &urls) {
                m_router.openArguments(urls);
                ++m_received;
            },
            [] {}));
        ASSERT_TRUE(m_server->start());
        KesAuthCoordinator::setHttpServer(m_server);
    }
    void TearDown() override
    {
        KesAuthCoordinator::resetSharedInstanceForTesting();
        m_server->stop();
    }

    /// A later launch with the argument, as the browser starts it; true when it handed it over.
    bool launchWith(const QString &argument)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", m_home + "/data");
        env.insert("XDG_CACHE_HOME", m_home + "/cache");
        env.insert("XDG_CONFIG_HOME", m_home + "/config");
        env.insert("XDG_RUNTIME_DIR", m_home + "/run");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.start(m_program, {argument});
        // The running copy's channel is served by this thread's loop while the launch waits for it.
        const bool finished =
            kestest::pumpUntil([&] { return process.state() == QProcess::NotRunning; }, kProcessGuardMs);
        return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    platform::ScopedRecordingSystemLog m_log;
    QString m_home = kestest::makeTempDir();
    QString m_program = QCoreApplication::applicationDirPath() + "/Kestrix";
    KesSingleInstance m_instance{m_home + "/run"};
    KesOpenRequestRouter m_router{nullptr, nullptr, std::make_shared<KesAuthCallbackForwarder>()};
    std::shared_ptr<KesHttpServer> m_server = std::make_shared<KesHttpServer>(0);
    int m_received = 0;
};

TEST_F(KestrixSignInCallbackTest, ACallbackFromAnotherLaunchReachesTheWaitingSignIn)
{
    auto target = std::make_shared<FakeAuthFlowTarget>();
    target->m_build = 3836; // the scheme form of the redirect
    target->m_expected = {"code", "state"};
    target->m_sent = {{"state", QStringLiteral("st-42")}};
    const std::shared_ptr<KesAuthCoordinator> coordinator = KesAuthCoordinator::sharedInstance();
    coordinator->beginAuthForTarget(target, [](const KesExecutionResultPtr &) {});
    const QString redirect = coordinator->redirectUrlForTarget(*target).toString();
    EXPECT_EQ(redirect, "kestrix://callback/com.example.signin/");

    // One for another extension is not this sign-in's and changes nothing.
    ASSERT_TRUE(launchWith("kestrix://callback/com.example.other/?code=forged&state=st-41"));
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_received == 1; }));
    EXPECT_TRUE(target->completions.isEmpty());
    EXPECT_TRUE(target->failures.isEmpty());
    EXPECT_EQ(coordinator->currentTarget(), target);

    // One of this sign-in with a wrong state ends it with the reason, its code unused.
    ASSERT_TRUE(launchWith(redirect + "?code=forged&state=st-41"));
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_received == 2; }));
    EXPECT_TRUE(target->completions.isEmpty());
    EXPECT_EQ(target->failures, QStringList{"Sign-in failed: the callback's state does not match"});
    EXPECT_EQ(coordinator->currentTarget(), nullptr);

    // A new attempt takes its right callback.
    target->m_awaiting = true;
    coordinator->beginAuthForTarget(target, [](const KesExecutionResultPtr &) {});
    ASSERT_TRUE(launchWith(redirect + "?code=c0de&state=st-42"));
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_received == 3; }));
    ASSERT_EQ(target->completions.size(), 1);
    EXPECT_EQ(target->completions.first().value("code").toString(), "c0de");
    EXPECT_EQ(coordinator->currentTarget(), nullptr);
}

} // namespace
