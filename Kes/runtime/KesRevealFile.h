#pragma once

// `kestrix.revealFile(path)`: shows a file in the file manager, selected in its folder, or opens a folder
// itself. The path must be an absolute one (a leading "~" is the home folder) to something that exists;
// otherwise the call throws. The file manager is asked through the workspace (freedesktop FileManager1
// over D-Bus, else the folder opened with its default application) on a global queue: that call can wait
// seconds for a file manager to start, which neither the script queue nor the main thread should.

#include "Platform/javascript/JSValue.h"

/// Returns true when the file manager was asked; false after throwing into the calling script.
bool KesRevealFile(const platform::JSValue &path);
