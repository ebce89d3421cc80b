#pragma once

// The system log that diagnostic lines go to. The Linux implementation is syslog(3) with the identifier
// "Kestrix" (journald on most systems); tests swap in the recording fake.

#include <QString>

#include <memory>

namespace platform {

class SystemLog {
public:
    virtual ~SystemLog();
    /// Writes one line as it stands (no format expansion).
    virtual void write(const QString &line) = 0;

    /// The installed log; the syslog implementation until another is installed. Thread-safe.
    static std::shared_ptr<SystemLog> shared();
    /// Installs a log (nullptr restores the syslog implementation). Thread-safe.
    static void setShared(std::shared_ptr<SystemLog> log);
};

/// Writes one line to the installed system log.
void systemLogWrite(const QString &line);

} // namespace platform
