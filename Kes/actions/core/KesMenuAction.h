#pragma once

// A button that performs something: its performer runs when the user presses it. It may carry children
// too (fixed or lazy), which the display can open as a further row. The flags (what the action requires
// and wants around it) come with the extension's action definition, seen through the providers' flags
// interface.

#include "Kes/actions/core/KesActionPerformer.h"
#include "Kes/actions/core/KesMenuNode.h"

class KesActionProviderFlags;

class KesMenuAction : public KesMenuNode {
public:
    using FlagsPtr = std::shared_ptr<const KesActionProviderFlags>;

    /// The block wrapped in a new base performer; no performer at all for an empty block.
    KesMenuAction(const QString &title, std::shared_ptr<const KesIcon> icon, FlagsPtr flags,
                  KesActionPerformer::Block performBlock);
    KesMenuAction(const QString &title, std::shared_ptr<const KesIcon> icon, FlagsPtr flags,
                  KesActionPerformerPtr performer);
    KesMenuAction(const QString &title, std::shared_ptr<const KesIcon> icon, const KesMenuNodeList &children,
                  FlagsPtr flags, KesActionPerformerPtr performer);
    KesMenuAction(const QString &title, std::shared_ptr<const KesIcon> icon,
                  LazyChildrenBlock lazyChildrenBlock, FlagsPtr flags, KesActionPerformerPtr performer);

    /// May be null.
    const FlagsPtr &flags() const { return m_flags; }
    /// May be null.
    const KesActionPerformerPtr &performer() const { return m_performer; }
    /// The performer's answer; false without one.
    bool isPerformable() const;
    /// Asks the performer to perform when it is performable; nothing otherwise.
    void perform() const;
    /// Why the action cannot run as it is, for the popup to show it dimmed with this as its tip (its press
    /// still reaches the performer, which asks for what is missing); null for an ordinary action. Set it
    /// before the node is handed over.
    const QString &attentionTip() const { return m_attentionTip; }
    void setAttentionTip(const QString &tip) { m_attentionTip = tip; }

    QString kindName() const override;

private:
    FlagsPtr m_flags;
    KesActionPerformerPtr m_performer;
    QString m_attentionTip;
};
