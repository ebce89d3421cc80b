/*
 * Keeps a folder mirror's progress and conflict data in SQLite tables behind one connection that
 * the object owns. open() creates the tables and ties the file to one store; after that the
 * getters query and the setters write directly, with nothing cached in memory. Setters called
 * between begin() and commit() take effect together, while one called outside commits by itself.
 * The getters have no error result: a failed query reads as zero, an empty list or map, or no
 * value.
 */
#include "Platform/store/linux/FolderMirrorState.h"

#include "Platform/store/linux/SqliteConnection.h"

namespace platform {

namespace {

// The primary keys are what lets INSERT OR REPLACE overwrite instead of adding a second row: one
// stamp per entity, gid and property, one tombstone per entity and gid. IF NOT EXISTS leaves the
// tables of an existing file as they are, so a column added here does not reach such a file.
const QString kSchema = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value);"
    "CREATE TABLE IF NOT EXISTS imported (machine TEXT PRIMARY KEY, sequence INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS clocks (entity TEXT NOT NULL, gid TEXT NOT NULL, property TEXT NOT NULL,"
    " time INTEGER NOT NULL, machine TEXT NOT NULL, PRIMARY KEY (entity, gid, property));"
    "CREATE TABLE IF NOT EXISTS tombstones (entity TEXT NOT NULL, gid TEXT NOT NULL, time INTEGER NOT NULL,"
    " machine TEXT NOT NULL, PRIMARY KEY (entity, gid));"
    "CREATE TABLE IF NOT EXISTS pending (entity TEXT NOT NULL, gid TEXT NOT NULL, property TEXT NOT NULL,"
    " destination TEXT NOT NULL, PRIMARY KEY (entity, gid, property));");

} // namespace

// Answers null when the connection, the tables or the store identifier cannot be had, so a caller
// never gets an object whose file is not tied to its store.
std::unique_ptr<FolderMirrorState> FolderMirrorState::open(const QString &path,
                                                           const QString &storeIdentifier, KesErrorPtr *error)
{
    std::unique_ptr<SqliteConnection> connection =
        SqliteConnection::open(path, SqliteConnection::Mode::ReadWrite, error);
    if (!connection || !connection->execute(QStringLiteral("PRAGMA journal_mode=WAL;"), error) ||
        !connection->execute(kSchema, error))
        return nullptr;
    const std::optional<QList<QVariantList>> rows =
        connection->query(QStringLiteral("SELECT value FROM meta WHERE key = 'store'"), {}, error);
    if (!rows)
        return nullptr;
    // No row means a new file. The tables are emptied in one transaction before the identifier is
    // written, so a stop between the two leaves no identifier and the next open empties them
    // again. With meta gone, the exported transaction is back at 0, the next sequence at 1 and the
    // snapshot due.
    if (rows->isEmpty() || rows->first().value(0).toString() != storeIdentifier) {
        // Another store's memory would skip this store's history or claim imports it never saw.
        if (!connection->execute(
                QStringLiteral("BEGIN; DELETE FROM meta; DELETE FROM imported; DELETE FROM clocks;"
                               " DELETE FROM tombstones; DELETE FROM pending; COMMIT;"),
                error) ||
            !connection->execute(QStringLiteral("INSERT INTO meta (key, value) VALUES ('store', ?)"),
                                 {storeIdentifier}, error))
            return nullptr;
    }
    // Uses new because the constructor is private and std::make_unique could not reach it.
    return std::unique_ptr<FolderMirrorState>(new FolderMirrorState(std::move(connection)));
}

FolderMirrorState::FolderMirrorState(std::unique_ptr<SqliteConnection> connection)
    : m_connection(std::move(connection))
{}

FolderMirrorState::~FolderMirrorState() = default;

// IMMEDIATE takes SQLite's write lock now, so a competing writer shows up here and not halfway
// through the batch. Transactions do not nest: a second begin() before commit() or rollback()
// fails.
bool FolderMirrorState::begin(KesErrorPtr *error)
{
    return m_connection->execute(QStringLiteral("BEGIN IMMEDIATE"), error);
}

bool FolderMirrorState::commit(KesErrorPtr *error)
{
    return m_connection->execute(QStringLiteral("COMMIT"), error);
}

// Takes no error because it follows a failure whose error the caller already holds.
void FolderMirrorState::rollback()
{
    m_connection->execute(QStringLiteral("ROLLBACK"), nullptr);
}

// A key never written, a failed query and a stored zero all come out as 0, so the numbers kept
// here have to be ones for which 0 means "nothing yet".
qint64 FolderMirrorState::metaNumber(const QString &key) const
{
    const std::optional<QList<QVariantList>> rows =
        m_connection->query(QStringLiteral("SELECT value FROM meta WHERE key = ?"), {key}, nullptr);
    return rows && !rows->isEmpty() ? rows->first().value(0).toLongLong() : 0;
}

bool FolderMirrorState::setMetaNumber(const QString &key, qint64 value, KesErrorPtr *error)
{
    return m_connection->execute(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)"),
                                 {key, value}, error);
}

qint64 FolderMirrorState::exportedTransaction() const
{
    return metaNumber(QStringLiteral("exported"));
}

bool FolderMirrorState::setExportedTransaction(qint64 number, KesErrorPtr *error)
{
    return setMetaNumber(QStringLiteral("exported"), number, error);
}

// Sequences start at 1, because 0 is what a missing key gives and what importers take for "no file
// seen". Reading does not use the number up; the caller stores the next one after writing its
// file.
qint64 FolderMirrorState::nextSequence() const
{
    return qMax<qint64>(1, metaNumber(QStringLiteral("sequence")));
}

bool FolderMirrorState::setNextSequence(qint64 sequence, KesErrorPtr *error)
{
    return setMetaNumber(QStringLiteral("sequence"), sequence, error);
}

bool FolderMirrorState::snapshotWritten() const
{
    return metaNumber(QStringLiteral("snapshot")) != 0;
}

// Set once for the store; the flag goes away only when open() clears the file for another store.
bool FolderMirrorState::setSnapshotWritten(KesErrorPtr *error)
{
    return setMetaNumber(QStringLiteral("snapshot"), 1, error);
}

// A machine that is missing from the map has had nothing imported, and callers read it as sequence
// 0.
QMap<QString, qint64> FolderMirrorState::importedSequences() const
{
    QMap<QString, qint64> sequences;
    const std::optional<QList<QVariantList>> rows =
        m_connection->query(QStringLiteral("SELECT machine, sequence FROM imported"), {}, nullptr);
    if (rows) {
        for (const QVariantList &row : *rows)
            sequences.insert(row.value(0).toString(), row.value(1).toLongLong());
    }
    return sequences;
}

// Replaces the former number without comparing, so the caller has to pass the highest sequence it
// has applied.
bool FolderMirrorState::setImportedSequence(const QString &machine, qint64 sequence, KesErrorPtr *error)
{
    return m_connection->execute(
        QStringLiteral("INSERT OR REPLACE INTO imported (machine, sequence) VALUES (?, ?)"),
        {machine, sequence}, error);
}

// Holds only the properties with a recorded stamp. A missing one means that no write is known, and
// the importer then takes whatever value arrives.
QMap<QString, SyncStamp> FolderMirrorState::clocks(const QString &entity,
                                                   const QString &globalIdentifier) const
{
    QMap<QString, SyncStamp> clocks;
    const std::optional<QList<QVariantList>> rows = m_connection->query(
        QStringLiteral("SELECT property, time, machine FROM clocks WHERE entity = ? AND gid = ?"),
        {entity, globalIdentifier}, nullptr);
    if (rows) {
        for (const QVariantList &row : *rows)
            clocks.insert(row.value(0).toString(),
                          SyncStamp{row.value(1).toLongLong(), row.value(2).toString()});
    }
    return clocks;
}

// Overwrites without looking at the former stamp; which write wins has to be decided before the
// call.
bool FolderMirrorState::setClock(const QString &entity, const QString &globalIdentifier,
                                 const QString &property, const SyncStamp &stamp, KesErrorPtr *error)
{
    return m_connection->execute(
        QStringLiteral(
            "INSERT OR REPLACE INTO clocks (entity, gid, property, time, machine) VALUES (?, ?, ?, ?, ?)"),
        {entity, globalIdentifier, property, stamp.time, stamp.machine}, error);
}

bool FolderMirrorState::removeClocks(const QString &entity, const QString &globalIdentifier,
                                     KesErrorPtr *error)
{
    return m_connection->execute(QStringLiteral("DELETE FROM clocks WHERE entity = ? AND gid = ?"),
                                 {entity, globalIdentifier}, error);
}

std::optional<SyncStamp> FolderMirrorState::tombstone(const QString &entity,
                                                      const QString &globalIdentifier) const
{
    const std::optional<QList<QVariantList>> rows = m_connection->query(
        QStringLiteral("SELECT time, machine FROM tombstones WHERE entity = ? AND gid = ?"),
        {entity, globalIdentifier}, nullptr);
    if (!rows || rows->isEmpty())
        return std::nullopt;
    return SyncStamp{rows->first().value(0).toLongLong(), rows->first().value(1).toString()};
}

// Leaves the row's clocks in place; callers pair it with removeClocks() in one transaction so that
// a deleted row keeps no stamps.
bool FolderMirrorState::setTombstone(const QString &entity, const QString &globalIdentifier,
                                     const SyncStamp &stamp, KesErrorPtr *error)
{
    return m_connection->execute(
        QStringLiteral("INSERT OR REPLACE INTO tombstones (entity, gid, time, machine) VALUES (?, ?, ?, ?)"),
        {entity, globalIdentifier, stamp.time, stamp.machine}, error);
}

bool FolderMirrorState::removeTombstone(const QString &entity, const QString &globalIdentifier,
                                        KesErrorPtr *error)
{
    return m_connection->execute(QStringLiteral("DELETE FROM tombstones WHERE entity = ? AND gid = ?"),
                                 {entity, globalIdentifier}, error);
}

QList<FolderMirrorState::PendingReference> FolderMirrorState::pendingReferences() const
{
    QList<PendingReference> references;
    const std::optional<QList<QVariantList>> rows = m_connection->query(
        QStringLiteral("SELECT entity, gid, property, destination FROM pending"), {}, nullptr);
    if (rows) {
        for (const QVariantList &row : *rows)
            references.append({row.value(0).toString(), row.value(1).toString(), row.value(2).toString(),
                               row.value(3).toString()});
    }
    return references;
}

// A property has one waiting destination at most: if it waits for A and then B is set, only B
// remains.
bool FolderMirrorState::setPendingReference(const PendingReference &reference, KesErrorPtr *error)
{
    return m_connection->execute(
        QStringLiteral(
            "INSERT OR REPLACE INTO pending (entity, gid, property, destination) VALUES (?, ?, ?, ?)"),
        {reference.entity, reference.globalIdentifier, reference.property, reference.destinationIdentifier},
        error);
}

// Deleting nothing still succeeds in SQL, so callers may use it for references that never had to
// wait.
bool FolderMirrorState::removePendingReference(const QString &entity, const QString &globalIdentifier,
                                               const QString &property, KesErrorPtr *error)
{
    return m_connection->execute(
        QStringLiteral("DELETE FROM pending WHERE entity = ? AND gid = ? AND property = ?"),
        {entity, globalIdentifier, property}, error);
}

} // namespace platform
