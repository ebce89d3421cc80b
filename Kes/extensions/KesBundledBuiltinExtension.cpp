#include "Kes/extensions/KesBundledBuiltinExtension.h"

#include "Kes/actions/provider/KesActionProviderIdentifiers.h"
#include "Kes/extensions/KesBundledSnippetExtensionBacking.h"
#include "Kes/shell/core/KesMigrationSupport.h"

std::shared_ptr<KesBundledBuiltinExtension>
KesBundledBuiltinExtension::extensionWithSnippetResource(const QString &resourceName, KesErrorPtr *error)
{
    std::shared_ptr<KesBundledSnippetExtensionBacking> backing =
        KesBundledSnippetExtensionBacking::backingWithResource(resourceName, error);
    if (!backing)
        return nullptr;
    std::shared_ptr<KesBundledBuiltinExtension> extension(new KesBundledBuiltinExtension);
    if (!extension->initWithBacking(std::move(backing), error))
        return nullptr;
    return extension;
}

QString KesBundledBuiltinExtension::identifierForMigration() const
{
    // The built-in's name straight from its identifier: the older versions' name of a built-in must not
    // depend on whether the shell has installed its naming yet.
    const QString name = KesActionProviderIdentifiers::builtInNameForIdentifier(identifier());
    return KesMigrationSupport::legacyExtensionIdentifierForPopulatorName(
        name.isEmpty() ? KesMigrationSupport::populatorNameForExtensionIdentifier(identifier()) : name);
}
