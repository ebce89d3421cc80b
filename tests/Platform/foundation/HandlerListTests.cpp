#include "Platform/foundation/HandlerList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Observers leave while they are being told: the one that leaves keeps running to its end, and one
// removed by an earlier observer is not called any more.
TEST(HandlerList, ObserversMayRemoveThemselvesAndOthersWhileNotified)
{
    platform::HandlerList list;
    std::vector<int> calls;
    int second = 0;
    int first = 0;
    first = list.add([&] {
        calls.push_back(1);
        list.remove(first);
        list.remove(second);
    });
    second = list.add([&] { calls.push_back(2); });
    list.add([&] { calls.push_back(3); });
    EXPECT_NE(first, 0);
    EXPECT_NE(second, first);

    list.notifyAll();
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
    EXPECT_EQ(list.count(), 1);
    calls.clear();
    list.notifyAll();
    EXPECT_EQ(calls, (std::vector<int>{3}));
}

} // namespace
