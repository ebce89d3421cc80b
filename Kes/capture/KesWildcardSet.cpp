#include "Kes/capture/KesWildcardSet.h"

#include "Platform/foundation/StringFormat.h"

const QString &KesWildcardSet::urlMatcherPrefix()
{
    static const QString prefix = QStringLiteral(";urlmatcher;");
    return prefix;
}

std::shared_ptr<const KesWildcardSet> KesWildcardSet::create(const QStringList &entries)
{
    if (entries.isEmpty())
        return nullptr;
    return std::make_shared<const KesWildcardSet>(entries);
}

KesWildcardSet::KesWildcardSet(const QStringList &entries)
{
    const QString &urlPrefix = urlMatcherPrefix();
    QStringList plainForDescription;
    for (const QString &entry : entries) {
        if (entry.endsWith(QLatin1Char('*'))) {
            if (!m_wildStrings.contains(entry)) {
                m_wildStrings.append(entry);
                if (entry.size() > 1)
                    m_prefixes.append(entry.left(entry.size() - 1));
            }
        } else if (!m_plainStrings.contains(entry)) {
            m_plainStrings.insert(entry);
            if (!entry.startsWith(urlPrefix))
                plainForDescription.append(entry);
        }
        if (entry.startsWith(urlPrefix)) {
            KesWebUrlMatcher matcher(entry.mid(urlPrefix.size()));
            if (matcher.isValid())
                m_urlMatchers.push_back(std::move(matcher));
        }
    }

    m_description = plainForDescription.join(QStringLiteral(", "));
    if (!m_wildStrings.isEmpty())
        m_description +=
            platform::format(QStringLiteral(" +wild: %@"), m_wildStrings.join(QStringLiteral(", ")));
    if (!m_urlMatchers.empty()) {
        QStringList matchers;
        for (const KesWebUrlMatcher &matcher : m_urlMatchers)
            matchers.append(matcher.description());
        m_description +=
            platform::format(QStringLiteral(" +weburl: %@"), matchers.join(QStringLiteral(", ")));
    }
}

bool KesWildcardSet::match(const QString &value) const
{
    if (value.isNull())
        return false;
    if (m_plainStrings.contains(value))
        return true;
    for (const QString &prefix : m_prefixes)
        if (value.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    for (const KesWebUrlMatcher &matcher : m_urlMatchers)
        if (matcher.matches(value))
            return true;
    return false;
}

bool KesWildcardSet::matchSet(const QSet<QString> &values) const
{
    return matchAny(values);
}
