#include "Kes/extensions/KesUpdateCheckParams.h"

#include "XVKit/HVAppInfo.h"
#include "XVKit/HVSupportUtils.h"

#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>

QList<std::pair<QString, QString>> KesUpdateCheckParams::queryItems()
{
    return {
        {QStringLiteral("appInstallId"), HVAppInfo::appInstallId()},
        {QStringLiteral("edition"), HVAppInfo::releaseEdition()},
        {QStringLiteral("channel"), HVAppInfo::releaseChannel()},
        // The kernel's version is what identifies this system's release line.
        {QStringLiteral("osVersion"), threePartVersion(QSysInfo::kernelVersion())},
        {QStringLiteral("versionString"), HVAppInfo::versionString()},
        {QStringLiteral("versionNumber"), QString::number(HVAppInfo::adjustedVersionNumber())},
        {QStringLiteral("languages"), HVSupportUtils::languagesString()},
    };
}

QString KesUpdateCheckParams::threePartVersion(const QString &version)
{
    static const QRegularExpression leading(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch match = leading.match(version);
    if (!match.hasMatch())
        return QString();
    QStringList parts;
    for (int i = 1; i <= 3; ++i)
        parts << (match.captured(i).isEmpty() ? QStringLiteral("0")
                                              : QString::number(match.captured(i).toULongLong()));
    return parts.join(QLatin1Char('.'));
}

QUrl KesUpdateCheckParams::urlByAppendingQueryItems(const QUrl &url,
                                                    const QList<std::pair<QString, QString>> &items)
{
    // Each name and value encoded in full, so that "&", "=" and "+" in a value stay part of it.
    QString query = url.query(QUrl::FullyEncoded);
    for (const auto &[name, value] : items) {
        if (!query.isEmpty())
            query += QLatin1Char('&');
        query += QString::fromLatin1(QUrl::toPercentEncoding(name));
        if (!value.isNull())
            query += QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    QUrl result = url;
    result.setQuery(query, QUrl::StrictMode);
    return result;
}
