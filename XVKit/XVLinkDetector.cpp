#include "XVKit/XVLinkDetector.h"

#include <QChar>
#include <QStringView>

#include <array>
#include <string_view>

namespace {

constexpr qsizetype kMinimumSchemeLength = 2; // keeps "C:\dir" and "a://" out
constexpr qsizetype kMaximumPortDigits = 5;

// Generic top-level domains seen often enough in pasted text; two-letter country codes pass on their own.
constexpr std::array<std::u16string_view, 48> kGenericTopLevelDomains = {
    u"com",   u"net",   u"org",    u"edu",     u"gov",   u"mil",     u"int",    u"info",   u"biz",   u"name",
    u"pro",   u"aero",  u"coop",   u"museum",  u"mobi",  u"asia",    u"tel",    u"travel", u"jobs",  u"cat",
    u"app",   u"dev",   u"online", u"site",    u"tech",  u"store",   u"shop",   u"blog",   u"cloud", u"xyz",
    u"top",   u"club",  u"design", u"page",    u"wiki",  u"news",    u"email",  u"link",   u"live",  u"life",
    u"world", u"today", u"space",  u"website", u"group", u"company", u"agency", u"media",
};

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isLabelCharacter(QChar c)
{
    return c.isLetterOrNumber() || c.isMark();
}

// Characters that end a URL candidate: white space, controls and the delimiters that RFC 3986 keeps out
// of URLs because text uses them to enclose one.
bool endsCandidate(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x20 || u == 0x7F || c.isSpace())
        return true;
    switch (u) {
    case u'<':
    case u'>':
    case u'"':
    case u'`':
    case u'\u3000':
    case u'\u3001':
    case u'\u3002':
    case u'\uFF0C':
        return true;
    default:
        return false;
    }
}

bool isTrailingPunctuation(QChar c)
{
    switch (c.unicode()) {
    case u'.':
    case u',':
    case u';':
    case u':':
    case u'!':
    case u'?':
    case u'\'':
    case u'*':
        return true;
    default:
        return false;
    }
}

// A link may not start in the middle of a word or of another URL-looking token.
bool canStartAt(QStringView text, qsizetype i)
{
    if (i == 0)
        return true;
    const QChar before = text.at(i - 1);
    if (isLabelCharacter(before))
        return false;
    switch (before.unicode()) {
    case u'.':
    case u'-':
    case u'_':
    case u'@':
    case u'/':
    case u'\\':
    case u':':
    case u'%':
    case u'+':
    case u'~':
    case u'&':
    case u'=':
        return false;
    default:
        return true;
    }
}

qsizetype candidateEnd(QStringView text, qsizetype from)
{
    qsizetype end = from;
    while (end < text.size() && !endsCandidate(text.at(end)))
        ++end;
    return end;
}

// Leaves out trailing sentence punctuation and closing brackets that have no opening one in the link.
qsizetype trimTrailing(QStringView text, qsizetype start, qsizetype end)
{
    for (;;) {
        if (end <= start)
            return end;
        const QChar last = text.at(end - 1);
        if (isTrailingPunctuation(last)) {
            --end;
            continue;
        }
        QChar open;
        if (last == u')')
            open = u'(';
        else if (last == u']')
            open = u'[';
        else if (last == u'}')
            open = u'{';
        if (!open.isNull()) {
            const QStringView body = text.mid(start, end - start);
            if (body.count(open) < body.count(last)) {
                --end;
                continue;
            }
        }
        return end;
    }
}

bool isTopLevelDomain(QStringView label)
{
    if (label.size() < 2)
        return false;
    bool ascii = true;
    for (QChar c : label) {
        if (!c.isLetter() && !c.isMark())
            return false;
        if (c.unicode() > 0x7F)
            ascii = false;
    }
    if (!ascii || label.size() == 2)
        return true;
    for (std::u16string_view known : kGenericTopLevelDomains) {
        if (label.compare(QStringView(known.data(), qsizetype(known.size())), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Reads dot-separated labels from i; returns the end of the host when it has at least two labels and a
// known kind of top-level domain, else -1.
qsizetype scanHost(QStringView text, qsizetype i)
{
    qsizetype labels = 0;
    qsizetype lastLabelStart = i;
    qsizetype end = i;
    qsizetype pos = i;
    for (;;) {
        const qsizetype labelStart = pos;
        while (pos < text.size() && (isLabelCharacter(text.at(pos)) || text.at(pos) == u'-'))
            ++pos;
        if (pos == labelStart || text.at(labelStart) == u'-' || text.at(pos - 1) == u'-')
            break;
        ++labels;
        lastLabelStart = labelStart;
        end = pos;
        if (pos + 1 < text.size() && text.at(pos) == u'.' && isLabelCharacter(text.at(pos + 1)))
            ++pos;
        else
            break;
    }
    if (labels < 2 || !isTopLevelDomain(text.mid(lastLabelStart, end - lastLabelStart)))
        return -1;
    return end;
}

std::optional<XVLink> makeLink(QStringView text, qsizetype start, qsizetype end, const QString &prefix)
{
    if (end <= start)
        return std::nullopt;
    const QUrl url(prefix + text.mid(start, end - start).toString(), QUrl::TolerantMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return XVLink{start, end - start, url};
}

qsizetype scanEmailLocalPart(QStringView text, qsizetype i)
{
    qsizetype pos = i;
    while (pos < text.size()) {
        const QChar c = text.at(pos);
        if (isAsciiLetter(c) || isAsciiDigit(c) || c == u'.' || c == u'_' || c == u'%' || c == u'+' ||
            c == u'-')
            ++pos;
        else
            break;
    }
    return pos;
}

std::optional<XVLink> matchEmail(QStringView text, qsizetype i)
{
    const qsizetype at = scanEmailLocalPart(text, i);
    if (at == i || at >= text.size() || text.at(at) != u'@' || text.at(i) == u'.' || text.at(at - 1) == u'.')
        return std::nullopt;
    const qsizetype hostEnd = scanHost(text, at + 1);
    if (hostEnd < 0)
        return std::nullopt;
    return makeLink(text, i, hostEnd, QStringLiteral("mailto:"));
}

std::optional<XVLink> matchScheme(QStringView text, qsizetype i)
{
    if (!isAsciiLetter(text.at(i)))
        return std::nullopt;
    qsizetype pos = i + 1;
    while (pos < text.size()) {
        const QChar c = text.at(pos);
        if (isAsciiLetter(c) || isAsciiDigit(c) || c == u'+' || c == u'.' || c == u'-')
            ++pos;
        else
            break;
    }
    if (pos - i < kMinimumSchemeLength || pos >= text.size() || text.at(pos) != u':')
        return std::nullopt;
    const QStringView scheme = text.mid(i, pos - i);
    const qsizetype afterColon = pos + 1;

    if (scheme.compare(u"mailto", Qt::CaseInsensitive) == 0) {
        auto email = matchEmail(text, afterColon);
        if (!email)
            return std::nullopt;
        return makeLink(text, i, email->location + email->length, QString());
    }
    if (!text.mid(afterColon).startsWith(u"//"))
        return std::nullopt;
    const qsizetype bodyStart = afterColon + 2;
    const qsizetype end = trimTrailing(text, bodyStart, candidateEnd(text, bodyStart));
    if (end == bodyStart)
        return std::nullopt;
    return makeLink(text, i, end, QString());
}

std::optional<XVLink> matchBareDomain(QStringView text, qsizetype i)
{
    const qsizetype hostEnd = scanHost(text, i);
    if (hostEnd < 0)
        return std::nullopt;
    qsizetype pos = hostEnd;
    if (pos + 1 < text.size() && text.at(pos) == u':' && isAsciiDigit(text.at(pos + 1))) {
        qsizetype digits = pos + 1;
        while (digits < text.size() && isAsciiDigit(text.at(digits)))
            ++digits;
        if (digits - (pos + 1) > kMaximumPortDigits)
            return std::nullopt;
        pos = digits;
    }
    qsizetype end = pos;
    if (pos < text.size()) {
        const QChar next = text.at(pos);
        if (next == u'/' || next == u'?' || next == u'#') {
            end = trimTrailing(text, pos, candidateEnd(text, pos));
        } else if (!endsCandidate(next) && !isTrailingPunctuation(next) && next != u')' && next != u']' &&
                   next != u'}') {
            // Glued to something that is not part of a host ("a.com@x", "a.com_b"): not a link.
            return std::nullopt;
        }
    }
    return makeLink(text, i, end, QStringLiteral("http://"));
}

std::optional<XVLink> matchAt(QStringView text, qsizetype i)
{
    if (auto link = matchScheme(text, i))
        return link;
    if (auto link = matchEmail(text, i))
        return link;
    return matchBareDomain(text, i);
}

} // namespace

std::optional<XVLink> XVLinkDetector::firstLink(const QString &text, qsizetype from)
{
    const QStringView view(text);
    for (qsizetype i = qMax<qsizetype>(from, 0); i < view.size(); ++i) {
        if (!canStartAt(view, i) || !isLabelCharacter(view.at(i)))
            continue;
        if (auto link = matchAt(view, i))
            return link;
    }
    return std::nullopt;
}

QList<XVLink> XVLinkDetector::links(const QString &text)
{
    QList<XVLink> found;
    qsizetype from = 0;
    while (auto link = firstLink(text, from)) {
        found.append(*link);
        from = link->location + link->length;
    }
    return found;
}
