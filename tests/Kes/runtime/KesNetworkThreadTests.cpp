#include "Kes/runtime/KesNetworkThread.h"

#include "LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

using runtimetest::LoopbackHttpServer;
using runtimetest::LoopbackResponse;

namespace {

struct Recorded {
    std::promise<KesNetworkResponse> promise;
    std::atomic<int> calls{0};
};

KesNetworkTransfer::Completion recorder(const std::shared_ptr<Recorded> &recorded)
{
    return [recorded](const KesNetworkResponse &response) {
        if (recorded->calls.fetch_add(1) == 0)
            recorded->promise.set_value(response);
    };
}

KesNetworkRequest requestFor(const QUrl &url)
{
    KesNetworkRequest request;
    request.url = url;
    return request;
}

// At quit, a transfer still waiting for its server must end before the thread does, with its completion
// run once: otherwise it finishes later, into objects that are gone.
TEST(KesNetworkThreadTests, ShutdownEndsTransfersInFlightAndRefusesLaterOnes)
{
    LoopbackHttpServer server;
    LoopbackResponse slow;
    slow.body = "late";
    slow.delayMs = 60000;
    server.route("/slow", slow);

    auto network = std::make_unique<KesNetworkThread>();
    auto inFlight = std::make_shared<Recorded>();
    auto queuedBehind = std::make_shared<Recorded>();
    KesNetworkTransferPtr first =
        network->start(requestFor(server.url(QStringLiteral("/slow"))), recorder(inFlight), nullptr);
    network->start(requestFor(server.url(QStringLiteral("/slow"))), recorder(queuedBehind), nullptr);

    network->shutdown();
    // Both completions ran before shutdown() returned.
    for (const auto &recorded : {inFlight, queuedBehind}) {
        auto future = recorded->promise.get_future();
        ASSERT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        EXPECT_EQ(future.get().error, KesNetworkError::Cancelled);
        EXPECT_EQ(recorded->calls.load(), 1);
    }
    EXPECT_TRUE(first->isFinished());
    first->abort(); // after the end: nothing to do, nothing posted to a stopped thread

    // Started after the shut-down: completes at once on the caller's thread.
    auto late = std::make_shared<Recorded>();
    KesNetworkTransferPtr lateTransfer =
        network->start(requestFor(server.url(QStringLiteral("/slow"))), recorder(late), nullptr);
    auto lateFuture = late->promise.get_future();
    ASSERT_EQ(lateFuture.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(lateFuture.get().error, KesNetworkError::Cancelled);
    EXPECT_TRUE(lateTransfer->isFinished());

    network->shutdown(); // a second time returns at once
    network.reset();
    EXPECT_EQ(inFlight->calls.load(), 1);
}

// A transfer that finishes normally leaves nothing for the shut-down to end.
TEST(KesNetworkThreadTests, FinishedTransfersAreNotEndedAgainAtShutdown)
{
    LoopbackHttpServer server;
    LoopbackResponse quick;
    quick.body = "hello";
    server.route("/quick", quick);

    KesNetworkThread network;
    auto recorded = std::make_shared<Recorded>();
    network.start(requestFor(server.url(QStringLiteral("/quick"))), recorder(recorded), nullptr);
    auto future = recorded->promise.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const KesNetworkResponse response = future.get();
    EXPECT_EQ(response.error, KesNetworkError::None);
    EXPECT_EQ(response.data, QByteArray("hello"));
    network.shutdown();
    EXPECT_EQ(recorded->calls.load(), 1);
}

} // namespace
