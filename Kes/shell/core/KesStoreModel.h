#pragma once

// The program's store model: the entities "Blob", "PackageFile", "Package", "LayoutItem" and
// "OptionValue" with their attributes, relationships (each with its inverse) and delete rules, and the
// schema version with the migration steps that bring older store files up to it.
//
// Rules the model keeps because the same model is mirrored: every attribute is optional or has a
// default, there are no unique constraints, and every relationship has an inverse.
//
// To change the schema: raise kSchemaVersion; added entities, attributes and indexes need nothing more;
// anything else (renames, converted values) gets a platform::StoreMigration step for the new version.

#include "Platform/store/StoreModel.h"

#include <QString>

#include <memory>

class KesStoreModel {
public:
    KesStoreModel() = delete;

    static constexpr int kSchemaVersion = 1;
    static inline const QString kModelName = QStringLiteral("Kestrix");

    /// The model of that name, built once; null when the program has no such model.
    static std::shared_ptr<const platform::StoreModel> modelNamed(const QString &name);
};
