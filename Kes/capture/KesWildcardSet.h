#pragma once

// A list of patterns that policy rules compare manifest values with: exact strings (letter case
// respected), prefixes ending in "*" (compared without regard to case; "*" alone matches nothing) and
// website rules written ";urlmatcher;<rule text>". Immutable; readable from any thread.

#include "Kes/capture/KesWebUrlMatcher.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class KesWildcardSet {
public:
    /// ";urlmatcher;".
    static const QString &urlMatcherPrefix();

    /// The set for the entries, or null when there are none.
    static std::shared_ptr<const KesWildcardSet> create(const QStringList &entries);

    /// Whether the value matches an entry; false for a null value.
    bool match(const QString &value) const;
    /// Whether any of the values matches an entry.
    bool matchSet(const QSet<QString> &values) const;
    template <typename Range> bool matchAny(const Range &values) const
    {
        for (const QString &value : values)
            if (match(value))
                return true;
        return false;
    }

    const QSet<QString> &plainStrings() const { return m_plainStrings; }
    /// The entries ending in "*", in list order.
    const QStringList &wildStrings() const { return m_wildStrings; }
    const std::vector<KesWebUrlMatcher> &urlMatchers() const { return m_urlMatchers; }
    const QString &description() const { return m_description; }

    explicit KesWildcardSet(const QStringList &entries);

private:
    QSet<QString> m_plainStrings;
    QStringList m_wildStrings;
    QStringList m_prefixes; // the wild strings without their "*"; empty ones left out
    std::vector<KesWebUrlMatcher> m_urlMatchers;
    QString m_description;
};
