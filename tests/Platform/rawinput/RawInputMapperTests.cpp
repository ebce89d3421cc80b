/*
 * Feeds tables of raw input steps to RawInputMapper and compares the event type each step gives.
 * In the two sequence tests one mapper runs through the whole table, because what a motion means
 * depends on the buttons that earlier steps pressed and on the last place seen. The order of those
 * rows is therefore part of the test: moving one changes what later rows should expect. The wheel
 * deltas come from a static function and keep no state.
 */
#include "Platform/rawinput/RawInputMapper.h"
#include "Platform/inputmonitor/InputMonitor.h"

#include <gtest/gtest.h>

#include <vector>

using platform::RawInputMapper;
using Input = RawInputMapper::Input;
namespace T = platform::InputEventType;

TEST(RawInputMapper, ButtonStateTellsDragsFromMovesAndModifiersFromKeys)
{
    struct Step {
        Input input;
        quint32 detail;
        std::optional<quint32> expected;
    };
    // With buttons 1 and 3 both down a motion is a left drag; once 1 goes up, the same motion
    // becomes a right drag. A wheel press gives the scroll event and its release gives nothing, so
    // one click is one event.
    const std::vector<Step> steps = {
        {Input::Motion, 0, T::MouseMoved},          {Input::ButtonPress, 1, T::LeftMouseDown},
        {Input::Motion, 0, T::LeftMouseDragged},    {Input::ButtonPress, 3, T::RightMouseDown},
        {Input::Motion, 0, T::LeftMouseDragged}, // the left button wins while both are held
        {Input::ButtonRelease, 1, T::LeftMouseUp},  {Input::Motion, 0, T::RightMouseDragged},
        {Input::ButtonRelease, 3, T::RightMouseUp}, {Input::ButtonPress, 2, T::OtherMouseDown},
        {Input::Motion, 0, T::OtherMouseDragged},   {Input::ButtonRelease, 2, T::OtherMouseUp},
        {Input::ButtonPress, 4, T::ScrollWheel}, // wheel steps are not held buttons
        {Input::Motion, 0, T::MouseMoved},          {Input::ButtonRelease, 4, std::nullopt},
        {Input::KeyPress, 38, T::KeyDown},          {Input::KeyRelease, 38, T::KeyUp},
        {Input::KeyPress, 50, T::FlagsChanged},     {Input::KeyRelease, 50, T::FlagsChanged},
        {Input::Scroll, 0, T::ScrollWheel}, // smooth scrolling on a device's scroll axes
    };
    RawInputMapper mapper;
    // Only this call makes 50 a modifier: its press and release both give FlagsChanged, while 38,
    // which is not in the set, gives KeyDown and KeyUp.
    mapper.setModifierKeycodes({50, 37});
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mapper.map(steps[i].input, steps[i].detail), steps[i].expected);
    }
}

TEST(RawInputMapper, EachWheelButtonScrollsOneClickItsWay)
{
    struct Case {
        quint32 button;
        double x;
        double y;
    };
    // The last two rows are buttons that are not wheel steps; they must give a zero delta.
    const Case cases[] = {{4, 0, 1}, {5, 0, -1}, {6, 1, 0}, {7, -1, 0}, {1, 0, 0}, {8, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        const RawInputMapper::ScrollDelta delta = RawInputMapper::wheelButtonDelta(c.button);
        EXPECT_EQ(delta.x, c.x);
        EXPECT_EQ(delta.y, c.y);
    }
}

// A pointer that moves absolutely (a tablet, a remote desktop, a warp) may bring no raw motion: the place it
// is seen at between raw events is motion, a drag while the left button is held.
TEST(RawInputMapper, ThePointerSeenElsewhereWithoutRawMotionIsMotion)
{
    using Position = RawInputMapper::Position;
    struct Step {
        const char *what;
        std::optional<Input> input; // none: the pointer looked at, at the place
        Position place;
        std::optional<quint32> expected;
    };
    const std::vector<Step> steps = {
        {"first place seen: no motion known", std::nullopt, {10, 10}, std::nullopt},
        {"moved, no button held", std::nullopt, {20, 10}, T::MouseMoved},
        {"the press", Input::ButtonPress, {20, 10}, T::LeftMouseDown},
        {"still there", std::nullopt, {20, 10}, std::nullopt},
        {"moved with the button held", std::nullopt, {60, 12}, T::LeftMouseDragged},
        {"raw motion as well", Input::Motion, {80, 12}, T::LeftMouseDragged},
        {"seen where the raw motion left it", std::nullopt, {80, 12}, std::nullopt},
        {"moved again", std::nullopt, {120, 12}, T::LeftMouseDragged},
        {"the release", Input::ButtonRelease, {120, 12}, T::LeftMouseUp},
        {"moved after it", std::nullopt, {130, 12}, T::MouseMoved},
    };
    RawInputMapper mapper;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        if (step.input) {
            // Raw motion stores the place before it is mapped. Without that, the next look at {80,
            // 12} would differ from the stored {60, 12} and count the same motion twice.
            if (*step.input == Input::Motion)
                mapper.setPointerPosition(step.place);
            EXPECT_EQ(mapper.map(*step.input, 1), step.expected);
        } else {
            EXPECT_EQ(mapper.mapPointerPosition(step.place), step.expected);
        }
    }
    // The release row must also clear the held state, not just give LeftMouseUp.
    EXPECT_FALSE(mapper.isButtonHeld(1));
}
