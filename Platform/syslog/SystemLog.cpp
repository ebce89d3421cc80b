/*
 * Holds the one system log of the process: installed() owns a slot whose factory builds the syslog
 * implementation, and shared(), setShared() and systemLogWrite() all go through that slot.
 */
#include "Platform/syslog/SystemLog.h"

#include "Platform/foundation/InstalledInstance.h"
#include "Platform/syslog/linux/SyslogSystemLog.h"

namespace platform {

namespace {
InstalledInstance<SystemLog> &installed()
{
    // Allocated once and never deleted, so code that logs during static destruction still finds a
    // live slot.
    static auto *slot = new InstalledInstance<SystemLog>(
        []() -> std::shared_ptr<SystemLog> { return std::make_shared<SyslogSystemLog>(); });
    return *slot;
}
} // namespace

SystemLog::~SystemLog() = default;

std::shared_ptr<SystemLog> SystemLog::shared()
{
    return installed().get();
}

void SystemLog::setShared(std::shared_ptr<SystemLog> log)
{
    installed().set(std::move(log));
}

void systemLogWrite(const QString &line)
{
    SystemLog::shared()->write(line);
}

} // namespace platform
