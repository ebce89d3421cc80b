#pragma once

#include "Platform/keyboard/Keyboard.h"

#include <memory>

namespace platform {

/// The keyboard of the X server named by $DISPLAY, on an xcb connection of its own (opened on first use).
std::shared_ptr<Keyboard> makeX11Keyboard();

} // namespace platform
