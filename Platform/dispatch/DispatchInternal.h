#pragma once

// Private hooks between the queue core and the main-thread executor registry.

namespace platform::detail {

/// Called after the executor changed: hands blocks waiting on the main queue to the new executor.
void mainThreadExecutorChanged();

} // namespace platform::detail
