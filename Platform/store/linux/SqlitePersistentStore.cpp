/*
 * Keeps managed objects as rows of an SQLite database, one table per entity, and with history
 * tracking on it also logs what each save changed. Opening checks the schema version, then
 * prepares the schema; fetches build their SQL from the model, and a save runs one ChangeWriter
 * inside one transaction. m_mutex guards m_connection, so helpers that use the connection without
 * locking, such as queryRows() and writeChanges(), need a caller that holds it. A second,
 * read-only connection serves the watcher alone, which compares transaction numbers to find the
 * saves of other connections and announces them.
 */
#include "Platform/store/linux/SqlitePersistentStore.h"

#include "Platform/foundation/StringFormat.h"
#include "Platform/notification/NotificationCenter.h"
#include "Platform/store/StoreError.h"
#include "Platform/store/linux/SqliteConnection.h"
#include "Platform/store/linux/SqliteQueryBuilder.h"
#include "Platform/store/linux/SqliteSchema.h"
#include "Platform/store/linux/SqliteStatement.h"
#include "Platform/store/linux/StoreFileWatcher.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <QUuid>

#include <sqlite3.h>

namespace platform {

namespace {

// The watcher also looks this often without an event, in case one was lost.
constexpr std::chrono::milliseconds kRemoteChangeFallbackInterval{2000};

// setMetadata() binds these by position to exactly three placeholders, so a further key here needs
// a further placeholder there; otherwise its DELETE would remove the new key's row.
const QString kReservedMetadataKeys[] = {PersistentStore::schemaVersionMetadataKey,
                                         PersistentStore::storeIdentifierMetadataKey,
                                         PersistentStore::modelNameMetadataKey};

bool isReservedMetadataKey(const QString &key)
{
    for (const QString &reserved : kReservedMetadataKeys) {
        if (key == reserved)
            return true;
    }
    return false;
}

// Lets one bound parameter carry any number of row numbers, read back in SQL through json_each: 7
// and 3 become "[7,3]". The SQL text then stays the same for every count, so one cached statement
// serves them all, and an empty list becomes "[]", which matches no row.
QString jsonIntegers(const QList<qint64> &values)
{
    QJsonArray array;
    for (qint64 value : values)
        array.append(value);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Tells a failed read (nullopt) from a table without entries (an empty map); open() gives up on
// the first, while metadata() answers an empty map for both.
std::optional<QVariantMap> readMetadata(SqliteConnection &connection, KesErrorPtr *error)
{
    std::optional<QList<QVariantList>> rows =
        connection.query(QStringLiteral("SELECT key, value FROM z_metadata"), {}, error);
    if (!rows)
        return std::nullopt;
    QVariantMap metadata;
    for (const QVariantList &row : std::as_const(*rows))
        metadata.insert(row.value(0).toString(),
                        SqliteSchema::decodeMetadataValue(row.value(1).toByteArray()));
    return metadata;
}

} // namespace

// Works in an order that leaves a refused file alone: validate the model, connect, compare
// versions, and only then switch the journal mode and prepare the schema in a transaction. Each
// failure returns null, and the connection closes with its unique_ptr.
std::shared_ptr<SqlitePersistentStore> SqlitePersistentStore::open(const StoreDescription &description,
                                                                   std::shared_ptr<const StoreModel> model,
                                                                   KesErrorPtr *error)
{
    if (!model || !model->validate(error)) {
        if (!model)
            failStore(error,
                      makeStoreError(StoreErrorCode::InvalidModel, QStringLiteral("No model to open with.")));
        return nullptr;
    }
    const QString path = description.inMemory ? QString() : description.url.toLocalFile();
    if (!description.inMemory && path.isEmpty()) {
        failStore(error, makeStoreError(StoreErrorCode::InvalidRequest,
                                        format("%@ is not a file location.", description.url)));
        return nullptr;
    }
    std::unique_ptr<SqliteConnection> connection = SqliteConnection::open(
        path, description.inMemory ? SqliteConnection::Mode::Memory : SqliteConnection::Mode::ReadWrite,
        error);
    if (!connection)
        return nullptr;

    // Look before writing anything: a newer or foreign file must stay exactly as it is.
    const auto checkVersion = [&](std::optional<int> version) {
        // With a model of version 5, a stored 6 is refused as newer, a stored 3 is refused unless
        // automatic migration is allowed, and 5 passes. So does 0, which is never treated as a
        // migration. A version that could not be read stops the opening as well.
        if (!version)
            return false;
        if (*version > model->version())
            return failStore(error,
                             makeStoreError(StoreErrorCode::NewerSchema,
                                            format("The store was written by a newer version of the program "
                                                   "(schema version %d; this version reads versions up to "
                                                   "%d). It was left as it is.",
                                                   *version, model->version())));
        if (*version > 0 && *version < model->version() && !description.automaticMigration)
            return failStore(error,
                             makeStoreError(StoreErrorCode::MigrationFailed,
                                            format("The store has schema version %d and needs migrating to "
                                                   "%d, which was not allowed.",
                                                   *version, model->version())));
        return true;
    };
    if (!checkVersion(SqliteSchema::storedVersion(*connection, error)))
        return nullptr;

    // An in-memory database has no file to keep a log beside, so it skips this. The switch has to
    // come before BEGIN, since SQLite does not change into WAL mode inside a transaction.
    if (!description.inMemory) {
        std::optional<QList<QVariantList>> mode =
            connection->query(QStringLiteral("PRAGMA journal_mode = WAL"), {}, error);
        if (!mode)
            return nullptr;
        if (mode->value(0).value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
            failStore(error, makeStoreError(StoreErrorCode::Sqlite,
                                            QStringLiteral("The store file cannot use a write-ahead log.")));
            return nullptr;
        }
        // In WAL mode NORMAL never corrupts the file and loses nothing when the process dies; only a
        // power cut may lose the last commits.
        if (!connection->execute(QStringLiteral("PRAGMA synchronous = NORMAL"), error))
            return nullptr;
    }

    // IMMEDIATE takes the write lock now instead of at the first write, so no other connection can
    // change the schema between the version check below and the commit.
    if (!connection->execute(QStringLiteral("BEGIN IMMEDIATE"), error))
        return nullptr;
    // Read again under the write lock: another process may have created or migrated the file meanwhile.
    std::optional<int> version = SqliteSchema::storedVersion(*connection, error);
    // The order of the tests matters: checkVersion() is false for a missing version, so *version
    // is read only when there is one. The rollback passes no error pointer, which keeps the first
    // failure as the one the caller sees.
    if (!checkVersion(version) || !SqliteSchema::prepare(*connection, *model, *version, error) ||
        !connection->execute(QStringLiteral("COMMIT"), error)) {
        connection->execute(QStringLiteral("ROLLBACK"), nullptr);
        return nullptr;
    }
    // The identifier is taken from the committed file, so every process that opens the file works
    // under the same one and history tokens can be compared between them.
    std::optional<QVariantMap> metadata = readMetadata(*connection, error);
    if (!metadata)
        return nullptr;

    std::shared_ptr<SqlitePersistentStore> store(
        new SqlitePersistentStore(description, std::move(model), std::move(connection),
                                  metadata->value(storeIdentifierMetadataKey).toString()));
    // Other connections' saves are found through z_transaction, so without history there is
    // nothing to look at, and a private in-memory database has no other writers.
    if (description.remoteChangeNotifications && description.historyTracking && !description.inMemory)
        store->startWatching();
    return store;
}

// Builds each entity's SELECT and INSERT once, as both depend only on the model. The columns are
// z_pk, z_gid and then the properties in model order, which readRow() and insertRow() rely on. The
// INSERT leaves out z_pk so that SQLite assigns the row number: an entity with two properties
// selects four columns but inserts three values, and placeholders therefore starts with the one
// for z_gid.
SqlitePersistentStore::SqlitePersistentStore(StoreDescription description,
                                             std::shared_ptr<const StoreModel> model,
                                             std::unique_ptr<SqliteConnection> connection, QString identifier)
    : m_description(std::move(description)), m_model(std::move(model)), m_identifier(std::move(identifier)),
      m_connectionIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_connection(std::move(connection))
{
    for (const EntityDescription &entity : m_model->entities()) {
        QStringList columns{QStringLiteral("z_pk"), QStringLiteral("z_gid")};
        QStringList placeholders{QStringLiteral("?")};
        for (int i = 0; i < entity.propertyCount(); ++i) {
            columns.append(SqliteQueryBuilder::quoted(entity.propertyName(i)));
            placeholders.append(QStringLiteral("?"));
        }
        const QString table = SqliteQueryBuilder::quoted(entity.name());
        EntitySql sql;
        sql.select = QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), table);
        sql.insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                         .arg(table, columns.mid(1).join(QStringLiteral(", ")),
                              placeholders.join(QStringLiteral(", ")));
        m_entitySql.insert(entity.name(), sql);
    }
}

SqlitePersistentStore::~SqlitePersistentStore()
{
    close();
}

void SqlitePersistentStore::close()
{
    // The watcher first: its callback must not run while the connections go.
    m_watcher.reset();
    m_watchConnection.reset();
    // Waits for a call that is still using the connection. Calls that come later find it null:
    // requireOpen() makes them fail, and metadata() answers an empty map. Closing again changes
    // nothing, which matters because the destructor closes too.
    std::lock_guard lock(m_mutex);
    m_open = false;
    m_connection.reset();
}

bool SqlitePersistentStore::destroyStore(const QString &path, KesErrorPtr *error)
{
    // The empty suffix is the database itself; the others are the side files SQLite may leave next
    // to it. They go as well, since a leftover log or journal could be applied to a new database
    // of the same name. Missing files are skipped, so destroying a store that does not exist
    // succeeds, and the first file that cannot be removed ends the loop with the later ones still
    // in place.
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        QFile file(path + QLatin1String(suffix));
        if (!file.exists())
            continue;
        if (!file.remove())
            return failStore(
                error, makeStoreError(StoreErrorCode::FileSystem,
                                      format("Cannot remove %@: %@", file.fileName(), file.errorString())));
    }
    return true;
}

// Call it with m_mutex held and keep the mutex while using the connection; otherwise close() could
// reset the pointer between the test and the use.
bool SqlitePersistentStore::requireOpen(KesErrorPtr *error) const
{
    if (m_connection)
        return true;
    return failStore(error,
                     makeStoreError(StoreErrorCode::NotOpen,
                                    format("The persistent store at %@ is closed.", m_description.url)));
}

QVariantMap SqlitePersistentStore::metadata() const
{
    std::lock_guard lock(m_mutex);
    if (!m_connection)
        return {};
    return readMetadata(*m_connection, nullptr).value_or(QVariantMap());
}

// Replaces the whole set of free metadata: a key missing from the map is deleted from the store.
// Reserved keys in the map are passed over without an error, so a caller can read metadata(),
// change an entry and hand everything back without touching the store's own keys.
bool SqlitePersistentStore::setMetadata(const QVariantMap &metadata, KesErrorPtr *error)
{
    // All values are encoded before the transaction begins, so one that cannot be encoded fails
    // the call with the stored metadata untouched and no lock taken.
    QList<QPair<QString, QByteArray>> encoded;
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it) {
        if (isReservedMetadataKey(it.key()))
            continue;
        KesErrorPtr encodeError;
        const QByteArray data = SqliteSchema::encodeMetadataValue(it.value(), &encodeError);
        if (data.isNull())
            return failStore(error,
                             makeStoreError(StoreErrorCode::InvalidRequest,
                                            format("Metadata value %@ is no property-list value.", it.key()),
                                            encodeError));
        encoded.append({it.key(), data});
    }
    std::lock_guard lock(m_mutex);
    if (!requireOpen(error) || !m_connection->execute(QStringLiteral("BEGIN IMMEDIATE"), {}, error))
        return false;
    // After the first failure ok stays false, the remaining statements are skipped and that first
    // error stands. The rollback then brings the deleted entries back.
    bool ok = m_connection->execute(
        QStringLiteral("DELETE FROM z_metadata WHERE key NOT IN (?, ?, ?)"),
        {kReservedMetadataKeys[0], kReservedMetadataKeys[1], kReservedMetadataKeys[2]}, error);
    for (const auto &[key, data] : std::as_const(encoded)) {
        ok = ok && m_connection->execute(
                       QStringLiteral("INSERT OR REPLACE INTO z_metadata (key, value) VALUES (?, ?)"),
                       {key, data}, error);
    }
    ok = ok && m_connection->execute(QStringLiteral("COMMIT"), {}, error);
    if (!ok)
        m_connection->execute(QStringLiteral("ROLLBACK"), {}, nullptr);
    return ok;
}

// Reads by position and so expects the columns of EntitySql::select: z_pk in 0, z_gid in 1 and
// property i in i + 2, which puts the third property in column 4.
StoreRow SqlitePersistentStore::readRow(const SqliteStatement &statement,
                                        const EntityDescription &entity) const
{
    StoreRow row;
    row.rowId = statement.int64(0);
    row.globalIdentifier = statement.text(1);
    const int count = entity.propertyCount();
    row.values.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int column = i + 2;
        if (!entity.isRelationshipIndex(i)) {
            row.values.append(statement.attributeValue(column, entity.attributeAt(i).type));
        } else if (statement.isNull(column)) {
            row.values.append(QVariant());
        } else {
            // The column holds only the row number of the target; its entity comes from the model.
            // A stored 12 becomes the permanent ID of row 12 of the destination entity, and
            // nothing is fetched to see whether that row exists.
            row.values.append(QVariant::fromValue(ManagedObjectID::permanent(
                entity.relationshipAt(i).destinationEntity, statement.int64(column))));
        }
    }
    return row;
}

// Needs m_mutex held and an open connection, and SQL that begins with the entity's prepared
// SELECT, since each row goes through readRow(). A failure part way discards the rows read so far,
// so a caller never takes a partial list for a full one.
std::optional<QList<StoreRow>> SqlitePersistentStore::queryRows(const EntityDescription &entity,
                                                                const QString &sql,
                                                                const QVariantList &parameters,
                                                                KesErrorPtr *error)
{
    SqliteStatement statement = m_connection->statement(sql, error);
    if (!statement.isValid())
        return std::nullopt;
    if (!statement.bindAll(parameters)) {
        failStore(error, makeStoreError(StoreErrorCode::InvalidRequest,
                                        format("A value of a fetch of %@ cannot be bound.", entity.name())));
        return std::nullopt;
    }
    QList<StoreRow> rows;
    int code = SQLITE_OK;
    while ((code = statement.step()) == SQLITE_ROW)
        rows.append(readRow(statement, entity));
    if (code != SQLITE_DONE) {
        failStore(error, m_connection->lastError(format("Fetching %@ failed", entity.name())));
        return std::nullopt;
    }
    return rows;
}

// Uses the model and the request but not the connection, so its callers run it before they take
// the mutex. The values for the clause go into parameters in the order of its placeholders, and
// whatever a caller adds to the SQL after the clause must append its own values after them.
bool SqlitePersistentStore::whereFor(const FetchRequest &request, const EntityDescription **entity,
                                     QString *where, QVariantList *parameters, KesErrorPtr *error) const
{
    *entity = m_model->entity(request.entityName());
    if (!*entity)
        return failStore(error, makeStoreError(StoreErrorCode::InvalidRequest,
                                               format("There is no entity named %@.", request.entityName())));
    // Resolving again is harmless for a context's resolved predicate and protects direct callers.
    StorePredicate predicate;
    if (!request.predicate().resolve(**entity, &predicate, error))
        return false;
    return SqliteQueryBuilder::whereClause(**entity, predicate, where, parameters, error);
}

std::optional<QList<StoreRow>> SqlitePersistentStore::fetchRows(const FetchRequest &request, int limit,
                                                                KesErrorPtr *error)
{
    const EntityDescription *entity = nullptr;
    QString where;
    QVariantList parameters;
    if (!whereFor(request, &entity, &where, &parameters, error))
        return std::nullopt;
    // Sort keys become part of the SQL text instead of bound values, so each must name an
    // attribute of the entity. Dictionary attributes are refused too.
    for (const SortDescriptor &descriptor : request.sortDescriptors()) {
        const AttributeDescription *attribute = entity->attribute(descriptor.key);
        if (!attribute || attribute->type == AttributeType::Dictionary) {
            failStore(error,
                      makeStoreError(StoreErrorCode::InvalidRequest,
                                     format("%@ cannot be sorted by %@.", entity->name(), descriptor.key)));
            return std::nullopt;
        }
    }
    QString sql = m_entitySql.value(entity->name()).select + QStringLiteral(" WHERE ") + where +
                  SqliteQueryBuilder::orderByClause(request.sortDescriptors());
    // Zero or a negative limit means all rows. The limit is bound, not written into the text, so
    // fetches that differ only in it share a cached statement; its value comes last because its
    // placeholder does.
    if (limit > 0) {
        sql += QStringLiteral(" LIMIT ?");
        parameters.append(limit);
    }
    std::lock_guard lock(m_mutex);
    if (!requireOpen(error))
        return std::nullopt;
    return queryRows(*entity, sql, parameters, error);
}

// Rows come back ordered by row number, not in the order asked for, and neither gaps nor repeats
// are reported: asking for 7, 3, 7 and a missing 9 gives rows 3 and 7. Callers have to match the
// results by rowId, not by position.
std::optional<QList<StoreRow>> SqlitePersistentStore::fetchRows(const EntityDescription &entity,
                                                                const QList<qint64> &rowIds,
                                                                KesErrorPtr *error)
{
    const QString sql = m_entitySql.value(entity.name()).select +
                        QStringLiteral(" WHERE z_pk IN (SELECT value FROM json_each(?)) ORDER BY z_pk");
    std::lock_guard lock(m_mutex);
    if (!requireOpen(error))
        return std::nullopt;
    return queryRows(entity, sql, {jsonIntegers(rowIds)}, error);
}

// An identifier that no row carries gives an empty list; nullopt is kept for a closed store or a
// failed query.
std::optional<QList<StoreRow>>
SqlitePersistentStore::fetchRowsWithGlobalIdentifier(const EntityDescription &entity,
                                                     const QString &globalIdentifier, KesErrorPtr *error)
{
    const QString sql = m_entitySql.value(entity.name()).select + QStringLiteral(" WHERE z_gid = ?");
    std::lock_guard lock(m_mutex);
    if (!requireOpen(error))
        return std::nullopt;
    return queryRows(entity, sql, {globalIdentifier}, error);
}

std::optional<qint64> SqlitePersistentStore::countRows(const FetchRequest &request, KesErrorPtr *error)
{
    const EntityDescription *entity = nullptr;
    QString where;
    QVariantList parameters;
    if (!whereFor(request, &entity, &where, &parameters, error))
        return std::nullopt;
    // The two-argument form of arg() replaces both markers in one pass. Chained calls would also
    // search the text inserted first, where a percent sign followed by a digit in a name would be
    // taken for a marker.
    const QString sql = QStringLiteral("SELECT count(*) FROM %1 WHERE %2")
                            .arg(SqliteQueryBuilder::quoted(entity->name()), where);
    std::lock_guard lock(m_mutex);
    if (!requireOpen(error))
        return std::nullopt;
    std::optional<QList<QVariantList>> rows = m_connection->query(sql, parameters, error);
    if (!rows)
        return std::nullopt;
    return rows->value(0).value(0).toLongLong();
}

// One save's writes, inside the transaction the caller opened: inserts (relationships to rows inserted
// later in the same save are linked once those have their numbers), updates, deletes, then the history.
class SqlitePersistentStore::ChangeWriter {
public:
    // Keeps references to the store, its connection and the change set, so it must not outlive the
    // call that made it. It dereferences m_connection at once, which is why save() tests
    // requireOpen() first.
    ChangeWriter(SqlitePersistentStore &store, const StoreChangeSet &changes, StoreSaveResult *result,
                 KesErrorPtr *error)
        : m_store(store), m_connection(*store.m_connection), m_changes(changes), m_result(result),
          m_error(error)
    {}

    bool write()
    {
        // Inserts come first so that updates can point to the new rows, and updates run before
        // deletes so that a reference can be moved off a row before it goes. The history is last
        // because the earlier steps collect its entries. The first failure ends the chain, and
        // save() undoes what was written.
        return insertRows() && linkDeferredRelationships() && updateRows() && deleteRows() && recordHistory();
    }

private:
    // A relationship column of a row already inserted, still null, that waits for the row number
    // behind temporaryNumber.
    struct PendingLink {
        const EntityDescription *entity;
        qint64 rowId;
        int index;
        quint64 temporaryNumber;
    };
    struct HistoryRow {
        HistoryChangeType type;
        QString entity;
        qint64 rowId;
        QString globalIdentifier;
        // The changed names joined by commas, as history() splits them again; empty for inserts
        // and deletes, and then stored as NULL.
        QString updatedProperties;
    };

    bool fail(KesErrorPtr storeError) { return failStore(m_error, std::move(storeError)); }
    bool invalid(const QString &description)
    {
        return fail(makeStoreError(StoreErrorCode::InvalidRequest, description));
    }
    // Meant for statements that give no rows, which finish on their first step. Any other result,
    // a broken constraint for instance, becomes the save's error.
    bool stepDone(SqliteStatement &statement, const QString &what)
    {
        return statement.step() == SQLITE_DONE || fail(m_connection.lastError(what));
    }

    // Binds a property's value; a relationship to a row inserted later in this save binds null for now
    // and sets deferred.
    bool bindProperty(SqliteStatement &statement, int parameter, const EntityDescription &entity, int index,
                      const QVariant &value, bool *deferred)
    {
        *deferred = false;
        if (!entity.isRelationshipIndex(index))
            return statement.bindAttribute(parameter, entity.attributeAt(index).type, value);
        if (!value.isValid())
            return statement.bind(parameter, QVariant());
        // A permanent ID already carries its row number. A temporary one is looked up among the
        // rows inserted so far: if temporary 4 became row 12, then 12 is bound. If it is not there
        // yet, null is bound, and the caller has to act on deferred or the relationship would stay
        // empty.
        const ManagedObjectID id = value.value<ManagedObjectID>();
        if (!id.isTemporary())
            return statement.bind(parameter, QVariant::fromValue<qint64>(id.rowId()));
        const auto it = m_result->rowIdsByTemporaryNumber.constFind(id.temporaryNumber());
        if (it != m_result->rowIdsByTemporaryNumber.constEnd())
            return statement.bind(parameter, QVariant::fromValue<qint64>(*it));
        *deferred = true;
        return statement.bind(parameter, QVariant());
    }

    bool insertRows()
    {
        for (const StoreChangeSet::Insert &insert : m_changes.inserts)
            if (!insertRow(insert))
                return false;
        return true;
    }

    bool insertRow(const StoreChangeSet::Insert &insert)
    {
        const EntityDescription &entity = *insert.entity;
        SqliteStatement statement =
            m_connection.statement(m_store.m_entitySql.value(entity.name()).insert, m_error);
        if (!statement.isValid())
            return false;
        // Parameters count from 1 and z_pk is not among them, so z_gid is 1 and property i is i +
        // 2. The loop stops at the first value that cannot be bound, before anything is written
        // for this row.
        bool ok = statement.bind(1, insert.globalIdentifier);
        QList<int> deferredIndexes;
        for (int i = 0; ok && i < entity.propertyCount(); ++i) {
            bool deferred = false;
            ok = bindProperty(statement, i + 2, entity, i, insert.values.value(i), &deferred);
            if (deferred)
                deferredIndexes.append(i);
        }
        if (!ok)
            return invalid(format("A value of a new %@ cannot be written.", entity.name()));
        if (!stepDone(statement, format("Inserting %@ failed", entity.name())))
            return false;
        // Read before another insert replaces it. Recording it at once lets the rows that follow
        // bind this one directly. A row that points to itself is still deferred, as its own number
        // was unknown when its values were bound.
        const qint64 rowId = m_connection.lastInsertRowId();
        m_result->rowIdsByTemporaryNumber.insert(insert.temporaryID.temporaryNumber(), rowId);
        for (int index : std::as_const(deferredIndexes))
            m_links.append({&entity, rowId, index,
                            insert.values.value(index).value<ManagedObjectID>().temporaryNumber()});
        // This entry covers the whole new row. A relationship filled in later by
        // linkDeferredRelationships() adds no update entry of its own.
        m_history.append(
            {HistoryChangeType::Insert, entity.name(), rowId, insert.globalIdentifier, QString()});
        return true;
    }

    // Runs when every insert has its number. If A is inserted as row 11 and points to B, which
    // follows as row 12, A's column was written as null and is set to 12 here. A number still
    // unknown now belongs to an object outside this change set, so the save fails instead of
    // keeping a null the program did not ask for.
    bool linkDeferredRelationships()
    {
        for (const PendingLink &link : std::as_const(m_links)) {
            const auto it = m_result->rowIdsByTemporaryNumber.constFind(link.temporaryNumber);
            if (it == m_result->rowIdsByTemporaryNumber.constEnd())
                return invalid(format("%@.%@ names an object that is not being saved.", link.entity->name(),
                                      link.entity->propertyName(link.index)));
            if (!m_connection.execute(
                    QStringLiteral("UPDATE %1 SET %2 = ? WHERE z_pk = ?")
                        .arg(SqliteQueryBuilder::quoted(link.entity->name()),
                             SqliteQueryBuilder::quoted(link.entity->propertyName(link.index))),
                    {QVariant::fromValue<qint64>(*it), QVariant::fromValue<qint64>(link.rowId)}, m_error))
                return false;
        }
        return true;
    }

    bool updateRows()
    {
        for (const StoreChangeSet::Update &update : m_changes.updates)
            if (!update.changedIndexes.isEmpty() && !updateRow(update))
                return false;
        return true;
    }

    // Writes only the changed columns, so another connection's changes to the rest of the row
    // survive. The text depends on which properties changed and in what order, and each
    // combination becomes a statement of its own in the cache. Values are looked up by property
    // index, not by position in changedIndexes.
    bool updateRow(const StoreChangeSet::Update &update)
    {
        const EntityDescription &entity = *update.entity;
        QStringList assignments;
        QStringList names;
        for (int index : update.changedIndexes) {
            assignments.append(SqliteQueryBuilder::quoted(entity.propertyName(index)) +
                               QStringLiteral(" = ?"));
            names.append(entity.propertyName(index));
        }
        SqliteStatement statement = m_connection.statement(
            QStringLiteral("UPDATE %1 SET %2 WHERE z_pk = ?")
                .arg(SqliteQueryBuilder::quoted(entity.name()), assignments.join(QStringLiteral(", "))),
            m_error);
        if (!statement.isValid())
            return false;
        bool ok = true;
        int parameter = 1;
        for (int index : update.changedIndexes) {
            bool deferred = false;
            ok = ok &&
                 bindProperty(statement, parameter++, entity, index, update.values.value(index), &deferred);
            // All inserts are done by now, so a temporary number that is still unknown will not
            // get a row later in this save. Unlike insertRow(), this cannot wait and has to fail.
            if (deferred)
                return invalid(format("%@.%@ names an object that is not being saved.", entity.name(),
                                      entity.propertyName(index)));
        }
        // The loop leaves parameter one past the last assignment, at the placeholder of z_pk: with
        // two changed properties they take 1 and 2 and the row number takes 3.
        ok = ok && statement.bind(parameter, QVariant::fromValue<qint64>(update.rowId));
        if (!ok)
            return invalid(format("A changed value of %@ cannot be written.", entity.name()));
        if (!stepDone(statement, format("Updating %@ failed", entity.name())))
            return false;
        // No matching row means it was deleted before this save. That is not a failure: the object
        // is reported in vanishedObjects, the rest of the save goes on, and the history gets no
        // entry for a write that did not happen.
        if (m_connection.changes() == 0)
            m_result->vanishedObjects.insert(ManagedObjectID::permanent(entity.name(), update.rowId));
        else
            m_history.append({HistoryChangeType::Update, entity.name(), update.rowId, update.globalIdentifier,
                              names.join(QLatin1Char(','))});
        return true;
    }

    bool deleteRows()
    {
        for (const StoreChangeSet::Delete &deletion : m_changes.deletes) {
            if (!m_connection.execute(QStringLiteral("DELETE FROM %1 WHERE z_pk = ?")
                                          .arg(SqliteQueryBuilder::quoted(deletion.entity->name())),
                                      {QVariant::fromValue<qint64>(deletion.rowId)}, m_error))
                return false;
            // A row that is already gone is what the caller wanted, so it is no error, but only a
            // delete that removed something enters the history.
            if (m_connection.changes() > 0)
                m_history.append({HistoryChangeType::Delete, deletion.entity->name(), deletion.rowId,
                                  deletion.globalIdentifier, QString()});
        }
        return true;
    }

    // A save that changed no row, for example one whose updates all hit vanished rows, writes no
    // transaction and leaves historyToken empty, as does a store without history tracking.
    bool recordHistory()
    {
        if (!m_store.m_description.historyTracking || m_history.isEmpty())
            return true;
        if (!m_connection.execute(
                QStringLiteral("INSERT INTO z_transaction (timestamp, author, context_name, connection, "
                               "context_id) VALUES (?, ?, ?, ?, ?)"),
                {QVariant::fromValue<qint64>(QDateTime::currentMSecsSinceEpoch()),
                 m_changes.author.isNull() ? QVariant() : QVariant(m_changes.author),
                 m_changes.contextName.isNull() ? QVariant() : QVariant(m_changes.contextName),
                 m_store.m_connectionIdentifier, QVariant::fromValue<quint64>(m_changes.contextIdentifier)},
                m_error))
            return false;
        // Kept in a variable because each z_change insert below replaces the connection's last row
        // number.
        const qint64 transaction = m_connection.lastInsertRowId();
        for (const HistoryRow &row : std::as_const(m_history)) {
            if (!m_connection.execute(
                    QStringLiteral("INSERT INTO z_change (transaction_id, change_type, entity, row_id, "
                                   "gid, updated_properties) VALUES (?, ?, ?, ?, ?, ?)"),
                    {QVariant::fromValue<qint64>(transaction), static_cast<int>(row.type), row.entity,
                     QVariant::fromValue<qint64>(row.rowId), row.globalIdentifier,
                     row.updatedProperties.isEmpty() ? QVariant() : QVariant(row.updatedProperties)},
                    m_error))
                return false;
        }
        m_result->historyToken = HistoryToken(m_store.m_identifier, transaction);
        return true;
    }

    SqlitePersistentStore &m_store;
    SqliteConnection &m_connection;
    const StoreChangeSet &m_changes;
    StoreSaveResult *m_result;
    KesErrorPtr *m_error;
    QList<PendingLink> m_links;
    QList<HistoryRow> m_history;
};

bool SqlitePersistentStore::writeChanges(const StoreChangeSet &changes, StoreSaveResult *result,
                                         KesErrorPtr *error)
{
    return ChangeWriter(*this, changes, result, error).write();
}

std::optional<StoreSaveResult> SqlitePersistentStore::save(const StoreChangeSet &changes, KesErrorPtr *error)
{
    // Returned only after a successful commit. On failure it is dropped with the row numbers it
    // gathered, since the rollback removes those rows again.
    StoreSaveResult result;
    {
        std::lock_guard lock(m_mutex);
        if (!requireOpen(error) || !m_connection->execute(QStringLiteral("BEGIN IMMEDIATE"), {}, error))
            return std::nullopt;
        // Changes and history commit together, so a reader never finds one without the other. The
        // rollback also covers a failed COMMIT, which can leave the transaction open and would
        // make the next BEGIN fail.
        if (!writeChanges(changes, &result, error) ||
            !m_connection->execute(QStringLiteral("COMMIT"), {}, error)) {
            m_connection->execute(QStringLiteral("ROLLBACK"), {}, nullptr);
            return std::nullopt;
        }
    }
    QVariantMap userInfo{{contextIdentifierKey, QVariant::fromValue<quint64>(changes.contextIdentifier)}};
    if (result.historyToken)
        userInfo.insert(historyTokenKey, QVariant::fromValue(*result.historyToken));
    // Posted after the commit and outside the locked block, so observers find the saved data and
    // can call back into the store without m_mutex being held by this save. A save without a
    // history token is announced too, just without that entry.
    NotificationCenter::defaultCenter().post(didCommitNotification, this, userInfo);
    return result;
}

std::optional<QList<HistoryTransaction>>
SqlitePersistentStore::history(const std::optional<HistoryToken> &after, KesErrorPtr *error)
{
    // Numbers mean something only within the store that gave them out, so a token with another
    // identifier is refused. A token without an identifier is accepted by its number alone, and no
    // token at all reads from the beginning.
    if (after && !after->storeIdentifier().isEmpty() && after->storeIdentifier() != m_identifier) {
        failStore(error, makeStoreError(
                             StoreErrorCode::HistoryTokenExpired,
                             format("The history token %@ belongs to another store.", after->description())));
        return std::nullopt;
    }
    std::lock_guard lock(m_mutex);
    if (!requireOpen(error))
        return std::nullopt;
    SqliteStatement statement = m_connection->statement(
        QStringLiteral(
            "SELECT t.z_pk, t.timestamp, t.author, t.context_name, t.connection, t.context_id, "
            "c.change_type, c.entity, c.row_id, c.gid, c.updated_properties FROM z_transaction t "
            "LEFT JOIN z_change c ON c.transaction_id = t.z_pk WHERE t.z_pk > ? ORDER BY t.z_pk, c.z_pk"),
        error);
    if (!statement.isValid() ||
        !statement.bind(1, QVariant::fromValue<qint64>(after ? after->transactionNumber() : 0)))
        return std::nullopt;
    QList<HistoryTransaction> transactions;
    int code = SQLITE_OK;
    while ((code = statement.step()) == SQLITE_ROW) {
        const qint64 number = statement.int64(0);
        // A new number starts a new transaction and an equal one adds to the last, so rows
        // numbered 5, 5, 6 give two transactions, the first with two changes. This works only
        // because the rows arrive in order of the number.
        if (transactions.isEmpty() || transactions.constLast().token.transactionNumber() != number) {
            HistoryTransaction transaction;
            transaction.token = HistoryToken(m_identifier, number);
            transaction.timestamp = QDateTime::fromMSecsSinceEpoch(statement.int64(1), Qt::UTC);
            transaction.author = statement.isNull(2) ? QString() : statement.text(2);
            transaction.contextName = statement.isNull(3) ? QString() : statement.text(3);
            transaction.connectionIdentifier = statement.text(4);
            transaction.contextIdentifier = static_cast<quint64>(statement.int64(5));
            transactions.append(std::move(transaction));
        }
        if (statement.isNull(6))
            continue;
        HistoryChange change;
        change.type = static_cast<HistoryChangeType>(statement.int64(6));
        change.objectID = ManagedObjectID::permanent(statement.text(7), statement.int64(8));
        change.globalIdentifier = statement.text(9);
        if (!statement.isNull(10))
            change.updatedProperties = statement.text(10).split(QLatin1Char(','));
        transactions.last().changes.append(std::move(change));
    }
    if (code != SQLITE_DONE) {
        failStore(error, m_connection->lastError(QStringLiteral("Reading the history failed")));
        return std::nullopt;
    }
    return transactions;
}

// Suited to marking the current position for a later history() call. If transactions up to 40 were
// written and then all deleted, this still answers 40, so the next one, 41, counts as new. Before
// the first transaction it answers 0.
std::optional<HistoryToken> SqlitePersistentStore::currentHistoryToken(KesErrorPtr *error)
{
    std::lock_guard lock(m_mutex);
    if (!requireOpen(error))
        return std::nullopt;
    // The sequence, not max(z_pk): it stays put when old history is deleted.
    std::optional<QList<QVariantList>> rows = m_connection->query(
        QStringLiteral("SELECT coalesce((SELECT seq FROM sqlite_sequence WHERE name = 'z_transaction'), 0)"),
        {}, error);
    if (!rows)
        return std::nullopt;
    return HistoryToken(m_identifier, rows->value(0).value(0).toLongLong());
}

bool SqlitePersistentStore::deleteHistory(const QDateTime &before, KesErrorPtr *error)
{
    // The comparison is strict, so a transaction stamped exactly at the cutoff stays.
    const QVariant cutoff = QVariant::fromValue<qint64>(before.toMSecsSinceEpoch());
    std::lock_guard lock(m_mutex);
    if (!requireOpen(error) || !m_connection->execute(QStringLiteral("BEGIN IMMEDIATE"), {}, error))
        return false;
    // Changes go first, because they are found through the timestamps of their transactions; with
    // those gone, the subquery would no longer find them.
    const bool ok =
        m_connection->execute(QStringLiteral("DELETE FROM z_change WHERE transaction_id IN "
                                             "(SELECT z_pk FROM z_transaction WHERE timestamp < ?)"),
                              {cutoff}, error) &&
        m_connection->execute(QStringLiteral("DELETE FROM z_transaction WHERE timestamp < ?"), {cutoff},
                              error) &&
        m_connection->execute(QStringLiteral("COMMIT"), {}, error);
    if (!ok)
        m_connection->execute(QStringLiteral("ROLLBACK"), {}, nullptr);
    return ok;
}

// Watching is an extra: if the second connection cannot be opened, the store works on without
// remote notifications and open() still succeeds. The connection and the starting number are set
// before the watcher exists, since its callback uses both.
void SqlitePersistentStore::startWatching()
{
    const QString path = m_description.url.toLocalFile();
    m_watchConnection = SqliteConnection::open(path, SqliteConnection::Mode::ReadOnly, nullptr);
    if (!m_watchConnection)
        return;
    std::optional<QList<QVariantList>> rows = m_watchConnection->query(
        QStringLiteral("SELECT coalesce(max(z_pk), 0) FROM z_transaction"), {}, nullptr);
    // Starts at the newest transaction present, so only later ones are announced and not the
    // history the store opened with.
    m_lastSeenTransaction = rows ? rows->value(0).value(0).toLongLong() : 0;
    m_watcher = std::make_unique<StoreFileWatcher>(
        path, [this] { checkForRemoteChanges(); }, kRemoteChangeFallbackInterval);
}

// Asks one query for the newest number after the last one seen and whether any of those
// transactions came from another connection. With 10 seen, an own save 11 and a foreign 12 give 12
// and 1, and a single notification covers both. It uses m_watchConnection without m_mutex, so a
// running save does not hold it up on that lock.
void SqlitePersistentStore::checkForRemoteChanges()
{
    std::optional<QList<QVariantList>> rows = m_watchConnection->query(
        QStringLiteral(
            "SELECT max(z_pk), coalesce(max(connection <> ?), 0) FROM z_transaction WHERE z_pk > ?"),
        {m_connectionIdentifier, QVariant::fromValue<qint64>(m_lastSeenTransaction)}, nullptr);
    // An aggregate query answers one row even when nothing matches, with a NULL maximum, so
    // validity is what tells that nothing is new. After a failed query the last number seen stays
    // as it was and the next look covers the same range.
    if (!rows || rows->isEmpty() || !rows->constFirst().value(0).isValid())
        return;
    // Moved on before the test for foreign saves, so this connection's own transactions are not
    // looked at again.
    m_lastSeenTransaction = rows->constFirst().value(0).toLongLong();
    if (rows->constFirst().value(1).toLongLong() == 0)
        return; // only this connection's own saves
    NotificationCenter::defaultCenter().post(
        remoteChangeNotification, this,
        {{storeURLKey, m_description.url},
         {historyTokenKey, QVariant::fromValue(HistoryToken(m_identifier, m_lastSeenTransaction))}});
}

} // namespace platform
