#pragma once

// Global input monitors: input events of given kinds in any application, handed to a handler on the
// main thread. The Linux implementation reads XInput 2 raw events on the root window over an X
// connection of its own; tests install the scriptable fake.

#include "Platform/rawinput/InputEventType.h"

#include <QtGlobal>

#include <functional>
#include <memory>

namespace platform {

/// True when the mask selects the event type.
constexpr bool inputMaskContains(quint64 mask, quint32 type)
{
    return type < 64 && ((mask >> type) & 1u) != 0;
}

struct InputEvent {
    quint32 type = 0;
    /// The top-level window the event concerns (under the pointer for mouse events), 0 for none.
    qint64 windowNumber = 0;
    /// Key events: the key in the program's key space (Platform/keyboard), -1 when it has none there.
    int keyCode = -1;
    /// Scroll-wheel events: the distance in wheel clicks (one click is 1), positive up and left. Smooth
    /// scrolling (touchpads) arrives in fractions of a click.
    double scrollingDeltaX = 0;
    double scrollingDeltaY = 0;
    /// A key event the program posted itself. Decided once per event, before any handler runs, because
    /// the question consumes the poster's record: a second reader would take our own key for the user's.
    bool fromSelf = false;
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

    /// Tells a key event the program posted itself (key code in the program's key space, key down).
    using SelfKeyClassifier = std::function<bool(int keyCode, bool keyDown)>;
    /// The question every monitor asks once per key event before its handlers run; none installed means
    /// no event is the program's own. Thread-safe.
    static void setSelfKeyClassifier(SelfKeyClassifier classifier);
    /// Fills in fromSelf for a key event through the installed classifier. Main thread.
    static void classifySelfKey(InputEvent &event);
};

} // namespace platform
