#pragma once

// What the runtime needs of an option whose value scripts may see: its identifier, whether it is secret
// (type 5, "secret") and its effective default. The extension option class adopts it.

#include <QString>
#include <QVariant>

#include <memory>

class KesRuntimeOption {
public:
    virtual ~KesRuntimeOption();

    virtual QString identifier() const = 0;
    /// Secret options are left out of public snapshots.
    virtual bool isSecret() const = 0;
    /// The declared default, else the type's own default (KesDefaultValueForOption).
    virtual QVariant effectiveDefaultValue() const = 0;
};

using KesRuntimeOptionPtr = std::shared_ptr<const KesRuntimeOption>;
