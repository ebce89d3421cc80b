// A key event is asked once whether the program posted it, before any monitor's handler sees it: the
// question consumes the poster's record, so asking per handler would take our own key for the user's.

#include "Platform/inputmonitor/InputMonitor.h"
#include "Platform/inputmonitor/fake/FakeInputMonitor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace platform;

class InputMonitorTest : public ::testing::Test {
protected:
    void TearDown() override { InputMonitor::setSelfKeyClassifier(nullptr); }
};

TEST_F(InputMonitorTest, EveryHandlerSeesTheOneAnswerOfTheSelfKeyQuestion)
{
    int asked = 0;
    int ownRecords = 1; // one posted key 9 waiting to be claimed
    InputMonitor::setSelfKeyClassifier([&](int keyCode, bool keyDown) {
        ++asked;
        if (keyCode == 9 && keyDown && ownRecords > 0) {
            --ownRecords;
            return true;
        }
        return false;
    });
    FakeInputMonitor monitor;
    std::vector<bool> seen;
    const quint64 mask = inputEventMask(InputEventType::KeyDown) | inputEventMask(InputEventType::MouseMoved);
    monitor.addGlobalMonitor(mask, [&](const InputEvent &event) { seen.push_back(event.fromSelf); });
    monitor.addGlobalMonitor(mask, [&](const InputEvent &event) { seen.push_back(event.fromSelf); });

    InputEvent key;
    key.type = InputEventType::KeyDown;
    key.keyCode = 9;
    monitor.post(key);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(seen, (std::vector<bool>{true, true}));

    seen.clear();
    monitor.post(key); // the record is used up: now it is the user's
    EXPECT_EQ(seen, (std::vector<bool>{false, false}));

    seen.clear();
    monitor.post(InputEventType::MouseMoved, 0); // only key events are asked about
    key.keyCode = -1;                            // nor a key without a code in our key space
    monitor.post(key);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(seen, (std::vector<bool>{false, false, false, false}));
}

} // namespace
