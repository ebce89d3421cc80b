#include "Platform/syslog/SystemLog.h"

#include "Platform/syslog/linux/SyslogSystemLog.h"

#include <mutex>

namespace platform {

namespace {
std::mutex g_logMutex;
std::shared_ptr<SystemLog> &installedLog()
{
    static auto *log = new std::shared_ptr<SystemLog>(); // leaked: used from any thread until exit
    return *log;
}
} // namespace

SystemLog::~SystemLog() = default;

std::shared_ptr<SystemLog> SystemLog::shared()
{
    std::lock_guard lock(g_logMutex);
    auto &log = installedLog();
    if (!log)
        log = std::make_shared<SyslogSystemLog>();
    return log;
}

void SystemLog::setShared(std::shared_ptr<SystemLog> log)
{
    std::lock_guard lock(g_logMutex);
    installedLog() = std::move(log);
}

void systemLogWrite(const QString &line)
{
    SystemLog::shared()->write(line);
}

} // namespace platform
