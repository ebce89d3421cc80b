#include "Platform/store/linux/SqliteConnection.h"

#include "Platform/foundation/StringFormat.h"
#include "Platform/store/DecimalNumber.h"
#include "Platform/store/StoreError.h"

#include <QFile>
#include <QVariantMap>

#include <sqlite3.h>

namespace platform {

namespace {

// How long SQLite keeps retrying a lock held by another connection before a statement fails as
// busy: 10 seconds.
constexpr int kBusyTimeoutMs = 10000;
constexpr int kShortDecimalLength = 64;

// Compares two decimal texts by value. Texts the store wrote are short ASCII, read without allocating.
int compareDecimalCollation(void *, int sizeA, const void *a, int sizeB, const void *b)
{
    // Both views are alive during the comparison, so each operand needs its own buffer and its own
    // fallback string; the returned view only points into one of them.
    const auto view = [](int size, const void *data, char16_t *buffer, QString *fallback) -> QStringView {
        const auto *bytes = static_cast<const unsigned char *>(data);
        if (size <= kShortDecimalLength) {
            for (int i = 0; i < size; ++i)
                buffer[i] = bytes[i];
            return QStringView(buffer, size);
        }
        *fallback = QString::fromUtf8(static_cast<const char *>(data), size);
        return *fallback;
    };
    char16_t bufferA[kShortDecimalLength];
    char16_t bufferB[kShortDecimalLength];
    QString fallbackA;
    QString fallbackB;
    return DecimalNumber::compareText(view(sizeA, a, bufferA, &fallbackA),
                                      view(sizeB, b, bufferB, &fallbackB));
}

// Without a handle there is no connection to ask for a message, so the text comes from the bare
// result code.
KesErrorPtr sqliteError(sqlite3 *database, int code, const QString &what)
{
    const QString message =
        database ? QString::fromUtf8(sqlite3_errmsg(database)) : QString::fromUtf8(sqlite3_errstr(code));
    const int extended = database ? sqlite3_extended_errcode(database) : code;
    return KesError::make(StoreErrorDomain, static_cast<qint64>(StoreErrorCode::Sqlite),
                          {{KesLocalizedDescriptionKey, format("%@: %@", what, message)},
                           {StoreSqliteResultCodeKey, extended}});
}

} // namespace

std::unique_ptr<SqliteConnection> SqliteConnection::open(const QString &path, Mode mode, KesErrorPtr *error)
{
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (mode) {
    case Mode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    case Mode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case Mode::Memory:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY;
        break;
    }
    sqlite3 *database = nullptr;
    const QByteArray name = mode == Mode::Memory ? QByteArray(":memory:") : QFile::encodeName(path);
    const int code = sqlite3_open_v2(name.constData(), &database, flags, nullptr);
    if (code != SQLITE_OK) {
        // A failed open usually still yields a handle. The message is read from it first and then
        // it is closed; closing null does nothing.
        failStore(error, sqliteError(database, code, format("Cannot open %@", path)));
        sqlite3_close_v2(database);
        return nullptr;
    }
    sqlite3_extended_result_codes(database, 1);
    sqlite3_busy_timeout(database, kBusyTimeoutMs);
    // A collation belongs to the connection, not to the file, so each new handle must register it
    // before it runs a statement that names it.
    sqlite3_create_collation_v2(database, "kes_decimal", SQLITE_UTF8, nullptr, compareDecimalCollation,
                                nullptr);
    return std::unique_ptr<SqliteConnection>(new SqliteConnection(database));
}

SqliteConnection::SqliteConnection(sqlite3 *database) : m_database(database) {}

SqliteConnection::~SqliteConnection()
{
    // Finalized before the close, because sqlite3_close_v2 keeps a connection alive for as long as
    // it has unfinalized statements.
    for (sqlite3_stmt *statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
    sqlite3_close_v2(m_database);
}

bool SqliteConnection::execute(const QString &sql, KesErrorPtr *error)
{
    char *message = nullptr;
    const int code = sqlite3_exec(m_database, sql.toUtf8().constData(), nullptr, nullptr, &message);
    // The copy sqlite3_exec allocates is not used, as sqliteError() reads the message from the
    // handle, but it must still be freed.
    sqlite3_free(message);
    if (code != SQLITE_OK)
        return failStore(error, sqliteError(m_database, code, format("Statement failed (%@)", sql.left(80))));
    return true;
}

// The cache key is the exact SQL text, and a repeated text gets the same compiled statement. Two
// handles for one text therefore share their position and bindings and must not be stepped in
// turns. A text that fails to compile is not cached.
SqliteStatement SqliteConnection::statement(const QString &sql, KesErrorPtr *error)
{
    sqlite3_stmt *statement = m_statements.value(sql);
    if (!statement) {
        const QByteArray utf8 = sql.toUtf8();
        const int code = sqlite3_prepare_v3(m_database, utf8.constData(), static_cast<int>(utf8.size()),
                                            SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        if (code != SQLITE_OK) {
            failStore(error, sqliteError(m_database, code, format("Cannot prepare (%@)", sql.left(80))));
            return SqliteStatement();
        }
        m_statements.insert(sql, statement);
    }
    return SqliteStatement(statement, m_database);
}

bool SqliteConnection::execute(const QString &sql, const QVariantList &parameters, KesErrorPtr *error)
{
    SqliteStatement statement = this->statement(sql, error);
    if (!statement.isValid())
        return false;
    if (!statement.bindAll(parameters))
        return failStore(error, makeStoreError(StoreErrorCode::InvalidRequest,
                                               format("A parameter of (%@) cannot be bound.", sql.left(80))));
    int code = statement.step();
    // Result rows are stepped over and dropped, since a statement has finished only once it
    // reports SQLITE_DONE.
    while (code == SQLITE_ROW)
        code = statement.step();
    if (code != SQLITE_DONE)
        return failStore(error, sqliteError(m_database, code, format("Statement failed (%@)", sql.left(80))));
    return true;
}

std::optional<QList<QVariantList>> SqliteConnection::query(const QString &sql, const QVariantList &parameters,
                                                           KesErrorPtr *error)
{
    SqliteStatement statement = this->statement(sql, error);
    if (!statement.isValid())
        return std::nullopt;
    if (!statement.bindAll(parameters)) {
        failStore(error, makeStoreError(StoreErrorCode::InvalidRequest,
                                        format("A parameter of (%@) cannot be bound.", sql.left(80))));
        return std::nullopt;
    }
    // No match gives an empty list; only a failure gives nullopt, and rows read before the failure
    // are discarded.
    QList<QVariantList> rows;
    int code = SQLITE_OK;
    while ((code = statement.step()) == SQLITE_ROW) {
        QVariantList row;
        const int columns = statement.columnCount();
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row.append(statement.value(i));
        rows.append(std::move(row));
    }
    if (code != SQLITE_DONE) {
        failStore(error, sqliteError(m_database, code, format("Query failed (%@)", sql.left(80))));
        return std::nullopt;
    }
    return rows;
}

qint64 SqliteConnection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_database);
}

// Counts the rows of the latest INSERT, UPDATE or DELETE, so it must be read before the next one.
// An UPDATE counts the rows it matched, even where the value stays the same.
int SqliteConnection::changes() const
{
    return sqlite3_changes(m_database);
}

KesErrorPtr SqliteConnection::lastError(const QString &what) const
{
    return sqliteError(m_database, sqlite3_errcode(m_database), what);
}

} // namespace platform
