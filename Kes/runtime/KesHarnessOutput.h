#pragma once

// The command-line script harness's terminal output: script prints in cyan, debug output in magenta after
// "# ", one line each on standard output. Colour codes are written only when standard output is a
// terminal and NO_COLOR is not set; otherwise the lines are plain text with the same prefixes.

#include "Platform/foundation/StringFormat.h"

#include <QString>

#include <optional>
#include <utility>

/// Writes "\033[0;36m<message>\033[0m" (plain: "<message>") and a line break to standard output, whole,
/// from any thread.
void KesHarnessPrintMessageText(const QString &message);
/// Writes "\033[0;35m# <message>\033[0m" (plain: "# <message>") and a line break.
void KesHarnessPrintDebugOutputText(const QString &message);
/// Writes colourPrefix + message + "\033[0m" when colour is on, else plainPrefix + message; then a line
/// break. The harness's other printers go through here.
void KesHarnessWriteLine(const char *colourPrefix, const char *plainPrefix, const QString &message);

/// Whether the printers write colour codes: decided once from standard output and NO_COLOR, unless
/// forced.
bool KesHarnessUsesColour();
/// Forces colour on or off (tests); nothing goes back to the terminal's decision.
void KesHarnessSetUsesColour(std::optional<bool> colour);

template <typename... Args> void KesHarnessPrintMessage(const QString &format, Args &&...args)
{
    KesHarnessPrintMessageText(platform::format(format, std::forward<Args>(args)...));
}

template <typename... Args> void KesHarnessPrintDebugOutput(const QString &format, Args &&...args)
{
    KesHarnessPrintDebugOutputText(platform::format(format, std::forward<Args>(args)...));
}
