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
    const Case cases[] = {{4, 0, 1}, {5, 0, -1}, {6, 1, 0}, {7, -1, 0}, {1, 0, 0}, {8, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        const RawInputMapper::ScrollDelta delta = RawInputMapper::wheelButtonDelta(c.button);
        EXPECT_EQ(delta.x, c.x);
        EXPECT_EQ(delta.y, c.y);
    }
}
