#pragma once

// Icons of the application's own SVG images ("bundle:search"): the files directly inside the resource folder
// "svg", looked up by name only, so a payload never becomes a path.

#include "Kes/popup/KesIcon.h"

class KesBundleIcon : public KesIcon {
public:
    QStringList prefixes() const override;
    /// The registered image of the name; null when there is none.
    static QImage applicationImageNamed(const QString &name);

protected:
    void updateWithPrefixPayload(const QString &prefix, const QString &payload) override;
};
