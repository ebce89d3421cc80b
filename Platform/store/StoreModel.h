#pragma once

// A store model: a name, a schema version and the entities, with the migration steps that bring files of
// older versions up to this one. Immutable once made; shared by every store and object that uses it.

#include "Platform/foundation/KesError.h"
#include "Platform/store/EntityDescription.h"
#include "Platform/store/StoreMigration.h"

#include <QHash>
#include <QList>
#include <QString>

#include <vector>

namespace platform {

class StoreModel {
public:
    StoreModel(QString name, int version, QList<EntityDescription> entities,
               QList<StoreMigration> migrations = {});

    const QString &name() const { return m_name; }
    int version() const { return m_version; }
    const std::vector<EntityDescription> &entities() const { return m_entities; }
    const EntityDescription *entity(const QString &name) const;
    /// Sorted by version.
    const QList<StoreMigration> &migrations() const { return m_migrations; }

    /// Checks names (letters, digits and "_", not starting with the store's reserved "z_"), that every
    /// relationship has an inverse on its destination pointing back, that no relationship is to-many
    /// on both sides, default values fit their types, index keys exist and migration versions lie
    /// between 2 and the model's version without repeats.
    bool validate(KesErrorPtr *error) const;

private:
    QString m_name;
    int m_version;
    std::vector<EntityDescription> m_entities;
    QHash<QString, qsizetype> m_entityIndexes;
    QList<StoreMigration> m_migrations;
};

} // namespace platform
