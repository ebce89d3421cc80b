#include "Kes/capture/KesUrlExtractor.h"

#include "Kes/runtime/KesJSHelper.h"
#include "XVKit/XVConfig.h"
#include "XVKit/XVExtensions.h"
#include "XVKit/XVLog.h"

#include <QDir>
#include <QRegularExpression>
#include <QVariantList>
#include <QVariantMap>

#include <mutex>
#include <optional>

namespace {

// The module takes extra schemes only before its first search and ignores them afterwards, and another
// caller in the shared script context may already have searched. So the function remembers the list it
// registered and, whenever it is handed another one (the first call included), resets the module's state
// (nothing in the program registers module plugins that this could drop) and registers the list again.
// One bad name must not stop link finding, so each registration is tried on its own.
const QString kLinkScript =
    QStringLiteral("define(['linkifyjs'], linkify => {\n"
                   "  let registered = null;\n"
                   "  return (text, schemes) => {\n"
                   "    const key = JSON.stringify(schemes);\n"
                   "    if (registered !== key) {\n"
                   "      registered = key;\n"
                   "      linkify.reset();\n"
                   "      for (const scheme of schemes) {\n"
                   "        try { linkify.registerCustomProtocol(scheme, true); } catch (e) {}\n"
                   "      }\n"
                   "    }\n"
                   "    return linkify.find(text, undefined, { defaultProtocol: 'https' });\n"
                   "  };\n"
                   "});");

std::mutex g_schemesMutex;
std::optional<QStringList> g_schemes; // read from the configuration on first use

QStringList schemesForSearch()
{
    const std::lock_guard lock(g_schemesMutex);
    if (!g_schemes)
        g_schemes = KesUrlExtractor::acceptedSchemes(
            XVConfigUtils::arrayWithConfigName(QStringLiteral("OtherURLSchemes")));
    return *g_schemes;
}

QUrl fileUrlForCandidate(const QString &candidate)
{
    if (candidate.startsWith(QStringLiteral("file://"), Qt::CaseInsensitive))
        return QUrl(candidate);
    QString path = candidate;
    if (path.startsWith(QLatin1Char('~')))
        path = QDir::homePath() + path.mid(1);
    return QUrl::fromLocalFile(QDir::cleanPath(path));
}

} // namespace

QStringList KesUrlExtractor::acceptedSchemes(const QVariantList &entries)
{
    // A URL scheme, and the stricter form the link module insists on (it throws otherwise).
    static const QRegularExpression schemeSyntax(QStringLiteral("^[a-z][a-z0-9+.-]*$"));
    static const QRegularExpression moduleSyntax(QStringLiteral("^[0-9a-z]+(-[0-9a-z]+)*$"));
    QStringList schemes;
    for (const QVariant &entry : entries) {
        const QString scheme = entry.typeId() == QMetaType::QString ? entry.toString() : QString();
        if (scheme.isEmpty() || !schemeSyntax.match(scheme).hasMatch() ||
            !moduleSyntax.match(scheme).hasMatch()) {
            XVLogError(QStringLiteral("Ignoring OtherURLSchemes entry that is not a plain scheme name: %@"),
                       entry.toString());
            continue;
        }
        if (!schemes.contains(scheme))
            schemes.append(scheme);
    }
    return schemes;
}

void KesUrlExtractor::prepare()
{
    schemesForSearch();
}

void KesUrlExtractor::resetForTesting()
{
    const std::lock_guard lock(g_schemesMutex);
    g_schemes.reset();
}

KesExtractedUrls KesUrlExtractor::urlsInString(const QString &text)
{
    const QStringList schemes = schemesForSearch();
    KesExtractedUrls result;
    if (text.isNull())
        return result;

    const QVariant answer = KesJSHelper::callCachedScriptFunction(kLinkScript, {text, QVariant(schemes)});
    if (answer.typeId() == QMetaType::QVariantList) {
        const QVariantList matches = answer.toList();
        for (const QVariant &item : matches) {
            if (item.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap match = item.toMap();
            const QVariant isLink = match.value(QStringLiteral("isLink"));
            const QVariant href = match.value(QStringLiteral("href"));
            const QVariant start = match.value(QStringLiteral("start"));
            const QVariant end = match.value(QStringLiteral("end"));
            const auto isNumber = [](const QVariant &v) {
                return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int ||
                       v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Bool;
            };
            if (!isNumber(isLink) || href.typeId() != QMetaType::QString || !isNumber(start) ||
                !isNumber(end))
                continue;
            if (!isLink.toBool())
                continue;
            const QUrl url(href.toString(), QUrl::StrictMode);
            if (!url.isValid() || url.isEmpty())
                continue;
            result[KesUrlType::Other]; // exists once any link was accepted
            const qsizetype location = start.toLongLong();
            const KesUrlMatch entry{url, location, qsizetype(end.toLongLong()) - location};
            if (XVExtensions::isWebURL(url))
                result[KesUrlType::Web].append(entry);
            else if (url.scheme() == QStringLiteral("mailto"))
                result[KesUrlType::Mail].append(entry);
            else
                result[KesUrlType::Other].append(entry);
        }
    }

    static const QRegularExpression pathPattern(
        QStringLiteral("(?i)(?<=^|\\s)(?:file\\://|/|~/)[^:]*[^\\s]"));
    for (auto it = pathPattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QUrl url = fileUrlForCandidate(match.captured(0));
        if (XVExtensions::isReachableFileOrDirectoryURL(url))
            result[KesUrlType::File].append({url, match.capturedStart(0), match.capturedLength(0)});
    }
    return result;
}
