/*
 * Sorts layout rows into those to discard and those to demote, reading the rows it is given and
 * changing none of them. Rows are grouped by provider, then by option digest, then by the look the
 * user gave them; the earliest row of an innermost group wins and its twins become losers. When a
 * provider ends up with several winners, one is picked as canonical and the others go into the
 * demotion set. The two sets hold identifiers rather than rows.
 */
#include "Kes/layout/KesLayoutDedupPlan.h"

#include <QHash>
#include <QStringList>

namespace {

using Item = std::shared_ptr<KesdLayoutItem>;

// Groups in first-seen order, rows in input order inside a group.
struct OrderedGroups {
    // QHash iterates in no fixed order, so this list carries the order; a key is appended only
    // when it first enters the hash.
    QList<QString> keys;
    QHash<QString, QList<Item>> rows;

    void add(const QString &key, const Item &item)
    {
        auto found = rows.find(key);
        if (found == rows.end()) {
            keys.append(key);
            rows.insert(key, {item});
        } else {
            found->append(item);
        }
    }
};

QString orEmpty(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

/// What the user set on the row; empty for a row that only repeats its provider.
QString customisationOf(const Item &item)
{
    const Item parent = item->parent();
    // Each value has a fixed position, so a name "x" and an icon "x" give different keys. Mode 0
    // counts as not set.
    const QStringList parts{orEmpty(item->name()), orEmpty(item->icon()), orEmpty(item->color()),
                            item->presentationMode() == 0 ? QString()
                                                          : QString::number(item->presentationMode()),
                            parent ? orEmpty(parent->identifier()) : QString()};
    // One set part is enough to join all five. With nothing set the result is the empty string
    // rather than four bare separators, because the plan tests the key with isEmpty.
    for (const QString &part : parts) {
        if (!part.isEmpty())
            return parts.join(QChar(0x1f));
    }
    return QStringLiteral("");
}

// A row without an identifier cannot be named in the plan, so it enters neither set.
void insertIdentifier(QSet<QString> &set, const Item &item)
{
    const QString identifier = item->identifier();
    if (!identifier.isEmpty())
        set.insert(identifier);
}

} // namespace

KesLayoutDedupPlan::KesLayoutDedupPlan(QSet<QString> losers, QSet<QString> demotions)
    : m_loserIdentifiers(std::move(losers)), m_demotionIdentifiers(std::move(demotions))
{}

std::shared_ptr<KesdLayoutItem> KesEarliestLayoutItem(const QList<std::shared_ptr<KesdLayoutItem>> &items)
{
    Item earliest;
    QString earliestIdentifier;
    for (const Item &item : items) {
        if (!item)
            continue;
        // QString's < compares UTF-16 code units; a null identifier reads as the empty one.
        const QString identifier = item->identifier();
        if (!earliest || identifier < earliestIdentifier) {
            earliest = item;
            earliestIdentifier = identifier;
        }
    }
    // Also null when the list holds nothing but null rows.
    return earliest;
}

KesLayoutDedupPlan KesMakeLayoutDedupPlan(const QList<std::shared_ptr<KesdLayoutItem>> &items)
{
    OrderedGroups providers;
    for (const Item &item : items) {
        if (!item)
            continue;
        const QString provider = item->providerIdentifier();
        // Rows that name no provider are not compared with one another.
        if (provider.isEmpty())
            continue;
        providers.add(provider, item);
    }

    QSet<QString> losers;
    QSet<QString> demotions;
    for (const QString &provider : providers.keys) {
        OrderedGroups digests;
        // Has to be complete for the provider before its groups are judged below, since an empty
        // digest loses only beside a row with values.
        bool anyDigest = false;
        for (const Item &item : providers.rows.value(provider)) {
            const QString digest = item->optionDigest();
            anyDigest = anyDigest || !digest.isEmpty();
            // Empty and missing digests form one group.
            digests.add(digest.isEmpty() ? QString() : digest, item);
        }
        QList<Item> winners;
        QList<Item> customisedWinners;
        for (const QString &digest : digests.keys) {
            // Twins the user set apart (a name, an icon, a folder) are not duplicates of each other.
            OrderedGroups looks;
            for (const Item &item : digests.rows.value(digest))
                looks.add(customisationOf(item), item);
            for (const QString &look : looks.keys) {
                const QList<Item> group = looks.rows.value(look);
                // Example for one provider: A has values, B has none and no look, C has none but a
                // name. B loses here, A and C win, C becomes canonical as the customised one, and
                // A is demoted.
                if (digest.isEmpty() && anyDigest && look.isEmpty()) {
                    // Beside rows with values, a row without any only repeats the provider.
                    for (const Item &item : group)
                        insertIdentifier(losers, item);
                    continue;
                }
                const Item winner = KesEarliestLayoutItem(group);
                winners.append(winner);
                if (!look.isEmpty())
                    customisedWinners.append(winner);
                for (const Item &item : group) {
                    if (item != winner)
                        insertIdentifier(losers, item);
                }
            }
        }
        // A provider keeps at least one winner: the group dropped above is dropped only when
        // another digest has values, and that digest yields a winner.
        if (winners.size() > 1) {
            const Item canonical =
                KesEarliestLayoutItem(customisedWinners.isEmpty() ? winners : customisedWinners);
            for (const Item &winner : winners) {
                if (winner != canonical)
                    insertIdentifier(demotions, winner);
            }
        }
    }
    return KesLayoutDedupPlan(std::move(losers), std::move(demotions));
}

QSet<QString> KesLayoutDedupLoserIdentifiers(const QList<std::shared_ptr<KesdLayoutItem>> &items)
{
    return KesMakeLayoutDedupPlan(items).loserIdentifiers();
}
