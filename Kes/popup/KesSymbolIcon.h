#pragma once

// Icons of symbol images ("symbol:star.fill"), baked on a 256-point square.

#include "Kes/popup/KesIcon.h"

class KesSymbolIcon : public KesIcon {
public:
    QStringList prefixes() const override;

protected:
    void updateWithPrefixPayload(const QString &prefix, const QString &payload) override;
};
