/*
 * Collects lines in memory under a mutex; a scoped object puts such a log in the shared slot and
 * later puts the earlier one back.
 */
#include "Platform/syslog/fake/RecordingSystemLog.h"

namespace platform {

void RecordingSystemLog::write(const QString &line)
{
    std::lock_guard lock(m_mutex);
    m_lines.append(line);
}

QStringList RecordingSystemLog::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

void RecordingSystemLog::clear()
{
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

ScopedRecordingSystemLog::ScopedRecordingSystemLog()
    : m_previous(SystemLog::shared()), m_log(std::make_shared<RecordingSystemLog>())
{
    SystemLog::setShared(m_log);
}

ScopedRecordingSystemLog::~ScopedRecordingSystemLog()
{
    // Nested scopes must end in reverse order, since each reinstalls the log it found.
    SystemLog::setShared(m_previous);
}

} // namespace platform
