// Runs the built program as a session would: one copy answers on its local server, a later launch with
// a URL hands it over, a later plain launch makes the first copy quit and takes its place.

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kProcessGuardMs = 60000; // only guards against a hang
constexpr int kSocketGuardMs = 5000;
constexpr quint16 kFirstPort = 58906;
constexpr int kPortCount = 10;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

class KestrixSingleInstanceTest : public ::testing::Test {
protected:
    QString m_home = kestest::makeTempDir();
    QString m_program = QCoreApplication::applicationDirPath() + s("/Kestrix");
    std::vector<std::unique_ptr<QProcess>> m_processes;
    QByteArray m_stderr;

    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(m_program).isExecutable()) << "build the Kestrix target first";
        ASSERT_TRUE(QDir().mkpath(m_home + s("/run")));
        QFile::setPermissions(m_home + s("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void TearDown() override
    {
        for (const auto &process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                process->waitForFinished(kProcessGuardMs);
            }
        }
    }

    QProcess *start(const QStringList &arguments)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(s("XDG_DATA_HOME"), m_home + s("/data"));
        env.insert(s("XDG_CACHE_HOME"), m_home + s("/cache"));
        env.insert(s("XDG_CONFIG_HOME"), m_home + s("/config"));
        env.insert(s("XDG_RUNTIME_DIR"), m_home + s("/run"));
        env.insert(s("QT_QPA_PLATFORM"), s("offscreen"));
        env.remove(s("KESTRIX_RESOURCE_DIR"));
        process->setProcessEnvironment(env);
        process->start(m_program, arguments);
        EXPECT_TRUE(process->waitForStarted(kProcessGuardMs));
        m_processes.push_back(std::move(process));
        return m_processes.back().get();
    }

    qint64 lockOwner() const
    {
        QFile lock(m_home + s("/run/com.harrowind.kestrix.lock"));
        if (!lock.open(QIODevice::ReadOnly))
            return 0;
        return lock.readLine().trimmed().toLongLong();
    }

    // The health object of the program's server, from the first port of its range that answers.
    static QJsonObject health()
    {
        for (int i = 0; i < kPortCount; ++i) {
            QTcpSocket socket;
            socket.connectToHost(s("127.0.0.1"), quint16(kFirstPort + i));
            if (!socket.waitForConnected(kSocketGuardMs))
                continue;
            socket.write("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
            QByteArray reply;
            while (socket.waitForReadyRead(kSocketGuardMs))
                reply += socket.readAll();
            reply += socket.readAll();
            const QJsonObject object =
                QJsonDocument::fromJson(reply.mid(reply.indexOf("\r\n\r\n") + 4)).object();
            if (reply.startsWith("HTTP/1.1 200") &&
                object.value(s("application")) == s("com.harrowind.kestrix"))
                return object;
        }
        return {};
    }

    bool waitUntilServing(const QProcess *process)
    {
        return kestest::pumpUntil(
            [&] {
                return process->state() == QProcess::Running && lockOwner() == process->processId() &&
                       !health().isEmpty();
            },
            kProcessGuardMs);
    }
};

TEST_F(KestrixSingleInstanceTest, AnswersHealthAndHandsOverURLsAndPlainLaunches)
{
    QProcess *first = start({});
    ASSERT_TRUE(waitUntilServing(first));
    const QJsonObject object = health();
    EXPECT_TRUE(object.value(s("uptimeSeconds")).isDouble());
    EXPECT_TRUE(object.value(s("versionString")).isString());
    // The steps of start-up, in their order, as the program logged them once launch ended (the first-run
    // window is asked for and not shown: the settings window does not exist yet).
    EXPECT_TRUE(kestest::pumpUntil(
        [&] {
            m_stderr += first->readAllStandardError();
            return m_stderr.contains("Start-up steps:");
        },
        kProcessGuardMs));
    for (const char *steps :
         {"Start-up steps: migratePrefs, installExtensionConfigLoader, installScriptObjects, "
          "coreDataManager, syncLog, createStatusItem, appStartTime, "
          "startHttpServer, registerHealthRoute, registerIconRoute, ",
          "authCoordinator, layoutStore, builtinsRegistry, extensionsRegistry, ",
          "installURLEventHandler, openURLHandler, ", "refreshKeyConverter, ",
          "windowReady, showPrefs:General, doFastHousekeeping, activityMonitor, "})
        EXPECT_TRUE(m_stderr.contains(steps)) << steps << "\n" << m_stderr.toStdString();
    EXPECT_TRUE(QFileInfo(m_home + s("/data/Kestrix/Data/Kestrix.sqlite")).isFile()) << "the store opened";

    // A URL goes to the running copy; the later launch ends at once and the first copy runs on.
    QProcess *withURL = start({s("kestrix://launch")});
    ASSERT_TRUE(withURL->waitForFinished(kProcessGuardMs));
    EXPECT_EQ(withURL->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(lockOwner(), first->processId());

    // A plain launch ends at once too: the first copy runs on and shows its settings, the way in while
    // its menu-bar icon is hidden.
    QProcess *plain = start({});
    ASSERT_TRUE(plain->waitForFinished(kProcessGuardMs));
    EXPECT_EQ(plain->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(lockOwner(), first->processId());
    EXPECT_TRUE(kestest::pumpUntil(
        [&] {
            m_stderr += first->readAllStandardError();
            return m_stderr.contains("A later launch shows the settings");
        },
        kProcessGuardMs))
        << m_stderr.toStdString();
    // The session ending quits as the menu does: a clean exit that releases the lock.
    first->terminate();
    ASSERT_TRUE(first->waitForFinished(kProcessGuardMs))
        << (m_stderr + first->readAllStandardError()).toStdString();
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(m_home + s("/run/com.harrowind.kestrix.lock")));
}

TEST_F(KestrixSingleInstanceTest, RunjsSaysTheCommandChanged)
{
    QProcess *process = start({s("runjs"), s("script.js")});
    ASSERT_TRUE(process->waitForFinished(kProcessGuardMs));
    EXPECT_EQ(process->exitCode(), 1);
    EXPECT_EQ(process->readAllStandardOutput(),
              "Command has changed to `run`\n"); // no colour: not a terminal
    EXPECT_FALSE(QFileInfo::exists(m_home + s("/run/com.harrowind.kestrix.lock")))
        << "the program never started";
}

} // namespace
