/*
 * Builds one coloured or plain line per message and writes it to standard output under a lock.
 * KesHarnessWriteLine asks KesHarnessUsesColour for each line, so a changed setting applies from
 * the next line on.
 */
#include "Kes/runtime/KesHarnessOutput.h"

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <mutex>

#include <unistd.h>

namespace {

// -1: follow the terminal; 0 / 1: forced off / on.
std::atomic<int> g_forcedColour{-1};

bool terminalWantsColour()
{
    // Evaluated once, on the first unforced call; later changes to NO_COLOR go unseen. A NO_COLOR
    // that is set but empty still turns colour off.
    static const bool wanted = isatty(STDOUT_FILENO) == 1 && !qEnvironmentVariableIsSet("NO_COLOR");
    return wanted;
}

} // namespace

bool KesHarnessUsesColour()
{
    const int forced = g_forcedColour.load();
    return forced < 0 ? terminalWantsColour() : forced == 1;
}

void KesHarnessSetUsesColour(std::optional<bool> colour)
{
    g_forcedColour = colour ? (*colour ? 1 : 0) : -1;
}

void KesHarnessWriteLine(const char *colourPrefix, const char *plainPrefix, const QString &message)
{
    static std::mutex mutex;
    const bool colour = KesHarnessUsesColour();
    const QByteArray line = QByteArray(colour ? colourPrefix : plainPrefix) + message.toUtf8() +
                            (colour ? QByteArrayLiteral("\033[0m\n") : QByteArrayLiteral("\n"));
    std::lock_guard lock(mutex);
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    // Flushed under the lock, so a line also appears promptly when output is piped and fully
    // buffered.
    std::fflush(stdout);
}

void KesHarnessPrintMessageText(const QString &message)
{
    KesHarnessWriteLine("\033[0;36m", "", message);
}

void KesHarnessPrintDebugOutputText(const QString &message)
{
    KesHarnessWriteLine("\033[0;35m# ", "# ", message);
}
