#include "Kes/shell/KesHealthRoute.h"

#include "XVKit/HVAppInfo.h"
#include "XVKit/HVSupportUtils.h"
#include "XVKit/XVCollectionUtils.h"
#include "XVKit/XVSystemQueries.h"

#include "Platform/bundle/Bundle.h"

#include <algorithm>
#include <utility>

namespace {

const QString kRoutePath = QStringLiteral("/health");

QVariant orNull(const QString &value)
{
    return value.isEmpty() ? QVariant::fromValue(nullptr) : QVariant(value);
}

QVariant infoString(const QString &key)
{
    const QVariant value = platform::Bundle::main()->objectForInfoDictionaryKey(key);
    return value.typeId() == QMetaType::QString ? orNull(value.toString()) : QVariant::fromValue(nullptr);
}

// The build number's leading integer ("1234.5" gives 1234), else null rather than a made-up 0.
QVariant buildNumber()
{
    const QVariant number = XVBuildNumber();
    return number.isValid() ? number : QVariant::fromValue(nullptr);
}

} // namespace

KesHealthRoute::KesHealthRoute(QDateTime appStartTime) : m_appStartTime(std::move(appStartTime)) {}

std::optional<QVariantMap> KesHealthRoute::handleHttpRequestUrl(const QUrl &url, const QString &,
                                                                const QVariantMap &headers,
                                                                const QByteArray &)
{
    // The route is one path: anything below it is not this answer (and is answered "Not found").
    if (url.path(QUrl::FullyEncoded) != kRoutePath)
        return std::nullopt;
    return QVariantMap{
        {QStringLiteral("body"), XVBlocks::prettyJSONString(healthObject())},
        {QStringLiteral("status"), 200},
        {QStringLiteral("contentType"), QStringLiteral("application/json")},
        {QStringLiteral("headers"), corsHeadersForRequestHeaders(headers)},
    };
}

QVariantMap KesHealthRoute::healthObject() const
{
    // A clock set back after the start reads as no time at all, not as a negative uptime.
    const qint64 elapsedMs = std::max<qint64>(0, m_appStartTime.msecsTo(QDateTime::currentDateTimeUtc()));
    return QVariantMap{
        {QStringLiteral("application"), orNull(XVOwnBundleIdentifier())},
        {QStringLiteral("releaseChannel"), orNull(HVAppInfo::releaseChannel())},
        {QStringLiteral("releaseEdition"), orNull(HVAppInfo::releaseEdition())},
        {QStringLiteral("versionString"), infoString(QStringLiteral("CFBundleShortVersionString"))},
        {QStringLiteral("versionNumber"), buildNumber()},
        {QStringLiteral("osVersion"), orNull(HVSupportUtils::systemVersionDescription())},
        {QStringLiteral("hardwareModel"), orNull(HVSupportUtils::hardwareModel())},
        {QStringLiteral("uptimeSeconds"), elapsedMs / 1000},
    };
}

QVariantMap KesHealthRoute::corsHeadersForRequestHeaders(const QVariantMap &requestHeaders)
{
    // The answer depends on the origin: a cache must not give one origin's answer to another.
    QVariantMap cors{{QStringLiteral("Vary"), QStringLiteral("Origin")}};
    QVariant originValue;
    for (auto it = requestHeaders.constBegin(); it != requestHeaders.constEnd(); ++it) {
        if (it.key().compare(QLatin1String("Origin"), Qt::CaseInsensitive) == 0)
            originValue = it.value();
    }
    if (originValue.typeId() != QMetaType::QString)
        return cors;
    const QString origin = originValue.toString();
    // Only the maker's site: a page of any local development server is not one the program needs.
    if (origin == HVSupportUtils::makerWebHost()) {
        cors.insert(QStringLiteral("Access-Control-Allow-Origin"), origin);
        cors.insert(QStringLiteral("Access-Control-Allow-Private-Network"), QStringLiteral("true"));
    }
    return cors;
}
