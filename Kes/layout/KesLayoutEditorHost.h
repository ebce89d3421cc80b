#pragma once

// What applying layout edits needs of the actions coordinator besides its providers: the snapshot it
// answers after each edit, the name a row shows (for distinct generated names), whether presentation
// commands apply to a kind, which colour keys the palette knows, where new actions go, and stopping a
// sign-in of actions that were just trashed.

#include "Kes/layout/KesLayoutProviders.h"
#include "Kes/layout/KesLayoutSnapshot.h"
#include "Kes/shell/core/KesdLayoutItem.h"

#include <QString>
#include <QStringList>

#include <memory>

class KesLayoutEditorHost : public KesLayoutProviders {
public:
    ~KesLayoutEditorHost() override;

    /// The live tree as the settings list shows it, read from the store now.
    virtual std::shared_ptr<const KesLayoutSnapshot> layoutSnapshot() const = 0;
    /// The name the row shows (its own, its provider's, a fallback); "" for a kind that shows none.
    virtual QString displayNameForLayoutItem(const std::shared_ptr<KesdLayoutItem> &item, qint32 kind,
                                             const KesActionProviderPtr &provider,
                                             const QString &providerIdentifier) const = 0;
    /// Whether the commands that choose icon, text or both apply to rows of the kind.
    virtual bool presentationCommandsEnabledForKind(qint32 kind,
                                                    const KesActionProviderPtr &provider) const = 0;
    /// Whether the action colour palette has the key (keys are case-sensitive).
    virtual bool isValidColorKey(const QString &key) const = 0;
    /// The reachable separator that holds the new-action insertion point; null when none.
    virtual std::shared_ptr<KesdLayoutItem> insertionPointSeparator() const = 0;
    /// Where a new action goes: the parent's identifier (null: the root) and the child index.
    virtual void getNewActionInsertionParentIdentifier(QString *parentIdentifier,
                                                       quint64 *childIndex) const = 0;
    /// Stops a sign-in running for one of these actions.
    virtual void cancelAuthForLayoutItemIdentifiers(const QStringList &identifiers) const = 0;
};
