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
