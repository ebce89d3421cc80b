/*
 * Answers HTTP requests for an icon with PNG bytes or a plain-text error. handleHttpRequestUrl
 * checks the method and the query, lets fetchIconForString wait until the icon has left its
 * loading state, then renders it and, if the settings allow, runs the optimiser. The wait blocks
 * the calling thread, so the handler is registered for background use. An icon that fails carries
 * an error code, which is turned into both the body text and the HTTP status.
 */
#include "Kes/popup/KesIconServer.h"

#include "Kes/extensions/KesHttpServer.h"
#include "Kes/extensions/KesTransform.h"
#include "Kes/popup/KesIconHelper.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVExtensions.h"
#include "XVKit/XVLog.h"
#include "XVKit/XVStringTransform.h"
#include "XVKit/XVSystemQueries.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>

namespace {

// Atomic because a test may set it while request threads are reading it; 0 means no override.
std::atomic<int> &waitOverride()
{
    static std::atomic<int> milliseconds{0};
    return milliseconds;
}

} // namespace

int KesIconServer::waitMilliseconds()
{
    const int overridden = waitOverride().load();
    return overridden > 0 ? overridden : kWaitMilliseconds;
}

void KesIconServer::setWaitMillisecondsForTesting(int milliseconds)
{
    waitOverride() = milliseconds;
}

void KesIconServer::registerWithServer(KesHttpServer &server)
{
    server.registerHandler(QStringLiteral("icon"), true, std::make_shared<KesIconServer>());
}

int KesIconServer::httpStatusForIconErrorCode(qint64 code)
{
    // Codes without a case of their own, such as an invalid specifier, are blamed on the request
    // and give 400.
    switch (code) {
    case KesIconErrorNotFound:
        return 404;
    case KesIconErrorDownload:
        return 502;
    case KesIconErrorDecode:
    case KesIconErrorRender:
        return 500;
    case KesIconErrorTimedOut:
        return 504;
    default:
        return 400;
    }
}

KesIcon::Ptr KesIconServer::fetchIconForString(const QString &specifier, const QVariantMap &modifiers)
{
    const KesIcon::Ptr icon = KesIcon::icon(specifier, modifiers, true);
    const int limit = waitMilliseconds();
    QElapsedTimer waited;
    waited.start();
    // Polls because the status is changed elsewhere, by whatever loads the icon. An icon that is
    // ready at once skips the loop and never sleeps.
    while (icon->status() == KesIconStatus::Loading) {
        if (waited.elapsed() >= limit) {
            // The time-out is stored on the icon itself, so the caller handles it like any other
            // failure and answers 504.
            icon->failWithErrorCode(KesIconErrorTimedOut);
            break;
        }
        QThread::msleep(kPollMilliseconds);
    }
    return icon;
}

std::optional<QVariantMap> KesIconServer::handleHttpRequestUrl(const QUrl &url, const QString &method,
                                                               const QVariantMap &, const QByteArray &)
{
    // Starts out as a complete 400 answer; each early return replaces only what differs, so a
    // missing specifier changes the body alone.
    QVariantMap response{{QStringLiteral("body"), QStringLiteral("bad request")},
                         {QStringLiteral("contentType"), QStringLiteral("text/plain")},
                         {QStringLiteral("status"), 400}};
    if (method != QLatin1String("GET")) {
        response[QStringLiteral("body")] = QStringLiteral("Method not allowed");
        response[QStringLiteral("status")] = 405;
        return response;
    }
    const QVariantMap query =
        KesTransform::dictionaryWithStandardizedKeys(XVExtensions::queryDictionary(url));
    const QString specifier = query.value(QStringLiteral("specifier")).toString();
    if (specifier.isEmpty()) {
        response[QStringLiteral("body")] = QStringLiteral("no specifier");
        return response;
    }
    const std::optional<QColor> color =
        XVExtensions::colorWithHexString(query.value(QStringLiteral("color")).toString());
    const QVariant fast = query.value(QStringLiteral("fast"));
    // An absent "fast" means false; a present one is judged by its text.
    const bool isFast = fast.isValid() && XVStringTransform::queryBoolValue(fast.toString());
    // Text that is no whole number, such as "abc" or "64.5", becomes 0, which pngDataForIcon
    // replaces with its default height.
    const double height = query.value(QStringLiteral("height")).toString().toInt();

    // The whole query goes along as the modifier source, so modifiers are read from the same
    // parameters as the specifier.
    const KesIcon::Ptr icon = fetchIconForString(specifier, query);
    if (icon->status() != KesIconStatus::Ready) {
        response[QStringLiteral("body")] = KesIconErrorMessage(icon->errorCode());
        response[QStringLiteral("status")] = httpStatusForIconErrorCode(icon->errorCode());
        return response;
    }
    QSize size;
    // A missing or unreadable colour gives black. The status was checked above, so empty bytes
    // here mean that drawing or encoding failed.
    const QByteArray png =
        KesIconHelper::pngDataForIcon(*icon, height, color.value_or(QColor(Qt::black)), &size);
    if (png.isEmpty()) {
        response[QStringLiteral("body")] = QStringLiteral("error extracting image data");
        response[QStringLiteral("status")] = 500;
        return response;
    }
    // A copy, because png must keep its original length for the status header below.
    QByteArray body = png;
    QString imageStatus = QStringLiteral("raw");
    // Optimising is optional: when it fails or skips the image, the raw PNG is still sent with
    // status 200.
    if (!isFast && XVDefaults::defaults().boolForKey(QStringLiteral("IconServerOptimize"))) {
        QString error;
        if (const std::optional<QByteArray> optimized =
                KesIconHelper::optimizePng(png, icon->mask(), &error)) {
            body = *optimized;
            imageStatus = QStringLiteral("optimized,original-length=%1").arg(png.size());
        } else if (!error.isEmpty()) {
            // A skipped image (already small, or too few colours to keep the quality) is no error.
            XVLogError(QStringLiteral("Optimizer error: %@"), error);
        }
    }
    // From here the body is a byte array; the error answers above carry a string.
    response[QStringLiteral("body")] = body;
    response[QStringLiteral("contentType")] = QStringLiteral("image/png");
    response[QStringLiteral("status")] = 200;
    response[QStringLiteral("headers")] = QVariantMap{
        {QStringLiteral("Cache-Control"), QStringLiteral("public,max-age=1")},
        {QStringLiteral("X-Icon-Image-Status"), imageStatus},
        {QStringLiteral("X-Icon-Image-Size"), QStringLiteral("%1x%2").arg(size.width()).arg(size.height())},
        {QStringLiteral("X-Icon-Color-Mode"),
         icon->mask() ? QStringLiteral("mask") : QStringLiteral("intrinsic")},
        {QStringLiteral("X-Icon-Generator"), QStringLiteral("Kestrix/%1").arg(XVBuildNumber().toString())},
    };
    return response;
}
