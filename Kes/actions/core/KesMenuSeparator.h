#pragma once

// A break between runs of nodes: style 0 a section break, 1 a page break (KesSeparatorStyle). No title,
// no icon, no children.

#include "Kes/actions/core/KesMenuNode.h"

class KesMenuSeparator : public KesMenuNode {
public:
    static constexpr qint32 kSectionBreak = 0;
    static constexpr qint32 kPageBreak = 1;

    explicit KesMenuSeparator(qint32 separatorStyle = kSectionBreak);

    static std::shared_ptr<KesMenuSeparator> separator();
    static std::shared_ptr<KesMenuSeparator> separatorWithStyle(qint32 separatorStyle);

    qint32 separatorStyle() const { return m_separatorStyle; }
    QString kindName() const override;

private:
    qint32 m_separatorStyle;
};
