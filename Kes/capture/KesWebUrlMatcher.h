#pragma once

// One website rule as the user types it in the website list ("example.com", "intranet",
// "example.com/docs"), classified as a host, domain or path rule and matched against page addresses.
// Hosts compare without regard to letter case (browsers report lower-case hosts, users type any case);
// paths compare exactly. Immutable; readable from any thread.

#include <QString>

class KesWebUrlMatcher {
public:
    enum class Type { Invalid, Host, Domain, Path };

    /// Keeps the text and classifies it; text that cannot be parsed gives an invalid rule.
    explicit KesWebUrlMatcher(const QString &ruleText);

    /// The text unchanged when it begins with "http://" or "https://"; a null string when it names another
    /// scheme (contains "://" anywhere else); otherwise the text with "https://" in front.
    static QString fixPrefix(const QString &text);

    /// Whether the page address is covered by the rule; ports, queries and fragments play no part.
    bool matches(const QString &address) const;
    bool isValid() const { return m_type != Type::Invalid; }

    const QString &originalString() const { return m_originalString; }
    /// Null when the rule has none.
    const QString &host() const { return m_host; }
    const QString &path() const { return m_path; }
    Type type() const { return m_type; }
    /// "invalid", "host", "domain" or "path".
    QString typeName() const;
    /// The normalised rule text the settings store in place of what was typed (the host in lower case, the
    /// path as typed, percent-encoded where needed); null for an invalid rule.
    const QString &canonicalString() const { return m_canonicalString; }

    /// "<KesWebUrlMatcher host=%@ path=%@ type=%@>".
    QString description() const;

private:
    QString m_originalString;
    QString m_host;
    QString m_path;
    Type m_type = Type::Invalid;
    QString m_canonicalString;
};
