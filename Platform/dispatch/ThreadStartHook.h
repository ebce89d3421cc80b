#pragma once

// Work every thread of the dispatch library does first, before its first block: the crash reporter gives
// each thread an alternate signal stack there, so that a stack overflow on a worker still gets recorded.

#include <functional>

namespace platform {

/// Installs the hook for threads started from now on (any thread); an empty one removes it.
void setThreadStartHook(std::function<void()> hook);

/// Runs the installed hook on the calling thread; the library's threads call it as they start.
void runThreadStartHook();

} // namespace platform
