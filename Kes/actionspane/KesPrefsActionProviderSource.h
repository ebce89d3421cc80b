#pragma once

// Where the outline's rows look their action providers up: the settings services answer it, tests a
// table of providers.

#include <QString>

#include <memory>

class KesActionProvider;

class KesPrefsActionProviderSource {
public:
    virtual ~KesPrefsActionProviderSource() = default;

    /// Null for an unknown identifier.
    virtual std::shared_ptr<const KesActionProvider>
    prefsActionProviderWithIdentifier(const QString &identifier) const = 0;
};
