#pragma once

// Icons of one to three characters or one emoji ("text:Ab", "text:😀"), drawn on a 256-point square.

#include "Kes/popup/KesIcon.h"

class KesTextIcon : public KesIcon {
public:
    QStringList prefixes() const override;
    static QImage imageWithText(const QString &text, qsizetype count, bool monospaced, bool emoji);

protected:
    void updateWithPrefixPayload(const QString &prefix, const QString &payload) override;
};
