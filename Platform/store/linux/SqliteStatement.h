#pragma once

// A prepared SQLite statement borrowed from its connection's cache: values are only ever bound as
// parameters, and the statement is reset (bindings cleared) when the handle goes.

#include "Platform/store/EntityDescription.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3_stmt *statement, sqlite3 *database);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement &operator=(SqliteStatement &&other) noexcept;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    bool isValid() const { return m_statement != nullptr; }

    /// Binds a plain value to the 1-based parameter: invalid as NULL, booleans and integers as
    /// integers, doubles as reals, strings as UTF-8 text, byte arrays as blobs (an empty one as an empty
    /// blob, not NULL). False for a value of another kind.
    bool bind(int index, const QVariant &value);
    bool bindAll(const QVariantList &values, int firstIndex = 1);
    /// Binds an attribute value (in its value type) in the form the store keeps it.
    bool bindAttribute(int index, AttributeType type, const QVariant &value);

    /// SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    int columnCount() const;
    bool isNull(int column) const;
    qint64 int64(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;
    /// The column as a plain value: qint64, double, QString, QByteArray or invalid for NULL.
    QVariant value(int column) const;
    /// The column read back into an attribute's value type (invalid for NULL or unreadable data).
    QVariant attributeValue(int column, AttributeType type) const;

    /// The form an attribute value is kept in (qint64, QString or QByteArray; invalid for nil).
    static QVariant storageValue(AttributeType type, const QVariant &value);

private:
    void release();

    sqlite3_stmt *m_statement = nullptr;
    sqlite3 *m_database = nullptr;
};

} // namespace platform
