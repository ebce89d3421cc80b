/*
 * Sends each line as UTF-8 to syslog at notice level and then to stderr.
 */
#include "Platform/syslog/linux/SyslogSystemLog.h"

#include <cstdio>
#include <syslog.h>

namespace platform {

SyslogSystemLog::SyslogSystemLog()
{
    // openlog may keep this pointer instead of copying the text, so the identifier has to be a
    // string that outlives the connection.
    openlog("Kestrix", LOG_PID, LOG_USER);
}

SyslogSystemLog::~SyslogSystemLog()
{
    closelog();
}

void SyslogSystemLog::write(const QString &line)
{
    const QByteArray utf8 = line.toUtf8();
    syslog(LOG_NOTICE, "%s", utf8.constData());
    std::fprintf(stderr, "Kestrix: %s\n", utf8.constData());
}

} // namespace platform
