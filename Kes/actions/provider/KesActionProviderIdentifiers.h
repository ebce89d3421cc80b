#pragma once

// The identifiers of action providers: a built-in action's is "app.kestrix.builtin." and its name. The
// built-in registry, the migration support and the layout build and read them.

#include <QString>

class KesActionProviderIdentifiers {
public:
    static inline const QString BuiltInPrefix = QStringLiteral("app.kestrix.builtin.");

    static QString builtInIdentifierForName(const QString &name);
    /// What follows the prefix (empty for the bare prefix); null for an identifier without it (the case
    /// counts).
    static QString builtInNameForIdentifier(const QString &identifier);
    static bool isBuiltInIdentifier(const QString &identifier);
};
