#pragma once

// A separator of the layout: its style (0 section break, 1 page break, KesSeparatorStyle). No name, no
// icon, no overrides, no colour, and the presentation commands do not apply.

#include "Kes/extensions/KesResolvedLayoutItem.h"

class KesResolvedSeparatorItem : public KesResolvedLayoutItem {
public:
    KesResolvedSeparatorItem(const QString &layoutItemIdentifier, qint32 separatorStyle,
                             qint32 presentationMode);

    qint32 separatorStyle() const { return m_separatorStyle; }

private:
    qint32 m_separatorStyle;
};
