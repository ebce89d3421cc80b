#pragma once

// KestrixEventMonitor --keep-clipboard
//
// Keeps the user's clipboard after the main application ends when no clipboard manager runs. The
// application writes the contents on standard input, one record per target until the end of input:
//
//     uint32 name length | name (the X11 target, UTF-8) | uint64 data length | data     (little-endian)
//
// The keeper reads them all, takes CLIPBOARD, writes the line "ready" on standard output and closes it,
// then answers every request (TARGETS, MULTIPLE, TIMESTAMP, each target, INCR for large data) until
// another program takes the selection, the display goes away or a termination signal arrives, and exits.
// Input it cannot read whole (broken records, more than the limits below) is refused with a message on
// standard error and exit status 1, and the clipboard is not taken.

#include <cstdint>
#include <map>
#include <string>

namespace kesmon {

class KesClipboardKeeper {
public:
    /// Limits of what one keeper holds.
    static constexpr std::uint64_t kMaxTotalBytes = 512ull * 1024 * 1024;
    static constexpr std::uint32_t kMaxTargets = 1024;
    static constexpr std::uint32_t kMaxNameBytes = 1024;

    /// The argument that selects the keep mode.
    static constexpr const char *kArgument = "--keep-clipboard";

    /// Parses the records; false with the reason when the input is not whole or goes beyond a limit.
    static bool decode(const std::string &input, std::map<std::string, std::string> &targets,
                       std::string &error);

    /// Reads the contents from the descriptor, keeps them on CLIPBOARD and returns the exit status.
    static int run(int inputFd, int readyFd);
};

} // namespace kesmon
