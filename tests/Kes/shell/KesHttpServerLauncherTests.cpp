/*
 * Starts the launcher on real loopback sockets whose neighbours are deliberately occupied, then
 * checks which port it binds and what it logs. A helper finds a run of consecutive ports and keeps
 * some bound; those sockets live as long as the returned range, so each test holds the range in a
 * local variable while the launcher runs.
 */
#include "Kes/shell/KesHttpServerLauncher.h"

#include "Platform/syslog/fake/RecordingSystemLog.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int kAttempts = 20;

// Finds count consecutive free loopback ports and holds the first `taken` of them, so that tests
// running in parallel never compete for the program's own port range.
struct PortRange {
    quint16 first = 0;
    std::vector<std::unique_ptr<QTcpServer>> holders;
};

std::optional<PortRange> reservePorts(int count, int taken)
{
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        PortRange range;
        auto probe = std::make_unique<QTcpServer>();
        // Port 0 lets the system pick the start, and the bound keeps the range inside 65535. With
        // a count of 3, a start of 65532 passes and the range ends at 65534, while 65533 is
        // dropped and another attempt begins.
        if (!probe->listen(QHostAddress::LocalHost, 0) || probe->serverPort() > 65535 - count)
            continue;
        range.first = probe->serverPort();
        range.holders.push_back(std::move(probe));
        bool free = true;
        for (int i = 1; i < count && free; ++i) {
            auto holder = std::make_unique<QTcpServer>();
            free = holder->listen(QHostAddress::LocalHost, quint16(range.first + i));
            range.holders.push_back(std::move(holder));
        }
        if (!free)
            continue;
        range.holders.resize(taken); // releases the ports meant to be free
        return range;
    }
    return std::nullopt;
}

TEST(KesHttpServerLauncher, TakesTheFirstPortThatCanBeBound)
{
    // The first two ports stay bound, so the launcher has to step over both and land on first + 2.
    std::optional<PortRange> ports = reservePorts(3, 2);
    ASSERT_TRUE(ports);
    platform::ScopedRecordingSystemLog log;
    const std::shared_ptr<KesHttpServer> server = KesHttpServerLauncher::startHttpServer(ports->first, 10);
    ASSERT_TRUE(server);
    EXPECT_TRUE(server->isListening());
    EXPECT_EQ(server->port(), ports->first + 2);
    // The bound port is logged once.
    const QString port = QString::number(server->port());
    ASSERT_EQ(log.lines().filter(QStringLiteral("Local server listening")).size(), 1)
        << log.lines().join("\n").toStdString();
    EXPECT_TRUE(log.lines()
                    .filter(QStringLiteral("Local server listening"))
                    .first()
                    .contains(QStringLiteral("on port ") + port + QStringLiteral(" (http://127.0.0.1:") +
                              port + QStringLiteral("/health)")));
}

TEST(KesHttpServerLauncher, RunsWithoutAServerWhenEveryPortIsTaken)
{
    std::optional<PortRange> ports = reservePorts(KesHttpServerPortCount, KesHttpServerPortCount);
    ASSERT_TRUE(ports);
    platform::ScopedRecordingSystemLog log;
    EXPECT_EQ(KesHttpServerLauncher::startHttpServer(ports->first, KesHttpServerPortCount), nullptr);
    // Exactly one line for the whole failure: an extra line for each refused port would break
    // this.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().contains(QStringLiteral("[ERROR]")));
    EXPECT_TRUE(log.lines().first().contains(QStringLiteral("Failed to start HTTP server")));
}

} // namespace
