#pragma once

// What happens to an exception that escapes a dispatched block or a timer callback. By default it is
// reported on stderr and the queue carries on; a program that wants to know about it (its crash
// reporter) installs a handler, which is called on the block's thread inside the catch, and may end
// the process. sync() is not affected: it rethrows the block's exception to its caller.

#include <exception>
#include <functional>

namespace platform {

/// Called with the escaped exception and the label of the queue ("timer" for a timer callback).
using BlockExceptionHandler = std::function<void(std::exception_ptr error, const char *queueLabel)>;

/// Installs the handler for the whole process (any thread); an empty one restores the default.
void setBlockExceptionHandler(BlockExceptionHandler handler);

/// Hands the current exception to the installed handler; false when none is installed. Call inside a
/// catch block.
bool reportBlockException(const char *queueLabel);

} // namespace platform
