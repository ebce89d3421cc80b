/*
 * Drives a local NotificationCenter through observers that append to a list or bump a counter,
 * then checks what each post left behind. The single-threaded tests read those variables as soon
 * as post returns, so they rely on delivery being finished by then. The callbacks capture locals
 * by reference, so the locals have to stay alive while the center can still call them. Later tests
 * change the set of observers from inside a callback, through a scoped object and against other
 * posting threads.
 */
#include "Platform/notification/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using platform::Notification;
using platform::NotificationCenter;
using platform::NotificationObservation;

namespace {

TEST(NotificationCenter, DeliversByNameAndSender)
{
    NotificationCenter center;
    int senderA = 0;
    int senderB = 0;
    QStringList seen;
    center.addObserver("Changed", &senderA, [&](const Notification &n) { seen << "A:" + n.name; });
    center.addObserver("Changed", nullptr,
                       [&](const Notification &n) { seen << "any:" + n.userInfo.value("k").toString(); });
    center.addObserver({}, nullptr, [&](const Notification &n) { seen << "all:" + n.name; });

    // The sender is &senderB, so the observer bound to &senderA stays silent, while a nullptr
    // sender or an empty name matches anything. The lists are compared in order, so observers must
    // run in the order they were added.
    center.post("Changed", &senderB, {{"k", "v"}});
    EXPECT_EQ(seen, QStringList({"any:v", "all:Changed"}));
    seen.clear();
    // Without userInfo the lookup of "k" gives an invalid QVariant, whose toString() is empty;
    // hence the bare "any:".
    center.post("Changed", &senderA);
    EXPECT_EQ(seen, QStringList({"A:Changed", "any:", "all:Changed"}));
    seen.clear();
    center.post("Other", &senderA);
    EXPECT_EQ(seen, QStringList{"all:Other"});
}

TEST(NotificationCenter, ObserverMayRemoveAnotherDuringDelivery)
{
    NotificationCenter center;
    int secondCalls = 0;
    // Declared before the first observer because its lambda captures this variable by reference;
    // the token is filled in before the first post.
    NotificationCenter::Token second = 0;
    center.addObserver("N", nullptr, [&](const Notification &) { center.removeObserver(second); });
    second = center.addObserver("N", nullptr, [&](const Notification &) { ++secondCalls; });
    // The first observer removes the second within the same post, so delivery has to notice the
    // removal before it reaches the second. The next post removes the same token again, which must
    // do no harm.
    center.post("N");
    center.post("N");
    EXPECT_EQ(secondCalls, 0);
}

TEST(NotificationCenter, ObserverMayPostAndAddWithoutDeadlock)
{
    NotificationCenter center;
    QStringList seen;
    // The callback adds an observer and posts while "First" is still being delivered; a
    // non-recursive lock held across callbacks would hang here.
    center.addObserver("First", nullptr, [&](const Notification &) {
        center.addObserver("Second", nullptr, [&](const Notification &) { seen << "second"; });
        center.post("Second");
    });
    center.post("First");
    EXPECT_EQ(seen, QStringList{"second"});
}

TEST(NotificationCenter, DeliversOnThePostersThread)
{
    NotificationCenter center;
    std::thread::id deliveredOn;
    center.addObserver("N", nullptr, [&](const Notification &) { deliveredOn = std::this_thread::get_id(); });
    std::thread poster([&] { center.post("N"); });
    // Read before join(), because a joined std::thread reports the default id.
    const auto posterId = poster.get_id();
    poster.join();
    EXPECT_EQ(deliveredOn, posterId);
}

TEST(NotificationCenter, ScopedObservationRemovesItselfAndMoves)
{
    NotificationCenter center;
    int calls = 0;
    {
        NotificationObservation outer;
        {
            NotificationObservation inner(
                "N", nullptr, [&](const Notification &) { ++calls; }, center);
            // The registration passes to outer, so the destructor of the moved-from inner must not
            // remove it, or the post below would reach nobody.
            outer = std::move(inner);
        }
        center.post("N");
        EXPECT_EQ(calls, 1);
    }
    center.post("N");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, ConcurrentPostsAndRemovalsAreSafe)
{
    NotificationCenter center;
    std::atomic<int> calls{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> posters;
    for (int i = 0; i < 4; ++i)
        posters.emplace_back([&] {
            while (!stop)
                center.post("N");
        });
    for (int i = 0; i < 500; ++i) {
        // Each registration lives only briefly while four threads post, so calls may end at any
        // number, zero included.
        auto token = center.addObserver("N", nullptr, [&](const Notification &) { ++calls; });
        center.removeObserver(token);
    }
    stop = true;
    for (auto &t : posters)
        t.join();
    // Read after the joins: no poster can still be inside a callback, so the number is settled.
    const int after = calls.load();
    center.post("N");
    EXPECT_EQ(calls.load(), after); // every observer is gone
}

} // namespace
