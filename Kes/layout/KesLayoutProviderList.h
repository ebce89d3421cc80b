#pragma once

// A fixed list of providers: what the program hands the layout until the registries supply theirs (an
// empty list), and what tests hand it.

#include "Kes/layout/KesLayoutProviders.h"

#include <QList>

class KesLayoutProviderList : public KesLayoutProviders {
public:
    struct Entry {
        KesActionProviderPtr provider;
        bool installedExtension = false;
        QList<KesExtensionOptionPtr> options;
    };

    explicit KesLayoutProviderList(QList<Entry> entries = {});

    QList<KesActionProviderPtr> allProviders() const override;
    KesActionProviderPtr providerWithIdentifier(const QString &identifier) const override;
    bool isInstalledExtension(const KesActionProviderPtr &provider) const override;
    QList<KesExtensionOptionPtr>
    storedOptionsForProvider(const KesActionProviderPtr &provider) const override;

private:
    const Entry *entryFor(const KesActionProviderPtr &provider) const;

    QList<Entry> m_entries;
};
