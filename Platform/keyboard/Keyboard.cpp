#include "Platform/keyboard/Keyboard.h"

#include "Platform/keyboard/linux/X11Keyboard.h"

#include <mutex>

namespace platform {

namespace {
std::mutex g_keyboardMutex;
std::shared_ptr<Keyboard> &installedKeyboard()
{
    static auto *keyboard = new std::shared_ptr<Keyboard>(); // leaked: used from any thread until exit
    return *keyboard;
}
} // namespace

KeyboardLayout::~KeyboardLayout() = default;
Keyboard::~Keyboard() = default;

std::shared_ptr<Keyboard> Keyboard::shared()
{
    std::lock_guard lock(g_keyboardMutex);
    auto &keyboard = installedKeyboard();
    if (!keyboard)
        keyboard = makeX11Keyboard();
    return keyboard;
}

void Keyboard::setShared(std::shared_ptr<Keyboard> keyboard)
{
    std::lock_guard lock(g_keyboardMutex);
    installedKeyboard() = std::move(keyboard);
}

} // namespace platform
