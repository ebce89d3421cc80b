#pragma once

#include "Platform/accessibility/Accessibility.h"

namespace platform {

/// The element model over AT-SPI 2 on the accessibility bus of the session, for the X display that
/// $DISPLAY names.
std::shared_ptr<Accessibility> makeAtspiAccessibility();

} // namespace platform
