/*
 * Answers look-ups from a map of scripted terms under one mutex, and logs each definition request,
 * known or not.
 */
#include "Platform/dictionary/fake/FakeDictionaryService.h"

namespace platform {

void FakeDictionaryService::addTerm(const QString &term, const QString &definition)
{
    std::lock_guard lock(m_mutex);
    m_terms.insert(term, definition);
}

QStringList FakeDictionaryService::definitionRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

DictionaryService::Range FakeDictionaryService::termRangeInString(const QString &text, qsizetype offset)
{
    std::lock_guard lock(m_mutex);
    Range best{offset, 0};
    // Tries every key, since a longer one may follow: with "ice" and "ice cream" known, "ice cream
    // van" gives length 9, not 3.
    for (auto it = m_terms.cbegin(); it != m_terms.cend(); ++it)
        if (QStringView(text).mid(offset).startsWith(it.key()) && it.key().size() > best.length)
            best.length = it.key().size();
    return best;
}

QString FakeDictionaryService::textDefinition(const QString &term)
{
    std::lock_guard lock(m_mutex);
    m_requests.append(term);
    return m_terms.value(term);
}

} // namespace platform
