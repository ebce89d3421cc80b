#pragma once

#include "Platform/syslog/SystemLog.h"

namespace platform {

/// syslog(3) under the identifier "Kestrix"; lines are also echoed to stderr, as a terminal user expects.
class SyslogSystemLog : public SystemLog {
public:
    SyslogSystemLog();
    ~SyslogSystemLog() override;
    void write(const QString &line) override;
};

} // namespace platform
