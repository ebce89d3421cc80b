#pragma once

// Icons from SVG text ("svg:<svg ...>") or a data URL without its scheme word ("data:image/png;base64,...").

#include "Kes/popup/KesIcon.h"

class KesDataIcon : public KesIcon {
public:
    QStringList prefixes() const override;
    /// The image of a data URL of media type image/svg+xml or image/png; null otherwise.
    static QImage imageWithDataUrl(const QString &url);

protected:
    void updateWithPrefixPayload(const QString &prefix, const QString &payload) override;
};
