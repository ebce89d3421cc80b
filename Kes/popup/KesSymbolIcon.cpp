#include "Kes/popup/KesSymbolIcon.h"

#include "Kes/popup/KesIconHelper.h"
#include "Kes/popup/KesSymbols.h"

QStringList KesSymbolIcon::prefixes() const
{
    return {QStringLiteral("symbol")};
}

void KesSymbolIcon::updateWithPrefixPayload(const QString &, const QString &payload)
{
    // Unknown names fail here rather than drawing the placeholder: the icon's own failure shows instead.
    const auto provider = [payload] {
        QImage image = KesSymbols::systemImageNamed(payload);
        if (image.isNull())
            image = KesSymbols::ownImageNamed(payload);
        if (image.isNull())
            image = KesSymbols::fallbackImageNamed(payload);
        return KesIconHelper::bounceImage(image);
    };
    if (!setBaseImageFromProvider(provider))
        failWithErrorCode(KesIconErrorNotFound);
}
