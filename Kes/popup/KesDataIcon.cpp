/*
 * Brings both prefixes to one form, a full data URL, and has it decoded through the base class's
 * provider.
 */
#include "Kes/popup/KesDataIcon.h"

#include "Kes/popup/KesIconDecoding.h"

QStringList KesDataIcon::prefixes() const
{
    return {QStringLiteral("svg"), QStringLiteral("data")};
}

QImage KesDataIcon::imageWithDataUrl(const QString &url)
{
    return KesIconDecoding::imageWithDataUrl(url);
}

void KesDataIcon::updateWithPrefixPayload(const QString &prefix, const QString &payload)
{
    // "svg:<svg/>" becomes "data:image/svg+xml,<svg/>", while a "data" payload only gets its
    // scheme word back.
    const QString rest =
        prefix == QLatin1String("svg") ? QStringLiteral("image/svg+xml,") + payload : payload;
    const QString url = QStringLiteral("data:") + rest;
    if (!setBaseImageFromProvider([url] { return imageWithDataUrl(url); }))
        failWithErrorCode(KesIconErrorDecode);
}
