#pragma once

// Global input monitors: input events of given kinds in any application, handed to a handler on the
// main thread. The Linux implementation reads XInput 2 raw events on the root window over an X
// connection of its own; tests install the scriptable fake.

#include <QtGlobal>

#include <functional>
#include <memory>

namespace platform {

/// Event type numbers, as the rest of the program knows them (bit n of an event mask is type n).
namespace InputEventType {
inline constexpr quint32 LeftMouseDown = 1;
inline constexpr quint32 LeftMouseUp = 2;
inline constexpr quint32 RightMouseDown = 3;
inline constexpr quint32 RightMouseUp = 4;
inline constexpr quint32 MouseMoved = 5;
inline constexpr quint32 LeftMouseDragged = 6;
inline constexpr quint32 RightMouseDragged = 7;
inline constexpr quint32 KeyDown = 10;
inline constexpr quint32 KeyUp = 11;
inline constexpr quint32 FlagsChanged = 12;
inline constexpr quint32 ScrollWheel = 22;
inline constexpr quint32 OtherMouseDown = 25;
inline constexpr quint32 OtherMouseUp = 26;
inline constexpr quint32 OtherMouseDragged = 27;
} // namespace InputEventType

/// True when the mask selects the event type.
constexpr bool inputMaskContains(quint64 mask, quint32 type)
{
    return type < 64 && ((mask >> type) & 1u) != 0;
}

struct InputEvent {
    quint32 type = 0;
    /// The top-level window the event concerns (under the pointer for mouse events), 0 for none.
    qint64 windowNumber = 0;
};

class InputMonitor {
public:
    using Handler = std::function<void(const InputEvent &event)>;

    virtual ~InputMonitor();
    /// Starts calling the handler, on the main thread, for every global event whose type is in the
    /// mask. Returns a token above 0, or 0 when global input cannot be watched. Main thread.
    virtual int addGlobalMonitor(quint64 mask, Handler handler) = 0;
    /// Stops the monitor of that token; no call of its handler starts after this. Main thread.
    virtual void removeGlobalMonitor(int token) = 0;

    /// The installed monitor; the XInput implementation until another is installed. Thread-safe.
    static std::shared_ptr<InputMonitor> shared();
    /// Installs a monitor (nullptr restores the XInput implementation). Thread-safe.
    static void setShared(std::shared_ptr<InputMonitor> monitor);
};

} // namespace platform
