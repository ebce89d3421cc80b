#pragma once

#include "Platform/syslog/SystemLog.h"

#include <QStringList>

#include <mutex>

namespace platform {

/// Keeps every written line so that tests can read what would have reached the system log.
class RecordingSystemLog : public SystemLog {
public:
    void write(const QString &line) override;
    QStringList lines() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

/// Installs a RecordingSystemLog for the life of the object and restores the previous log afterwards.
class ScopedRecordingSystemLog {
public:
    ScopedRecordingSystemLog();
    ~ScopedRecordingSystemLog();
    ScopedRecordingSystemLog(const ScopedRecordingSystemLog &) = delete;
    ScopedRecordingSystemLog &operator=(const ScopedRecordingSystemLog &) = delete;

    RecordingSystemLog &log() { return *m_log; }
    QStringList lines() const { return m_log->lines(); }

private:
    std::shared_ptr<SystemLog> m_previous;
    std::shared_ptr<RecordingSystemLog> m_log;
};

} // namespace platform
