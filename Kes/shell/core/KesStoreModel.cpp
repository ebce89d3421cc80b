#include "Kes/shell/core/KesStoreModel.h"

#include "Kes/shell/core/KesdBlob.h"
#include "Kes/shell/core/KesdLayoutItem.h"
#include "Kes/shell/core/KesdOptionValue.h"
#include "Kes/shell/core/KesdPackage.h"
#include "Kes/shell/core/KesdPackageFile.h"

using platform::AttributeType;
using platform::DeleteRule;
using platform::EntityDescription;

namespace {

platform::AttributeDescription attribute(const char *name, AttributeType type, QVariant defaultValue = {},
                                         bool indexed = false)
{
    return {QString::fromLatin1(name), type, std::move(defaultValue), indexed};
}

platform::RelationshipDescription relationship(const char *name, const char *destination, const char *inverse,
                                               bool toMany, DeleteRule rule)
{
    return {QString::fromLatin1(name), QString::fromLatin1(destination), QString::fromLatin1(inverse), toMany,
            rule};
}

std::shared_ptr<const platform::StoreModel> buildModel()
{
    constexpr bool kIndexed = true;
    constexpr bool kToMany = true;
    QList<EntityDescription> entities;

    // A blob outlives the deletion of one of its files: another package may share it. The package store
    // removes blobs that no file uses any more.
    entities.append(EntityDescription::of<KesdBlob>(
        QStringLiteral("Blob"),
        {attribute("data", AttributeType::Binary), attribute("digest", AttributeType::String, {}, kIndexed),
         attribute("size", AttributeType::Integer64, qint64(0))},
        {relationship("packageFiles", "PackageFile", "blob", kToMany, DeleteRule::Nullify)}));

    entities.append(EntityDescription::of<KesdPackageFile>(
        QStringLiteral("PackageFile"),
        {attribute("path", AttributeType::String), attribute("executable", AttributeType::Boolean, false)},
        {relationship("blob", "Blob", "packageFiles", !kToMany, DeleteRule::Nullify),
         relationship("package", "Package", "packageFiles", !kToMany, DeleteRule::Nullify)}));

    // A package's files go with it.
    entities.append(EntityDescription::of<KesdPackage>(
        QStringLiteral("Package"),
        {attribute("identifier", AttributeType::String, {}, kIndexed),
         attribute("packageName", AttributeType::String), attribute("fileName", AttributeType::String),
         attribute("digest", AttributeType::String, {}, kIndexed),
         attribute("installMethod", AttributeType::Integer32, 0),
         attribute("sigData", AttributeType::Dictionary), attribute("sigId", AttributeType::Integer32, 0),
         attribute("recordIdentifier", AttributeType::String, {}, kIndexed)},
        {relationship("packageFiles", "PackageFile", "package", kToMany, DeleteRule::Cascade)}));

    // Layout rows are trashed, not deleted; when one is deleted after all, the rows below it (which the
    // trash already made unreachable) go with it instead of surfacing at the root. The compound index
    // serves the layout order of a folder's live children.
    entities.append(EntityDescription::of<KesdLayoutItem>(
        QStringLiteral("LayoutItem"),
        {attribute("identifier", AttributeType::String, {}, kIndexed),
         attribute("kind", AttributeType::Integer32, 0),
         attribute("providerIdentifier", AttributeType::String, {}, kIndexed),
         attribute("name", AttributeType::String), attribute("icon", AttributeType::String),
         attribute("color", AttributeType::String), attribute("enabled", AttributeType::Boolean, false),
         attribute("canonical", AttributeType::Boolean, false),
         attribute("optionDigest", AttributeType::String),
         attribute("presentationMode", AttributeType::Integer32, 0),
         attribute("sortKey", AttributeType::Decimal), attribute("trashedAt", AttributeType::Date)},
        {relationship("parent", "LayoutItem", "children", !kToMany, DeleteRule::Nullify),
         relationship("children", "LayoutItem", "parent", kToMany, DeleteRule::Cascade)},
        {{QStringLiteral("parent"), QStringLiteral("trashedAt"), QStringLiteral("sortKey"),
          QStringLiteral("identifier")}}));

    // The newest row of an action's option is found through the compound index.
    entities.append(EntityDescription::of<KesdOptionValue>(
        QStringLiteral("OptionValue"),
        {attribute("identifier", AttributeType::String),
         attribute("layoutItemIdentifier", AttributeType::String),
         attribute("kind", AttributeType::Integer32, 0), attribute("stringValue", AttributeType::String),
         attribute("boolValue", AttributeType::Boolean, false),
         attribute("recordIdentifier", AttributeType::String)},
        {},
        {{QStringLiteral("layoutItemIdentifier"), QStringLiteral("identifier"),
          QStringLiteral("recordIdentifier")}}));

    return std::make_shared<const platform::StoreModel>(KesStoreModel::kModelName,
                                                        KesStoreModel::kSchemaVersion, entities);
}

} // namespace

std::shared_ptr<const platform::StoreModel> KesStoreModel::modelNamed(const QString &name)
{
    if (name != kModelName)
        return nullptr;
    // Process-wide and never destroyed: objects of every context keep pointers into it.
    static const auto *model = new std::shared_ptr<const platform::StoreModel>(buildModel());
    return *model;
}
