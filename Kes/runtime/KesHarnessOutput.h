#pragma once

// The command-line script harness's terminal output: script prints in cyan, debug output in magenta after
// "# ", one line each on standard output.

#include "Platform/foundation/StringFormat.h"

#include <QString>

#include <utility>

/// Writes "\033[0;36m<message>\033[0m" and a line break to standard output, whole, from any thread.
void KesHarnessPrintMessageText(const QString &message);
/// Writes "\033[0;35m# <message>\033[0m" and a line break.
void KesHarnessPrintDebugOutputText(const QString &message);

template <typename... Args> void KesHarnessPrintMessage(const QString &format, Args &&...args)
{
    KesHarnessPrintMessageText(platform::format(format, std::forward<Args>(args)...));
}

template <typename... Args> void KesHarnessPrintDebugOutput(const QString &format, Args &&...args)
{
    KesHarnessPrintDebugOutputText(platform::format(format, std::forward<Args>(args)...));
}
