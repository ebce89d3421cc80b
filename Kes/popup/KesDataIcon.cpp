#include "Kes/popup/KesDataIcon.h"

#include "Kes/popup/KesIconHelper.h"
#include "XVKit/XVDataEncoding.h"

#include <QRegularExpression>
#include <QUrl>

QStringList KesDataIcon::prefixes() const
{
    return {QStringLiteral("svg"), QStringLiteral("data")};
}

QImage KesDataIcon::imageWithDataUrl(const QString &url)
{
    // Refuse oversized payloads before the regular expression and the decoder see them (base64 grows
    // data by a third).
    if (url.size() > KesIconHelper::kMaxPngBytes * 4 / 3 + 256)
        return {};
    static const QRegularExpression pattern(
        QStringLiteral("^data:(?<mediatype>[^;,]+)?(;(?<encoding>base64))?,(?<payload>.+)$"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = pattern.match(url);
    if (!m.hasMatch())
        return {};
    const QString mediaType = m.captured(QStringLiteral("mediatype"));
    if (mediaType != QLatin1String("image/svg+xml") && mediaType != QLatin1String("image/png"))
        return {};
    const QString payload = m.captured(QStringLiteral("payload"));
    QByteArray data;
    if (m.captured(QStringLiteral("encoding")) == QLatin1String("base64")) {
        const std::optional<QByteArray> decoded = XVDataEncoding::xv_dataWithBase64String(payload);
        if (!decoded)
            return {};
        data = *decoded;
    } else {
        data = QByteArray::fromPercentEncoding(payload.toUtf8());
    }
    return KesIconHelper::baseImageWithData(data, mediaType);
}

void KesDataIcon::updateWithPrefixPayload(const QString &prefix, const QString &payload)
{
    const QString rest =
        prefix == QLatin1String("svg") ? QStringLiteral("image/svg+xml,") + payload : payload;
    const QString url = QStringLiteral("data:") + rest;
    if (!setBaseImageFromProvider([url] { return imageWithDataUrl(url); }))
        failWithErrorCode(KesIconErrorDecode);
}
