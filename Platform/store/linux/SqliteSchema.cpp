/*
 * Creates the tables of a store file and brings an older file up to the model. storedVersion()
 * reads the version recorded in z_metadata, and prepare() uses such a number to choose the
 * migration steps to run. prepare() then compares each entity with the table in the file, adds
 * missing columns and indexes, and records the new version last. Errors stop the work at the first
 * failing statement and nothing is undone here, so undoing partial changes is up to the caller's
 * transaction. Metadata values pass through encodeMetadataValue() and decodeMetadataValue(), which
 * must stay mirror images.
 */
#include "Platform/store/linux/SqliteSchema.h"

#include "Platform/foundation/StringFormat.h"
#include "Platform/plist/PropertyList.h"
#include "Platform/store/PersistentStore.h"
#include "Platform/store/StoreError.h"
#include "Platform/store/StoreMigrationExecutor.h"
#include "Platform/store/StoreModel.h"
#include "Platform/store/StoreValue.h"
#include "Platform/store/linux/SqliteConnection.h"
#include "Platform/store/linux/SqliteQueryBuilder.h"
#include "Platform/store/linux/SqliteStatement.h"

#include <QSet>
#include <QUuid>

#include <algorithm>

namespace platform {

namespace {

// Run in this order on each prepare(): an index must follow the table it covers, and IF NOT EXISTS
// makes a repeat harmless to existing rows. AUTOINCREMENT keeps SQLite from giving a deleted row's
// number to a later row, so the numbers of transactions and changes only grow.
const QString kInternalTables[] = {
    QStringLiteral(
        "CREATE TABLE IF NOT EXISTS z_metadata (key TEXT PRIMARY KEY NOT NULL, value BLOB) WITHOUT ROWID"),
    QStringLiteral("CREATE TABLE IF NOT EXISTS z_transaction (z_pk INTEGER PRIMARY KEY AUTOINCREMENT, "
                   "timestamp INTEGER NOT NULL, author TEXT, context_name TEXT, connection TEXT NOT NULL, "
                   "context_id INTEGER NOT NULL)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS z_transaction_timestamp ON z_transaction (timestamp)"),
    QStringLiteral("CREATE TABLE IF NOT EXISTS z_change (z_pk INTEGER PRIMARY KEY AUTOINCREMENT, "
                   "transaction_id INTEGER NOT NULL, change_type INTEGER NOT NULL, entity TEXT NOT NULL, "
                   "row_id INTEGER NOT NULL, gid TEXT NOT NULL, updated_properties TEXT)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS z_change_transaction ON z_change (transaction_id)"),
};

// Migration steps reach the file through this, inside the open transaction.
class ConnectionMigrationExecutor : public StoreMigrationExecutor {
public:
    explicit ConnectionMigrationExecutor(SqliteConnection &connection) : m_connection(connection) {}
    bool execute(const QString &sql, const QVariantList &parameters, KesErrorPtr *error) override
    {
        return m_connection.execute(sql, parameters, error);
    }
    std::optional<QList<QVariantList>> query(const QString &sql, const QVariantList &parameters,
                                             KesErrorPtr *error) override
    {
        return m_connection.query(sql, parameters, error);
    }

private:
    // Borrowed, so the executor must not outlive the connection. prepare() keeps it on the stack
    // for the length of the migration loop.
    SqliteConnection &m_connection;
};

// Writes a default into the text of a column definition, because SQLite takes no bound parameter
// in a DEFAULT clause. It expects the types storageValue() returns: the text O'Brien becomes
// 'O''Brien', and the bytes 01 AB become X'01ab'. Other types, an invalid value included, become
// NULL.
QString sqlLiteral(const QVariant &storage)
{
    switch (storage.typeId()) {
    case QMetaType::LongLong:
        return QString::number(storage.toLongLong());
    case QMetaType::QString: {
        QString text = storage.toString();
        text.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + text + QLatin1Char('\'');
    }
    case QMetaType::QByteArray:
        return QStringLiteral("X'") + QString::fromLatin1(storage.toByteArray().toHex()) + QLatin1Char('\'');
    default:
        return QStringLiteral("NULL");
    }
}

// The declared type has to agree with the form SqliteStatement::storageValue() produces, for
// instance INTEGER for a date kept as milliseconds. A decimal is kept as text so that no digits
// are lost to a floating-point column; its collation must be registered on the connection before
// SQLite can compare or index the column.
QString columnType(AttributeType type)
{
    switch (type) {
    case AttributeType::String:
        return QStringLiteral("TEXT");
    case AttributeType::Decimal:
        return QStringLiteral("TEXT COLLATE kes_decimal");
    case AttributeType::Boolean:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
    case AttributeType::Date:
        return QStringLiteral("INTEGER");
    case AttributeType::Binary:
    case AttributeType::Dictionary:
        return QStringLiteral("BLOB");
    }
    return QStringLiteral("BLOB");
}

bool setMetadataValue(SqliteConnection &connection, const QString &key, const QVariant &value,
                      KesErrorPtr *error)
{
    const QByteArray data = SqliteSchema::encodeMetadataValue(value, error);
    // A null array stands for a failed encoding, and the encoder was already handed the error
    // pointer to fill.
    if (data.isNull())
        return false;
    return connection.execute(QStringLiteral("INSERT OR REPLACE INTO z_metadata (key, value) VALUES (?, ?)"),
                              {key, data}, error);
}

// Creates the entity's table or adds the columns it lacks, then makes sure of its indexes.
// Existing columns are neither dropped nor retyped here; such a change needs a migration step.
bool prepareEntity(SqliteConnection &connection, const EntityDescription &entity, KesErrorPtr *error)
{
    const QString table = SqliteQueryBuilder::quoted(entity.name());
    std::optional<QList<QVariantList>> columns =
        connection.query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {entity.name()}, error);
    if (!columns)
        return false;
    if (columns->isEmpty()) {
        QStringList definitions{QStringLiteral("z_pk INTEGER PRIMARY KEY AUTOINCREMENT"),
                                QStringLiteral("z_gid TEXT NOT NULL")};
        for (int i = 0; i < entity.propertyCount(); ++i)
            definitions.append(SqliteSchema::columnDefinition(entity, i));
        if (!connection.execute(
                QStringLiteral("CREATE TABLE %1 (%2)").arg(table, definitions.join(QStringLiteral(", "))),
                error))
            return false;
    } else {
        QSet<QString> existing;
        for (const QVariantList &row : std::as_const(*columns))
            existing.insert(row.value(0).toString());
        for (int i = 0; i < entity.propertyCount(); ++i) {
            if (existing.contains(entity.propertyName(i)))
                continue;
            // Rows already in the table take the column's DEFAULT, or NULL if the definition has
            // none.
            if (!connection.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                                        .arg(table, SqliteSchema::columnDefinition(entity, i)),
                                    error))
                return false;
        }
    }

    // Indexes: the global identifier (unique), every to-one relationship and indexed attribute, and the
    // entity's compound indexes.
    // A key that leads a compound index needs no index of its own.
    QList<QStringList> indexes;
    for (int i = 0; i < entity.propertyCount(); ++i) {
        const QString &key = entity.propertyName(i);
        // constFirst() needs a non-empty list, so a compound index in the model must name at least
        // one key.
        const bool leadsCompound =
            std::any_of(entity.compoundIndexes().cbegin(), entity.compoundIndexes().cend(),
                        [&](const QStringList &keys) { return keys.constFirst() == key; });
        // The relationship test comes first so that attributeAt() is asked only about attributes.
        // With a compound index on (folder, date), folder gets no index of its own, while an
        // indexed date still does.
        if ((entity.isRelationshipIndex(i) || entity.attributeAt(i).indexed) && !leadsCompound)
            indexes.append({key});
    }
    indexes.append(entity.compoundIndexes());
    if (!connection.execute(
            QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1 ON %2 (z_gid)")
                .arg(SqliteQueryBuilder::quoted(QStringLiteral("z_%1_gid").arg(entity.name())), table),
            error))
        return false;
    for (const QStringList &keys : std::as_const(indexes)) {
        QStringList columnsList;
        for (const QString &key : keys)
            columnsList.append(SqliteQueryBuilder::quoted(key));
        // The keys make up the name: entity Note with keys folder and date gives
        // z_Note_folder_date. An index already in the file under that name is left as it is,
        // whatever it covers.
        const QString name = QStringLiteral("z_%1_%2").arg(entity.name(), keys.join(QLatin1Char('_')));
        if (!connection.execute(
                QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                    .arg(SqliteQueryBuilder::quoted(name), table, columnsList.join(QStringLiteral(", "))),
                error))
            return false;
    }
    return true;
}

} // namespace

// Used for both CREATE TABLE and ALTER TABLE, so new and upgraded files get the same column. A
// Boolean attribute "pinned" whose default is true gives "pinned" INTEGER DEFAULT 1. A
// relationship column holds a number and has no default.
QString SqliteSchema::columnDefinition(const EntityDescription &entity, int index)
{
    const QString column = SqliteQueryBuilder::quoted(entity.propertyName(index));
    if (entity.isRelationshipIndex(index))
        return column + QStringLiteral(" INTEGER");
    const AttributeDescription &attribute = entity.attributeAt(index);
    QString definition = column + QLatin1Char(' ') + columnType(attribute.type);
    QVariant value;
    // A default that is absent or does not fit the type adds no DEFAULT clause, which leaves NULL
    // as the column's default.
    if (coerceAttributeValue(attribute.type, attribute.defaultValue, &value) && value.isValid())
        definition +=
            QStringLiteral(" DEFAULT ") + sqlLiteral(SqliteStatement::storageValue(attribute.type, value));
    return definition;
}

QByteArray SqliteSchema::encodeMetadataValue(const QVariant &value, KesErrorPtr *error)
{
    // Wrapped in an array: the property-list writer wants a container at the top.
    return PropertyList::toData(QVariantList{value}, PropertyList::Format::Binary, error);
}

// Unwraps the one-element array. Data that yields no list, or an empty one, gives an invalid value
// and no error.
QVariant SqliteSchema::decodeMetadataValue(const QByteArray &data)
{
    const QVariantList wrapped = PropertyList::fromData(data).toList();
    return wrapped.isEmpty() ? QVariant() : wrapped.constFirst();
}

// Three outcomes: no value on failure, 0 for a file still to be set up, otherwise the recorded
// version. Callers must test the optional itself, as 0 is a success.
std::optional<int> SqliteSchema::storedVersion(SqliteConnection &connection, KesErrorPtr *error)
{
    std::optional<QList<QVariantList>> tables = connection.query(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"),
        {}, error);
    if (!tables)
        return std::nullopt;
    if (tables->isEmpty())
        return 0;
    bool hasMetadata = false;
    for (const QVariantList &row : std::as_const(*tables))
        hasMetadata = hasMetadata || row.value(0).toString() == QLatin1String("z_metadata");
    if (!hasMetadata) {
        failStore(error,
                  makeStoreError(StoreErrorCode::NotAStore,
                                 QStringLiteral("The file is a database of another program, not a store.")));
        return std::nullopt;
    }
    std::optional<QList<QVariantList>> rows =
        connection.query(QStringLiteral("SELECT value FROM z_metadata WHERE key = ?"),
                         {PersistentStore::schemaVersionMetadataKey}, error);
    if (!rows)
        return std::nullopt;
    // A store whose metadata lacks a version row is handled like a new file.
    if (rows->isEmpty())
        return 0;
    return static_cast<int>(decodeMetadataValue(rows->constFirst().value(0).toByteArray()).toLongLong());
}

bool SqliteSchema::prepare(SqliteConnection &connection, const StoreModel &model, int storedVersion,
                           KesErrorPtr *error)
{
    for (const QString &sql : kInternalTables) {
        if (!connection.execute(sql, error))
            return false;
    }
    // A new file skips the migrations, since its tables are built straight from the current model.
    if (storedVersion > 0) {
        ConnectionMigrationExecutor executor(connection);
        for (const StoreMigration &migration : model.migrations()) {
            // With a stored version of 2 and steps 1 to 4, only 3 and 4 run, in the order the
            // model lists them.
            if (migration.version <= storedVersion)
                continue;
            // Each step gets its own error, which then becomes the underlying cause of the
            // MigrationFailed error.
            KesErrorPtr stepError;
            if (!migration.migrate(executor, &stepError))
                return failStore(
                    error, makeStoreError(StoreErrorCode::MigrationFailed,
                                          format("Migrating the store to schema version %d (%@) failed.",
                                                 migration.version, migration.summary),
                                          stepError));
        }
    }
    // Follows the migrations, so steps still see the old columns, and a column that a step added
    // itself is found and not added twice.
    for (const EntityDescription &entity : model.entities()) {
        if (!prepareEntity(connection, entity, error))
            return false;
    }
    std::optional<QList<QVariantList>> identifier =
        connection.query(QStringLiteral("SELECT value FROM z_metadata WHERE key = ?"),
                         {PersistentStore::storeIdentifierMetadataKey}, error);
    if (!identifier)
        return false;
    // Written once and then kept, so the store has the same identifier across later upgrades.
    if (identifier->isEmpty() &&
        !setMetadataValue(connection, PersistentStore::storeIdentifierMetadataKey,
                          QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), error))
        return false;
    if (storedVersion == model.version())
        return true;
    // Last on purpose: the version is recorded only after the tables match it.
    return setMetadataValue(connection, PersistentStore::schemaVersionMetadataKey, qint64(model.version()),
                            error) &&
           setMetadataValue(connection, PersistentStore::modelNameMetadataKey, model.name(), error);
}

} // namespace platform
