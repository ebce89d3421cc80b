#pragma once

// Icons of a file in the loading extension's package ("file:images/icon.svg"): SVG text or a bitmap,
// read through the package (so the payload is a package path, never a path on disk) and decoded under
// the caps of any outside image.

#include "Kes/popup/KesIcon.h"

class KesLocalFileIcon : public KesIcon {
public:
    QStringList prefixes() const override;

protected:
    using KesIcon::updateWithPrefixPayload;
    void updateWithPrefixPayload(const QString &prefix, const QString &payload,
                                 const LoadingExtension &loadingExtension) override;
};
