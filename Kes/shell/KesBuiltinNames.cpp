#include "Kes/shell/KesBuiltinNames.h"

#include "Kes/actions/provider/KesActionProviderIdentifiers.h"
#include "Kes/extensions/KesBuiltinsRegistry.h"

QStringList KesBuiltinNames::defaultProviderOrder() const
{
    return KesBuiltinsRegistry::defaultProviderOrder();
}

QString KesBuiltinNames::builtInIdentifierForName(const QString &name) const
{
    return KesActionProviderIdentifiers::builtInIdentifierForName(name);
}

QString KesBuiltinNames::builtInNameForIdentifier(const QString &identifier) const
{
    return KesActionProviderIdentifiers::builtInNameForIdentifier(identifier);
}
