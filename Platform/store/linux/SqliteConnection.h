#pragma once

// One SQLite connection with a cache of prepared statements. Used by one thread at a time (the store
// serialises its callers). Registers the collation "kes_decimal" that orders decimal attributes by value.

#include "Platform/foundation/KesError.h"
#include "Platform/store/linux/SqliteStatement.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

class SqliteConnection {
public:
    enum class Mode { ReadWrite, ReadOnly, Memory };

    /// Opens (a read-write connection creates the file). Nothing is written by opening.
    static std::unique_ptr<SqliteConnection> open(const QString &path, Mode mode, KesErrorPtr *error);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    /// Runs statements without parameters (schema, pragmas, transaction control).
    bool execute(const QString &sql, KesErrorPtr *error);
    /// Runs one statement with its values bound in order.
    bool execute(const QString &sql, const QVariantList &parameters, KesErrorPtr *error);
    /// Runs a query and answers every row's column values.
    std::optional<QList<QVariantList>> query(const QString &sql, const QVariantList &parameters,
                                             KesErrorPtr *error);
    /// The statement, prepared once and kept for the life of the connection.
    SqliteStatement statement(const QString &sql, KesErrorPtr *error);

    qint64 lastInsertRowId() const;
    int changes() const;
    /// An error of code Sqlite for the connection's last failure: "<what>: <SQLite's message>".
    KesErrorPtr lastError(const QString &what) const;

private:
    explicit SqliteConnection(sqlite3 *database);

    sqlite3 *m_database;
    QHash<QString, sqlite3_stmt *> m_statements;
};

} // namespace platform
