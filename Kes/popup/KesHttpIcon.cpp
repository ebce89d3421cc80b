/*
 * Turns a blob or https specifier into an image, from the icon cache when a usable copy is there
 * and from the network otherwise. A blob payload is first rewritten as an https payload, so both
 * kinds share one path, one URL check and one cache entry per file. Cached bytes and fetched bytes
 * end in the same handler, which decodes, caches, installs the image and only then notifies. Each
 * failure sets an error code instead, and that notifies as well.
 */
#include "Kes/popup/KesHttpIcon.h"

#include "Kes/popup/KesIconDecoding.h"
#include "Kes/runtime/KesRequester.h"
#include "Kes/runtime/KesXHR.h"
#include "Kes/shell/core/KesConstants.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVLog.h"
#include "XVKit/XVStringUtils.h"

#include <QRegularExpression>

namespace {

const QString kHttpsPrefix = QStringLiteral("https");
const QString kBlobPrefix = QStringLiteral("blob");

} // namespace

QStringList KesHttpIcon::prefixes() const
{
    if (XVDefaults::defaults().boolForKey(QStringLiteral("EnableHttpIcons")))
        return {kBlobPrefix, kHttpsPrefix};
    return {kBlobPrefix};
}

QUrl KesHttpIcon::urlForPayload(const QString &payload)
{
    const QUrl url(QStringLiteral("https:") + XVPercentEscape(payload, QString()), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != kHttpsPrefix || url.host().isEmpty())
        return {};
    return url;
}

QString KesHttpIcon::httpsPayloadForBlob(const QString &payload)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9a-z]+),([0-9a-z]+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(payload);
    if (!m.hasMatch())
        return {};
    // A non-empty setting overrides the built-in constant. Either value has to start with the two
    // slashes and a host, because urlForPayload puts nothing but "https:" in front of it.
    QString base = XVDefaults::defaults().stringForKey(QStringLiteral("BlobsBase"));
    if (base.isEmpty())
        base = KesConstants::stringNamed(QStringLiteral("BlobsBase"));
    // The order of the captures is swapped: "png,abc123" gives base, then "/abc123/file.png". The
    // several-argument arg() fills all places in one pass, so a percent sign in the base is not
    // taken for a place marker.
    return QStringLiteral("%1/%2/file.%3").arg(base, m.captured(2), m.captured(1));
}

void KesHttpIcon::updateWithPrefixPayload(const QString &prefix, const QString &payload)
{
    QString https = payload;
    if (prefix == kBlobPrefix) {
        https = httpsPayloadForBlob(payload);
        if (https.isNull()) {
            failWithErrorCode(KesIconErrorInvalidSpecifier);
            return;
        }
    }
    // From here on status() reports Loading until an image or an error code is set.
    setIsAsync(true);
    const QUrl url = urlForPayload(https);
    if (url.isEmpty()) {
        failWithErrorCode(KesIconErrorInvalidSpecifier);
        return;
    }
    // Looked up under "https" and the rewritten payload even for a blob, the same pair
    // handleAnswer stores under. An absent entry gives an empty map, whose values fail the type
    // test below.
    const QVariantMap cached = cachedObjectForPrefix(kHttpsPrefix, https).toMap();
    const QVariant mimeType = cached.value(QStringLiteral("mimeType"));
    const QVariant body = cached.value(QStringLiteral("body"));
    if (mimeType.typeId() == QMetaType::QString && body.typeId() == QMetaType::QString) {
        // Strict: a body that is not clean base64 is no cached file, and is fetched again.
        const QByteArray text = body.toString().toLatin1();
        const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        if (decoded) {
            handleAnswer(*decoded, mimeType.toString(), 200, url, https);
            return;
        }
    }
    // The request holds the icon weakly: if the last owner lets go before the answer arrives, the
    // answer is dropped.
    const std::weak_ptr<KesIcon> weak = weak_from_this();
    KesRequester::sharedInstance().get(
        url, KesRequester::Limits{kIdleTimeoutMs, kTotalTimeoutMs, KesIconDecoding::kMaxPngBytes},
        [weak, url, https](const std::optional<QByteArray> &data, const QVariant &, const QString &mimeType,
                           int status, const std::optional<QVariantMap> &) {
            if (const auto icon = std::static_pointer_cast<KesHttpIcon>(weak.lock()))
                icon->handleAnswer(data.value_or(QByteArray()), mimeType, status, url, https);
        });
}

void KesHttpIcon::handleAnswer(const QByteArray &data, const QString &mimeType, int status, const QUrl &url,
                               const QString &payload)
{
    if (status != 200) {
        XVLogError(QStringLiteral("Got status %@ when fetching icon '%@'"), QString::number(status),
                   KesXHR::redactedURLString(url));
        failWithErrorCode(status == 404 ? KesIconErrorNotFound : KesIconErrorDownload);
        return;
    }
    // Decoding comes before caching, so an answer that is no image never enters the cache.
    const QImage image = KesIconDecoding::imageWithData(data, mimeType);
    if (image.isNull()) {
        failWithErrorCode(KesIconErrorDecode);
        return;
    }
    cacheObject(QVariantMap{{QStringLiteral("url"), url.toString()},
                            {QStringLiteral("body"), QString::fromLatin1(data.toBase64())},
                            {QStringLiteral("mimeType"), mimeType}},
                kHttpsPrefix, payload);
    // The provider keeps the encoded bytes, not the pixels, so the bitmap can be dropped from the
    // bitmap cache and decoded again on demand.
    setBaseImage(image, [data, mimeType] { return KesIconDecoding::imageWithData(data, mimeType); });
    notifyUpdated();
}
