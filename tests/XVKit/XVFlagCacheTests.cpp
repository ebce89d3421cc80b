#include "XVKit/XVFlagCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(XVFlagCache, OneRaiserAtATimeAndOnlyLoweredFlagsAreDiscarded)
{
    XVFlagCache cache;
    const QString key = QStringLiteral("job");
    EXPECT_FALSE(cache.hasFlagForKey(key));
    EXPECT_TRUE(cache.raiseFlagForKey(key));
    EXPECT_FALSE(cache.raiseFlagForKey(key));
    EXPECT_TRUE(cache.raiseFlagForKey(QStringLiteral("other"))); // keys are independent

    cache.discardFlagIfNotRaised(key);
    EXPECT_TRUE(cache.hasFlagForKey(key)); // still raised: kept
    EXPECT_FALSE(cache.raiseFlagForKey(key));

    cache.lowerFlagForKey(key);
    cache.discardFlagIfNotRaised(key);
    EXPECT_FALSE(cache.hasFlagForKey(key));
    EXPECT_TRUE(cache.raiseFlagForKey(key));

    // Lowering or discarding a key without a flag makes none.
    cache.lowerFlagForKey(QStringLiteral("missing"));
    cache.discardFlagIfNotRaised(QStringLiteral("missing"));
    EXPECT_FALSE(cache.hasFlagForKey(QStringLiteral("missing")));
}

TEST(XVFlagCache, ConcurrentRaisersHaveExactlyOneWinnerPerRound)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    XVFlagCache cache;
    const QString key = QStringLiteral("shared");
    for (int round = 0; round < kRounds; ++round) {
        std::atomic<int> winners{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                if (cache.raiseFlagForKey(key))
                    ++winners;
                cache.discardFlagIfNotRaised(key);
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        ASSERT_EQ(winners.load(), 1) << "round " << round;
        cache.lowerFlagForKey(key);
    }
}

} // namespace
