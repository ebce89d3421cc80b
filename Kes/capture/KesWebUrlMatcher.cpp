#include "Kes/capture/KesWebUrlMatcher.h"

#include "Platform/foundation/StringFormat.h"

#include <QRegularExpression>
#include <QUrl>

#include <optional>

namespace {

const QString kHttp = QStringLiteral("http://");
const QString kHttps = QStringLiteral("https://");

struct Parts {
    QString host;
    QString path;
};

// Host and path of the text after fixPrefix(); none for another scheme or text that does not parse.
// Rules are parsed strictly; page addresses tolerantly, so that an address with a stray character is
// still covered by the rule that blocks its host.
std::optional<Parts> parse(const QString &text, QUrl::ParsingMode mode)
{
    const QString fixed = KesWebUrlMatcher::fixPrefix(text);
    if (fixed.isNull())
        return std::nullopt;
    const QUrl url(fixed, mode);
    if (!url.isValid())
        return std::nullopt;
    const QString path = url.path();
    return Parts{url.host(), path.isNull() ? QStringLiteral("") : path};
}

bool isNumericHost(const QString &host)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d+(\\.\\d+)*$"));
    return pattern.match(host).hasMatch();
}

} // namespace

KesWebUrlMatcher::KesWebUrlMatcher(const QString &ruleText) : m_originalString(ruleText)
{
    if (const std::optional<Parts> parts = parse(ruleText, QUrl::StrictMode)) {
        m_host = parts->host;
        m_path = parts->path;
    }

    if (m_host.isEmpty())
        m_type = Type::Invalid;
    else if (!m_path.isEmpty())
        m_type = Type::Path;
    else if (!m_host.contains(QLatin1Char('.')) || isNumericHost(m_host))
        m_type = Type::Host;
    else if (m_host.startsWith(QLatin1Char('.')) || m_host.endsWith(QLatin1Char('.')) ||
             m_host.startsWith(QLatin1Char('*')) || m_host.endsWith(QLatin1Char('*')))
        m_type = Type::Invalid;
    else
        m_type = Type::Domain;

    if (m_type != Type::Invalid) {
        QUrl url;
        url.setScheme(QStringLiteral("https"));
        // Only the host is lower-cased: paths compare exactly, so a path stored in lower case would no
        // longer match the pages the user named.
        url.setHost(m_host.toLower());
        url.setPath(m_path);
        QString text = url.toString(QUrl::FullyEncoded);
        if (text.startsWith(kHttps))
            text.remove(0, kHttps.size());
        m_canonicalString = text;
    }
}

QString KesWebUrlMatcher::fixPrefix(const QString &text)
{
    if (text.startsWith(kHttp) || text.startsWith(kHttps))
        return text;
    if (text.contains(QStringLiteral("://")))
        return QString();
    return kHttps + text;
}

bool KesWebUrlMatcher::matches(const QString &address) const
{
    if (m_type == Type::Invalid)
        return false;
    const std::optional<Parts> parts = parse(address, QUrl::TolerantMode);
    if (!parts)
        return false;
    const bool sameHost = parts->host.compare(m_host, Qt::CaseInsensitive) == 0;
    switch (m_type) {
    case Type::Domain:
        return sameHost ||
               (parts->host.size() > m_host.size() && parts->host.endsWith(m_host, Qt::CaseInsensitive) &&
                parts->host.at(parts->host.size() - m_host.size() - 1) == QLatin1Char('.'));
    case Type::Host:
        return sameHost;
    case Type::Path:
        return sameHost && parts->path.startsWith(m_path);
    case Type::Invalid:
        break;
    }
    return false;
}

QString KesWebUrlMatcher::typeName() const
{
    switch (m_type) {
    case Type::Host:
        return QStringLiteral("host");
    case Type::Domain:
        return QStringLiteral("domain");
    case Type::Path:
        return QStringLiteral("path");
    case Type::Invalid:
        break;
    }
    return QStringLiteral("invalid");
}

QString KesWebUrlMatcher::description() const
{
    return platform::format(QStringLiteral("<KesWebUrlMatcher host=%@ path=%@ type=%@>"), m_host, m_path,
                            typeName());
}
