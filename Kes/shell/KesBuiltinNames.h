#pragma once

// The built-in actions' names and identifiers for the conversion of older versions' settings, from the
// built-ins registry's order and the provider identifiers.

#include "Kes/shell/core/KesBuiltinActionNaming.h"

class KesBuiltinNames final : public KesBuiltinActionNaming {
public:
    QStringList defaultProviderOrder() const override;
    QString builtInIdentifierForName(const QString &name) const override;
    QString builtInNameForIdentifier(const QString &identifier) const override;
};
