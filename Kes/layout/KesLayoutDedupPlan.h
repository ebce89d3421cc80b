#pragma once

// Which reachable canonical actions are duplicates. Two machines sharing the synced store can each make
// the canonical action of one provider, or the same action twice: rows of one provider with the same
// option values and the same look and place (the user's name, icon, colour, presentation and folder)
// lose to the oldest (lowest identifier) of them. Rows that differ in values or in what the user set
// all stay, so that no customisation is lost: one stays canonical (the oldest customised one, else the
// oldest) and the others are demoted to ordinary instances. Losers are hidden at once and trashed by
// the repair, which also clears the demoted rows' canonical flag.

#include "Kes/shell/core/KesdLayoutItem.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>

class KesLayoutDedupPlan {
public:
    KesLayoutDedupPlan(QSet<QString> losers, QSet<QString> demotions);

    /// Rows to trash.
    const QSet<QString> &loserIdentifiers() const { return m_loserIdentifiers; }
    /// Rows whose canonical flag is to be cleared.
    const QSet<QString> &demotionIdentifiers() const { return m_demotionIdentifiers; }

private:
    QSet<QString> m_loserIdentifiers;
    QSet<QString> m_demotionIdentifiers;
};

/// The plan for the store's reachable canonical actions.
KesLayoutDedupPlan KesMakeLayoutDedupPlan(const QList<std::shared_ptr<KesdLayoutItem>> &items);
/// The row with the lowest identifier by plain code-unit comparison (a missing one counts as empty); the
/// earlier row on a tie; null for an empty list.
std::shared_ptr<KesdLayoutItem> KesEarliestLayoutItem(const QList<std::shared_ptr<KesdLayoutItem>> &items);
/// The plan's losers.
QSet<QString> KesLayoutDedupLoserIdentifiers(const QList<std::shared_ptr<KesdLayoutItem>> &items);
