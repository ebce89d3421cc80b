#include "Kes/shell/KesHealthRoute.h"

#include "XVKit/HVAppInfo.h"
#include "XVKit/HVSupportUtils.h"
#include "XVKit/XVCollectionUtils.h"
#include "XVKit/XVSystemQueries.h"

#include "Platform/bundle/Bundle.h"

#include <algorithm>
#include <utility>

namespace {

const QString kLocalOriginPrefix = QStringLiteral("http://localhost:");
constexpr qsizetype kMaxPortDigits = 5;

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

bool isLocalPageOrigin(const QString &origin)
{
    if (!origin.startsWith(kLocalOriginPrefix))
        return false;
    const QStringView port = QStringView(origin).sliced(kLocalOriginPrefix.size());
    if (port.isEmpty() || port.size() > kMaxPortDigits)
        return false;
    for (const QChar c : port) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

KesHealthRoute::KesHealthRoute(QDateTime appStartTime) : m_appStartTime(std::move(appStartTime)) {}

std::optional<QVariantMap> KesHealthRoute::handleHttpRequestUrl(const QUrl &, const QString &,
                                                                const QVariantMap &headers,
                                                                const QByteArray &)
{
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
    QVariantMap cors;
    QVariant originValue;
    for (auto it = requestHeaders.constBegin(); it != requestHeaders.constEnd(); ++it) {
        if (it.key().compare(QLatin1String("Origin"), Qt::CaseInsensitive) == 0)
            originValue = it.value();
    }
    if (originValue.typeId() != QMetaType::QString)
        return cors;
    const QString origin = originValue.toString();
    if (isLocalPageOrigin(origin) || origin == HVSupportUtils::makerWebHost()) {
        cors.insert(QStringLiteral("Access-Control-Allow-Origin"), origin);
        cors.insert(QStringLiteral("Access-Control-Allow-Private-Network"), QStringLiteral("true"));
    }
    return cors;
}
