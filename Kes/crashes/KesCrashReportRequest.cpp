#include "Kes/crashes/KesCrashReportRequest.h"

#include "Kes/crashes/KesSigningInfo.h"
#include "XVKit/HVAppInfo.h"
#include "XVKit/XVDefaults.h"

#include "Platform/bundle/Bundle.h"

#include <QHostAddress>

KesNetworkRequest KesCrashReportRequest::prepare(const QString &identifier, const QUrl &server,
                                                 const QString &sidecarFolder)
{
    KesNetworkRequest request;
    QUrl url = server;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/reportCrash"));
    request.url = url;
    request.method = QByteArrayLiteral("POST");
    request.idleTimeoutMs = kTimeoutMs;
    request.totalTimeoutMs = kTimeoutMs;
    request.maxResponseBytes = 64 * 1024;
    request.headers.append({QByteArrayLiteral("KesCrashes-Report-Id"), identifier.toLatin1()});
    request.headers.append({QByteArrayLiteral("KesCrashes-Report-Type"), QByteArrayLiteral("mxdiagnostic")});
    const QString bundleId =
        platform::Bundle::main()->objectForInfoDictionaryKey(QStringLiteral("CFBundleIdentifier")).toString();
    if (!bundleId.isEmpty())
        request.headers.append({QByteArrayLiteral("KesCrashes-Bundle-Id"), bundleId.toLatin1()});
    request.headers.append(
        {QByteArrayLiteral("KesCrashes-Install-Id"), HVAppInfo::appInstallId().toLatin1()});
    if (const auto signing = KesSigningInfo::headerText(KesSigningInfo::current()))
        request.headers.append({QByteArrayLiteral("KesCrashes-Signing"), *signing});
    if (const auto stored = KesSigningInfo::headerText(KesSigningInfo::storedSnapshots(sidecarFolder)))
        request.headers.append({QByteArrayLiteral("KesCrashes-Signing-Snapshots"), *stored});
    request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    return request;
}

bool KesCrashReportRequest::isAllowedServer(const QUrl &server)
{
    if (!server.isValid() || server.host().isEmpty() || !server.userInfo().isEmpty())
        return false;
    const QString scheme = server.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    // Plain http only where the report never leaves the machine.
    if (server.host() == QLatin1String("localhost"))
        return true;
    const QHostAddress address(server.host());
    return !address.isNull() && address.isLoopback();
}

QUrl KesCrashReportRequest::configuredServer()
{
    const QUrl server(XVDefaults::defaults().stringForKey(QStringLiteral("CrashReportServer")).trimmed(),
                      QUrl::StrictMode);
    return isAllowedServer(server) ? server : QUrl();
}
