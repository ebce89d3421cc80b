/*
 * Both accessors go through one process-wide holder, whose factory makes the X11 keyboard.
 */
#include "Platform/keyboard/Keyboard.h"

#include "Platform/foundation/InstalledInstance.h"
#include "Platform/keyboard/linux/X11Keyboard.h"

namespace platform {

namespace {
InstalledInstance<Keyboard> &installed()
{
    // Allocated once, on first use, and never deleted, so it stays usable while other static
    // objects are destroyed at exit.
    static auto *slot =
        new InstalledInstance<Keyboard>([]() -> std::shared_ptr<Keyboard> { return makeX11Keyboard(); });
    return *slot;
}
} // namespace

KeyboardLayout::~KeyboardLayout() = default;
Keyboard::~Keyboard() = default;

std::shared_ptr<Keyboard> Keyboard::shared()
{
    return installed().get();
}

void Keyboard::setShared(std::shared_ptr<Keyboard> keyboard)
{
    installed().set(std::move(keyboard));
}

} // namespace platform
