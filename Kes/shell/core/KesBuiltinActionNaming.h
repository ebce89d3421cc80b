#pragma once

// The names of the built-in actions that the migration from older versions maps to: their default order
// (from the built-in actions registry) and their current provider identifiers. The layout subsystem
// supplies it at start-up (KesMigrationSupport::setBuiltinActionNaming).

#include <QString>
#include <QStringList>

class KesBuiltinActionNaming {
public:
    virtual ~KesBuiltinActionNaming();

    /// The built-in actions' names in their default order.
    virtual QStringList defaultProviderOrder() const = 0;
    /// The current identifier of the built-in action with the name.
    virtual QString builtInIdentifierForName(const QString &name) const = 0;
    /// The name of the built-in action with the identifier; null when it is no built-in identifier.
    virtual QString builtInNameForIdentifier(const QString &identifier) const = 0;
};
