// The main application's side of the event monitor with fake helpers: shell scripts that write frames
// to the inherited socket and then wait for the main side to close it (or end at once).

#include "Kes/capture/KesMonitorConnection.h"
#include "Kes/capture/KesMonitorConnectionDelegate.h"
#include "Kes/capture/KesMovementGate.h"
#include "Kes/capture/KesUniversalMonitor.h"
#include "Kes/shell/core/KesConfig.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "XVKit/XVDefaults.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace {

using Events = std::vector<std::pair<quint64, qint64>>;

// A fake helper: records its argument, writes the frames (printf escapes), then waits for EOF.
QString writeFakeHelper(const QString &dir, const QString &name, const QString &frames,
                        bool waitForClose = true)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    QString script = QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1.names'\n").arg(path);
    if (!frames.isEmpty())
        script += QStringLiteral("printf '%1' >&3\n").arg(frames);
    script += waitForClose ? QStringLiteral("exec cat <&3 >/dev/null\n") : QStringLiteral("exit 1\n");
    file.write(script.toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QStringList launchedNames(const QString &helper)
{
    QFile file(helper + QStringLiteral(".names"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool processGone(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) != 0;
}

// Frame (type, window) in printf escapes: little-endian identifier and length, then the digits.
QString frame(int type, const QByteArray &payload)
{
    auto le = [](quint32 v) {
        QString out;
        for (int i = 0; i < 4; ++i)
            out += QStringLiteral("\\%1").arg((v >> (8 * i)) & 0xff, 3, 8, QLatin1Char('0'));
        return out;
    };
    return le(quint32(type)) + le(quint32(payload.size())) + QString::fromLatin1(payload);
}

class RecordingDelegate : public KesMonitorConnectionDelegate {
public:
    void monitorConnectionReceivedEventType(quint64 type, qint64 window) override
    {
        events.emplace_back(type, window);
    }
    Events events;
};

class UniversalMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = kestest::makeTempDir();
        KesUniversalMonitor::sharedConnection().setRelaunchPolicy({});
    }
    void TearDown() override
    {
        KesUniversalMonitor::sharedConnection().stop();
        KesUniversalMonitor::sharedConnection().setMonitorExecutablePath({});
    }
    QString m_dir;
};

} // namespace

// The double-click's wait counts from the release as the helper read it, not from its arrival here: the
// shipped FilterDelay of 150 ms less the lag, and never less than nothing.
TEST(KesMonitorConnection, AReleaseCountsFromWhenTheHelperReadIt)
{
    XVDefaults::setDefaultsForTesting(
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>()));
    KesConfig::resetForTesting();
    const QDateTime arrivalTime = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, QTimeZone::utc());
    constexpr qint64 kArrival = 50'000'000; // µs on the monotonic clock
    const struct {
        const char *name;
        QByteArray times; // the kEventTimes payload before the release; null: none
        std::optional<qint64> lagMs;
        qint64 waitMs; // from the event's making, 2 ms after the arrival
    } cases[] = {
        {"an older helper sends no times", QByteArray(), std::nullopt, 150},
        {"read 40 ms before it arrived", "[7000,49960000]", 39, 150 - 2 - 39},
        {"read 300 ms before", "[7000,49700000]", 299, 0},
        {"read after it arrived", "[7000,50000500]", 0, 150 - 2},
        {"times that do not read", "[7000;49960000]", std::nullopt, 150},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        KesMonitorConnection connection;
        connection.setClocksForTesting([] { return kArrival; }, [&] { return arrivalTime; });
        struct Delegate : KesMonitorConnectionDelegate {
            KesMonitorConnection *connection = nullptr;
            std::vector<std::optional<QDateTime>> times;
            void monitorConnectionReceivedEventType(quint64, qint64) override
            {
                times.push_back(connection->currentEventTime());
            }
        };
        auto delegate = std::make_shared<Delegate>();
        delegate->connection = &connection;
        connection.setDelegate(delegate);
        if (!c.times.isNull())
            connection.handlePortMessage(kesmon::kEventTimes, c.times);
        connection.handlePortMessage(kesmon::kLeftMouseUp, "12");
        connection.handlePortMessage(kesmon::kLeftMouseDown, "12"); // its times were the release's alone
        ASSERT_TRUE(kestest::pumpUntil([&] { return delegate->times.size() == 2; }));
        EXPECT_EQ(delegate->times[1], std::nullopt);
        EXPECT_EQ(connection.currentEventTime(), std::nullopt) << "outside the delegate";
        const std::optional<QDateTime> released = delegate->times[0];
        if (c.lagMs)
            EXPECT_EQ(released, arrivalTime.addMSecs(-*c.lagMs));
        else
            EXPECT_EQ(released, std::nullopt);
        const QDateTime made = arrivalTime.addMSecs(2);
        EXPECT_EQ(KesMovementGate::remainingDelayMs(
                      KesMovementGate::referenceTime(std::nullopt, released, made), made),
                  c.waitMs);
    }
    XVDefaults::setDefaultsForTesting(nullptr);
}

TEST(KesMonitorConnection, TheHelperIsBesideTheMainExecutable)
{
    const QString path = KesMonitorConnection::monitorExecutableURL().toLocalFile();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/bin/Helper/KestrixEventMonitor"))) << path.toStdString();
}

TEST(KesMonitorConnection, MessagesReachTheDelegateOnTheMainQueueWithTheirWindowNumber)
{
    const struct {
        QByteArray data;
        qint64 window;
    } cases[] = {{"4711", 4711},
                 {"-3", -3},
                 {"0", 0},
                 {"2.7", 2},
                 {"abc", 0},
                 {"", 0},
                 {"\"5\"", 0},
                 {"1,2", 0},
                 {"[1]", 0},
                 {"1e300", 0},
                 {"4294967296", 4294967296LL}};
    KesMonitorConnection connection;
    auto delegate = std::make_shared<RecordingDelegate>();
    connection.setDelegate(delegate);
    for (const auto &c : cases)
        connection.handlePortMessage(6, c.data);
    EXPECT_TRUE(delegate->events.empty());
    ASSERT_TRUE(kestest::pumpUntil([&] { return delegate->events.size() == std::size(cases); }));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].data.constData());
        EXPECT_EQ(delegate->events[i], std::make_pair(quint64(6), cases[i].window));
    }
}

TEST_F(UniversalMonitorTest, MonitorsHearTheirTypesAndTheLastOneGoneStopsTheHelper)
{
    auto &connection = KesUniversalMonitor::sharedConnection();
    const QString helper = writeFakeHelper(
        m_dir, QStringLiteral("helper"), frame(1, "42") + frame(6, "-5") + frame(9, "1") + frame(2, "oops"));
    connection.setMonitorExecutablePath(helper);

    Events clicks, downs;
    auto clickMonitor =
        KesUniversalMonitor::monitorWithMask(70, [&](quint64 t, qint64 w) { clicks.emplace_back(t, w); });
    auto downMonitor =
        KesUniversalMonitor::monitorWithMask(1u << 1, [&](quint64 t, qint64 w) { downs.emplace_back(t, w); });
    EXPECT_TRUE(clickMonitor->isValid());
    const int launches = connection.launchCount();
    ASSERT_TRUE(kestest::pumpUntil([&] { return clicks.size() == 3; }, 20000));
    EXPECT_EQ(clicks, (Events{{1, 42}, {6, -5}, {2, 0}}));
    EXPECT_EQ(downs, (Events{{1, 42}}));
    ASSERT_EQ(launchedNames(helper).size(), 1u) << "the second monitor's start is ignored";
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^com\\.harrowind\\.kestrix-monitor-port\\.[0-9A-F]{8}-[0-9A-F]{4}-"
                                          "[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
            .match(launchedNames(helper).first())
            .hasMatch());

    // A stopped but live monitor still counts; releasing both stops the connection.
    const qint64 pid = connection.helperPid();
    downMonitor->stopMonitor();
    EXPECT_FALSE(downMonitor->isValid());
    EXPECT_TRUE(connection.isActive());
    downMonitor.reset();
    EXPECT_TRUE(connection.isActive());
    clickMonitor.reset();
    EXPECT_FALSE(connection.isActive());
    EXPECT_TRUE(connection.portName().isEmpty());
    EXPECT_TRUE(kestest::pumpUntil([&] { return processGone(pid); }, 20000)) << "the helper quits by itself";
    EXPECT_EQ(connection.launchCount(), launches);
    for (quint64 type : KesUniversalMonitor::kSupportedEventTypes)
        EXPECT_TRUE(KesUniversalMonitor::listForEventType(type)->empty());
}

TEST_F(UniversalMonitorTest, NothingIsRegisteredWithoutABlockOrASupportedType)
{
    auto &connection = KesUniversalMonitor::sharedConnection();
    connection.setMonitorExecutablePath(writeFakeHelper(m_dir, QStringLiteral("helper"), {}));
    const int launches = connection.launchCount();
    auto noBlock = KesUniversalMonitor::monitorWithMask(70, {});
    auto otherTypes = KesUniversalMonitor::monitorWithMask((1u << 3) | (1u << 12), [](quint64, qint64) {});
    EXPECT_FALSE(connection.isActive());
    EXPECT_EQ(connection.launchCount(), launches);
}

TEST_F(UniversalMonitorTest, AMonitorAddedDuringDeliveryIsReachedInTheSamePass)
{
    auto &connection = KesUniversalMonitor::sharedConnection();
    connection.setMonitorExecutablePath(writeFakeHelper(m_dir, QStringLiteral("helper"), {}));
    std::vector<QString> calls;
    std::shared_ptr<KesUniversalMonitor> late;
    auto first = KesUniversalMonitor::monitorWithMask(1u << 2, [&](quint64, qint64) {
        calls.push_back(QStringLiteral("first"));
        if (!late)
            late = KesUniversalMonitor::monitorWithMask(
                1u << 2, [&](quint64, qint64) { calls.push_back(QStringLiteral("late")); });
    });
    connection.delegate()->monitorConnectionReceivedEventType(2, 1);
    connection.delegate()->monitorConnectionReceivedEventType(3, 1); // no list for this type
    EXPECT_EQ(calls, (std::vector<QString>{QStringLiteral("first"), QStringLiteral("late")}));
}

TEST_F(UniversalMonitorTest, AKilledHelperIsReplacedAtOnceUnderANewName)
{
    auto &connection = KesUniversalMonitor::sharedConnection();
    const QString helper = writeFakeHelper(m_dir, QStringLiteral("helper"), frame(1, "7"));
    connection.setMonitorExecutablePath(helper);
    Events events;
    auto monitor =
        KesUniversalMonitor::monitorWithMask(70, [&](quint64 t, qint64 w) { events.emplace_back(t, w); });
    ASSERT_TRUE(kestest::pumpUntil([&] { return events.size() == 1; }, 20000));
    const QString firstName = connection.portName();
    ASSERT_GT(connection.helperPid(), 0);
    ::kill(pid_t(connection.helperPid()), SIGKILL);
    ASSERT_TRUE(kestest::pumpUntil([&] { return events.size() == 2; }, 20000)) << "events keep arriving";
    EXPECT_NE(connection.portName(), firstName);
    const QStringList names = launchedNames(helper);
    ASSERT_EQ(names.size(), 2);
    EXPECT_NE(names[0], names[1]);
}

TEST_F(UniversalMonitorTest, AfterAQuickStopAndStartTheOldHelpersEndIsIgnored)
{
    auto &connection = KesUniversalMonitor::sharedConnection();
    connection.setMonitorExecutablePath(writeFakeHelper(m_dir, QStringLiteral("helper"), {}));
    const int launches = connection.launchCount();
    connection.start();
    const qint64 oldPid = connection.helperPid();
    connection.stop();
    connection.start();
    const qint64 newPid = connection.helperPid();
    ASSERT_NE(newPid, oldPid);
    ASSERT_TRUE(kestest::pumpUntil([&] { return processGone(oldPid); }, 20000))
        << "the old helper quits by itself";
    kestest::pumpFor(200);
    EXPECT_EQ(connection.helperPid(), newPid);
    EXPECT_EQ(connection.launchCount(), launches + 2);
}

TEST_F(UniversalMonitorTest, AHelperThatEndsAtLaunchIsRetriedWithBackOffAndThenGivenUp)
{
    const struct {
        const char *what;
        bool missing;
    } cases[] = {{"ends at once", false}, {"cannot be launched", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto &connection = KesUniversalMonitor::sharedConnection();
        connection.setRelaunchPolicy(
            {.healthyRunMs = 60000, .firstRetryDelayMs = 20, .maxRetryDelayMs = 80, .maxEarlyEnds = 3});
        const QString helper =
            c.missing ? m_dir + QStringLiteral("/missing")
                      : writeFakeHelper(m_dir, QStringLiteral("dies"), {}, /*waitForClose=*/false);
        connection.setMonitorExecutablePath(helper);
        const int launches = connection.launchCount();
        auto monitor = KesUniversalMonitor::monitorWithMask(70, [](quint64, qint64) {});
        // The first launch and three relaunches, then no more.
        ASSERT_TRUE(kestest::pumpUntil(
            [&] { return connection.launchCount() == launches + 4 && !connection.helperPid(); }, 20000));
        kestest::pumpFor(500);
        EXPECT_EQ(connection.launchCount(), launches + 4);
        EXPECT_TRUE(connection.isActive()) << "monitoring stays wanted";
        if (!c.missing) {
            EXPECT_EQ(launchedNames(helper).size(), 4);
        }

        // A new start after a stop tries again.
        monitor.reset();
        monitor = KesUniversalMonitor::monitorWithMask(70, [](quint64, qint64) {});
        EXPECT_EQ(connection.launchCount(), launches + 5);
        monitor.reset();
    }
}
