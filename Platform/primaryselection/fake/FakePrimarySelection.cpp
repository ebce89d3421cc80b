#include "Platform/primaryselection/fake/FakePrimarySelection.h"

namespace platform {

void FakePrimarySelection::startWatching() {}

std::optional<PrimarySelection::Owner> FakePrimarySelection::owner()
{
    std::lock_guard lock(m_mutex);
    return m_owner;
}

std::optional<PrimarySelection::Contents>
FakePrimarySelection::read(const QStringList &types, std::chrono::milliseconds timeout, qint64 maxBytes)
{
    (void)timeout;
    std::lock_guard lock(m_mutex);
    m_reads.append(types);
    if (!m_owner || !m_answers)
        return std::nullopt;
    Contents contents;
    contents.types = m_strings.keys();
    qint64 budget = maxBytes > 0 ? maxBytes : -1;
    for (const QString &type : types) {
        if (!m_strings.contains(type))
            continue;
        const QString text = m_strings.value(type).toString();
        const qint64 bytes = text.toUtf8().size();
        if (budget >= 0 && bytes > budget)
            continue;
        if (budget >= 0)
            budget -= bytes;
        contents.strings.insert(type, text);
    }
    return contents;
}

void FakePrimarySelection::take(qint32 pid, const QDateTime &changedAt, const QVariantMap &strings)
{
    std::lock_guard lock(m_mutex);
    const qint64 count = m_owner ? m_owner->changeCount + 1 : 1;
    m_owner = Owner{count, pid, changedAt};
    m_strings = strings;
}

void FakePrimarySelection::clear()
{
    std::lock_guard lock(m_mutex);
    m_owner.reset();
    m_strings.clear();
}

void FakePrimarySelection::setAnswers(bool answers)
{
    std::lock_guard lock(m_mutex);
    m_answers = answers;
}

QList<QStringList> FakePrimarySelection::reads()
{
    std::lock_guard lock(m_mutex);
    return m_reads;
}

} // namespace platform
