#include "Kes/actions/provider/KesActionProviderIdentifiers.h"

QString KesActionProviderIdentifiers::builtInIdentifierForName(const QString &name)
{
    return BuiltInPrefix + name;
}

QString KesActionProviderIdentifiers::builtInNameForIdentifier(const QString &identifier)
{
    if (!identifier.startsWith(BuiltInPrefix))
        return QString();
    // Never null for a match, so that the bare prefix still reads as built in.
    return QString(QLatin1String("")) + identifier.mid(BuiltInPrefix.size());
}

bool KesActionProviderIdentifiers::isBuiltInIdentifier(const QString &identifier)
{
    return !builtInNameForIdentifier(identifier).isNull();
}
