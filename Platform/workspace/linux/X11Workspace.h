#pragma once

#include "Platform/workspace/Workspace.h"

namespace platform {

/// The workspace of the X11 desktop that $DISPLAY names. Without a display it lists nothing and tells
/// observers nothing.
std::shared_ptr<Workspace> makeX11Workspace();

} // namespace platform
