/*
 * Takes in a schema as given and checks it in a separate pass. The constructor only indexes the
 * entities by name and sorts the migration steps; it refuses nothing, so a contradictory model can
 * exist until validate() is called. validate() leans on both preparations: the name index reveals
 * duplicate entities and finds relationship destinations, and the sorted steps can be checked by
 * comparing neighbours. It stops at the first contradiction and reports it as an InvalidModel
 * error.
 */
#include "Platform/store/StoreModel.h"

#include "Platform/foundation/StringFormat.h"
#include "Platform/store/StoreError.h"
#include "Platform/store/StoreValue.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace platform {

namespace {

// An object keeps one bit per stored property for its changes.
constexpr int kMaxStoredProperties = 64;

// The prefix checks ignore case, so Z_row and SQLite_x are refused along with their lower-case
// forms; SQLite keeps names beginning with sqlite_ for itself.
bool isValidName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    return pattern.match(name).hasMatch() && !name.startsWith(QLatin1String("z_"), Qt::CaseInsensitive) &&
           !name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
}

bool invalid(KesErrorPtr *error, const QString &description)
{
    return failStore(error, makeStoreError(StoreErrorCode::InvalidModel, description));
}

} // namespace

StoreModel::StoreModel(QString name, int version, QList<EntityDescription> entities,
                       QList<StoreMigration> migrations)
    : m_name(std::move(name)), m_version(version), m_migrations(std::move(migrations))
{
    m_entities.reserve(entities.size());
    for (EntityDescription &entity : entities) {
        // A repeated name overwrites the earlier position, so the hash ends up smaller than the
        // vector. The name has to be read before the next line moves the entity away.
        m_entityIndexes.insert(entity.name(), static_cast<qsizetype>(m_entities.size()));
        m_entities.push_back(std::move(entity));
    }
    // Steps with equal versions end up side by side, where validate() finds them.
    std::stable_sort(m_migrations.begin(), m_migrations.end(),
                     [](const StoreMigration &a, const StoreMigration &b) { return a.version < b.version; });
}

// Null for an unknown name. The pointer leads into the model's own vector, so it is good only as
// long as the model lives.
const EntityDescription *StoreModel::entity(const QString &name) const
{
    const auto it = m_entityIndexes.constFind(name);
    return it == m_entityIndexes.constEnd() ? nullptr : &m_entities[static_cast<size_t>(*it)];
}

bool StoreModel::validate(KesErrorPtr *error) const
{
    if (m_version < 1)
        return invalid(error,
                       format("Model %@ has schema version %d; versions start at 1.", m_name, m_version));
    // Two entities named Note give two vector elements but one hash entry, and 2 != 1 is the sign
    // of the repeat.
    if (static_cast<qsizetype>(m_entities.size()) != m_entityIndexes.size())
        return invalid(error, format("Model %@ declares an entity twice.", m_name));
    for (const EntityDescription &entity : m_entities) {
        if (!isValidName(entity.name()))
            return invalid(error, format("Entity name \"%@\" is not allowed.", entity.name()));
        // Attributes and relationships share this set, so a relationship cannot take the name of
        // an attribute of the same entity either.
        QSet<QString> names;
        for (const AttributeDescription &attribute : entity.attributes()) {
            if (!isValidName(attribute.name) || names.contains(attribute.name))
                return invalid(error, format("Attribute \"%@\" of %@ is not allowed or declared twice.",
                                             attribute.name, entity.name()));
            names.insert(attribute.name);
            QVariant coerced;
            if (!coerceAttributeValue(attribute.type, attribute.defaultValue, &coerced))
                return invalid(error, format("The default value of %@.%@ does not fit its type.",
                                             entity.name(), attribute.name));
        }
        for (const RelationshipDescription &relationship : entity.relationships()) {
            if (!isValidName(relationship.name) || names.contains(relationship.name))
                return invalid(error, format("Relationship \"%@\" of %@ is not allowed or declared twice.",
                                             relationship.name, entity.name()));
            names.insert(relationship.name);
            const EntityDescription *destination = this->entity(relationship.destinationEntity);
            if (!destination)
                return invalid(error, format("Relationship %@.%@ names the unknown entity %@.", entity.name(),
                                             relationship.name, relationship.destinationEntity));
            const RelationshipDescription *inverse = destination->relationship(relationship.inverseName);
            // The inverse must lead back to this very relationship: if Note.folder names
            // Folder.notes, then Folder.notes has to name Note and folder. To-one on both sides
            // passes.
            if (!inverse || inverse->destinationEntity != entity.name() ||
                inverse->inverseName != relationship.name)
                return invalid(error, format("Relationship %@.%@ has no matching inverse on %@.",
                                             entity.name(), relationship.name, destination->name()));
            if (relationship.toMany && inverse->toMany)
                return invalid(error, format("Relationship %@.%@ is to-many on both sides, which the store "
                                             "does not keep.",
                                             entity.name(), relationship.name));
        }
        // 64 stored properties still pass, 65 do not.
        if (entity.propertyCount() > kMaxStoredProperties)
            return invalid(error, format("Entity %@ has more than %d stored properties.", entity.name(),
                                         kMaxStoredProperties));
        for (const QStringList &index : entity.compoundIndexes()) {
            if (index.isEmpty())
                return invalid(error, format("Entity %@ declares an empty index.", entity.name()));
            for (const QString &key : index) {
                if (entity.propertyIndex(key) < 0)
                    return invalid(error,
                                   format("Index key %@ is no stored property of %@.", key, entity.name()));
            }
        }
    }
    int previous = 1;
    for (const StoreMigration &migration : m_migrations) {
        // Starting from 1 makes 2 the lowest step allowed. For a model of version 4, steps 2 and 4
        // pass, as gaps are fine, while 2, 2 fails on the repeat and 5 lies beyond the model.
        if (migration.version <= previous || migration.version > m_version || !migration.migrate)
            return invalid(error, format("Migration step to version %d of model %@ is out of order or empty.",
                                         migration.version, m_name));
        previous = migration.version;
    }
    return true;
}

} // namespace platform
