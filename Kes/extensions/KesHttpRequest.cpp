/*
 * Derives connection persistence, the wait for "100 Continue" and the absolute URL from the stored
 * parts of a request. Header questions go through headerValue(), which joins repeated fields, so a
 * token counts whichever field carried it. For a path target, url() joins authority and target as
 * text and has QUrl parse the result strictly, once the authority is known to hold nothing that
 * could move the host's boundary.
 */
#include "Kes/extensions/KesHttpRequest.h"

namespace {

bool listsToken(const QByteArray &value, QByteArrayView token)
{
    // Items are compared whole: "Keep-Alive, close" lists "close", but "closed" does not.
    for (const QByteArray &item : value.split(',')) {
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Characters a Host header may hold: a registered name or an IPv4 address with an optional port, or a
// bracketed IPv6 literal. Anything that would change how the URL parses ("@", "/", "?", "#", "\") is out.
bool isAuthorityText(const QByteArray &authority)
{
    if (authority.isEmpty())
        return false;
    for (const char c : authority) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '.' || c == '-' || c == '_' || c == '~' || c == ':' || c == '[' ||
                             c == ']' || c == '%';
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace

QByteArray KesHttpRequest::headerValue(QByteArrayView name) const
{
    QByteArray result;
    bool found = false;
    for (const auto &[fieldName, value] : fields) {
        if (fieldName.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (found)
            result += ", ";
        result += value;
        found = true;
    }
    // A field that is present but empty must not look missing: url() takes its fallback only for a
    // null "Host".
    if (found && result.isNull())
        result = QByteArray("");
    return result;
}

QVariantMap KesHttpRequest::headerDictionary() const
{
    QVariantMap result;
    for (const auto &[name, value] : fields) {
        const QString key = QString::fromLatin1(name);
        // The map's keys are case-sensitive, so repeats merge because the parser stored the names
        // in canonical form.
        const auto it = result.find(key);
        if (it == result.end())
            result.insert(key, QString::fromLatin1(value));
        else
            *it = it->toString() + QStringLiteral(", ") + QString::fromLatin1(value);
    }
    return result;
}

bool KesHttpRequest::wantsClose() const
{
    const QByteArray connection = headerValue("Connection");
    if (listsToken(connection, "close"))
        return true;
    return minorVersion == 0 && !listsToken(connection, "keep-alive");
}

bool KesHttpRequest::needsKeepAliveAnswer() const
{
    return minorVersion == 0 && !wantsClose();
}

bool KesHttpRequest::expectsContinue() const
{
    return minorVersion >= 1 && headerValue("Expect").compare("100-continue", Qt::CaseInsensitive) == 0;
}

QUrl KesHttpRequest::url(const QByteArray &fallbackAuthority) const
{
    QUrl url;
    if (target.startsWith('/')) {
        QByteArray authority = headerValue("Host");
        // An empty "Host" gets no fallback and fails the next check, as does a missing one in
        // HTTP/1.1.
        if (authority.isNull() && minorVersion == 0)
            authority = fallbackAuthority;
        if (!isAuthorityText(authority))
            return {};
        url = QUrl::fromEncoded(QByteArrayLiteral("http://") + authority + target, QUrl::StrictMode);
    } else if (target.size() > 7 && target.first(7).compare("http://", Qt::CaseInsensitive) == 0) {
        // The absolute form names the host itself; the "Host" header is then ignored.
        url = QUrl::fromEncoded(target, QUrl::StrictMode);
    } else {
        return {};
    }
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return {};
    return url;
}

// Only ASCII letters change. The parser depends on this spelling when it compares stored names
// with plain ==.
QByteArray KesHttpRequest::canonicalHeaderName(QByteArrayView name)
{
    QByteArray result(name.data(), name.size());
    bool wordStart = true;
    for (char &c : result) {
        if (wordStart && c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (!wordStart && c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        wordStart = c == '-';
    }
    return result;
}
