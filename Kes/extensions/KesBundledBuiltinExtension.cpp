#include "Kes/extensions/KesBundledBuiltinExtension.h"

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
    return KesMigrationSupport::legacyExtensionIdentifierForPopulatorName(
        KesMigrationSupport::populatorNameForExtensionIdentifier(identifier()));
}
