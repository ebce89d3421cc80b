#include "Kes/runtime/KesHarnessOutput.h"

#include <QByteArray>

#include <cstdio>
#include <mutex>

namespace {

void writeLine(const char *prefix, const QString &message)
{
    static std::mutex mutex;
    const QByteArray line = QByteArray(prefix) + message.toUtf8() + "\033[0m\n";
    std::lock_guard lock(mutex);
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fflush(stdout);
}

} // namespace

void KesHarnessPrintMessageText(const QString &message)
{
    writeLine("\033[0;36m", message);
}

void KesHarnessPrintDebugOutputText(const QString &message)
{
    writeLine("\033[0;35m# ", message);
}
