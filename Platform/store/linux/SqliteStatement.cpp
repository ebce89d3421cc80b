/*
 * Wraps a prepared SQLite statement and converts between Qt values and the forms kept in the file.
 * Values go in through storageValue() and bind(), and come back through attributeValue(), so the
 * two conversions must change together. The usual order is to bind, call step() until it stops
 * returning SQLITE_ROW, and read columns only while on a row. Parameters count from 1, columns
 * from 0. The handle does not finalize the statement; it resets it when destroyed or assigned
 * over.
 */
#include "Platform/store/linux/SqliteStatement.h"

#include "Platform/plist/PropertyList.h"
#include "Platform/store/DecimalNumber.h"

#include <QDateTime>
#include <QVariantMap>

#include <sqlite3.h>

namespace platform {

SqliteStatement::SqliteStatement(sqlite3_stmt *statement, sqlite3 *database)
    : m_statement(statement), m_database(database)
{}

SqliteStatement::~SqliteStatement()
{
    release();
}

SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept
    : m_statement(other.m_statement), m_database(other.m_database)
{
    // Leaves the source without a statement, so its destructor does not reset the one that now
    // belongs here.
    other.m_statement = nullptr;
}

SqliteStatement &SqliteStatement::operator=(SqliteStatement &&other) noexcept
{
    // Without this test, assigning a handle to itself would release its statement and lose it.
    if (this != &other) {
        release();
        m_statement = other.m_statement;
        m_database = other.m_database;
        other.m_statement = nullptr;
    }
    return *this;
}

// Resets but does not finalize, so the statement can be used again by its owner. A SELECT left on
// a row would keep its read transaction open, and clearing the bindings stops old values from
// showing up in the next use.
void SqliteStatement::release()
{
    if (m_statement) {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        m_statement = nullptr;
    }
}

bool SqliteStatement::bind(int index, const QVariant &value)
{
    // In Qt 6 isNull() does not look inside the held value, so a null QString is not caught here
    // and is bound as empty text.
    if (!value.isValid() || value.isNull())
        return sqlite3_bind_null(m_statement, index) == SQLITE_OK;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return sqlite3_bind_int64(m_statement, index, value.toBool() ? 1 : 0) == SQLITE_OK;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return sqlite3_bind_int64(m_statement, index, value.toLongLong()) == SQLITE_OK;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return sqlite3_bind_int64(m_statement, index, static_cast<sqlite3_int64>(value.toULongLong())) ==
               SQLITE_OK;
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(m_statement, index, value.toDouble()) == SQLITE_OK;
    case QMetaType::QString: {
        const QByteArray utf8 = value.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once; the local array is gone before
        // step() runs. The same holds for the blob below.
        return sqlite3_bind_text(m_statement, index, utf8.constData(), static_cast<int>(utf8.size()),
                                 SQLITE_TRANSIENT) == SQLITE_OK;
    }
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        // sqlite3_bind_blob() stores NULL when given a null pointer, so an empty blob is bound by
        // its length alone.
        if (data.isEmpty())
            return sqlite3_bind_zeroblob(m_statement, index, 0) == SQLITE_OK;
        return sqlite3_bind_blob(m_statement, index, data.constData(), static_cast<int>(data.size()),
                                 SQLITE_TRANSIENT) == SQLITE_OK;
    }
    default:
        return false;
    }
}

// Stops at the first value that cannot be bound, leaving the earlier ones bound. Three values with
// firstIndex 2 fill parameters 2, 3 and 4.
bool SqliteStatement::bindAll(const QVariantList &values, int firstIndex)
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (!bind(firstIndex + static_cast<int>(i), values[i]))
            return false;
    }
    return true;
}

// Gives each attribute type its single stored form: true becomes 1, and a date one second after
// the epoch becomes 1000. SqliteSchema uses it for column defaults too, so defaults and bound
// values look alike.
QVariant SqliteStatement::storageValue(AttributeType type, const QVariant &value)
{
    if (!value.isValid())
        return QVariant();
    switch (type) {
    case AttributeType::String:
        return value.toString();
    case AttributeType::Boolean:
        return QVariant::fromValue<qint64>(value.toBool() ? 1 : 0);
    case AttributeType::Integer32:
    case AttributeType::Integer64:
        return QVariant::fromValue<qint64>(value.toLongLong());
    case AttributeType::Decimal:
        return value.value<DecimalNumber>().toString();
    case AttributeType::Date:
        return QVariant::fromValue<qint64>(value.toDateTime().toMSecsSinceEpoch());
    case AttributeType::Binary:
        return value.toByteArray();
    case AttributeType::Dictionary:
        return PropertyList::toData(value.toMap(), PropertyList::Format::Binary);
    }
    return QVariant();
}

bool SqliteStatement::bindAttribute(int index, AttributeType type, const QVariant &value)
{
    return bind(index, storageValue(type, value));
}

int SqliteStatement::step()
{
    return sqlite3_step(m_statement);
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(m_statement);
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

qint64 SqliteStatement::int64(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

QString SqliteStatement::text(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    // Asked after sqlite3_column_text(), because that call may convert the column and the byte
    // count has to describe the converted UTF-8.
    const int size = sqlite3_column_bytes(m_statement, column);
    return data ? QString::fromUtf8(data, size) : QString();
}

QByteArray SqliteStatement::blob(int column) const
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    // SQLite returns a null pointer for an empty blob as well as for NULL. Both become an empty,
    // non-null array here, so callers who care must ask isNull() first.
    return data ? QByteArray(data, size) : QByteArray("");
}

QVariant SqliteStatement::value(int column) const
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qint64>(int64(column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_statement, column);
    case SQLITE_TEXT:
        return text(column);
    case SQLITE_BLOB:
        return blob(column);
    default:
        return QVariant();
    }
}

QVariant SqliteStatement::attributeValue(int column, AttributeType type) const
{
    // Must come before the getters: they may convert the column, after which its type can no
    // longer be relied on.
    if (isNull(column))
        return QVariant();
    switch (type) {
    case AttributeType::String:
        return text(column);
    case AttributeType::Boolean:
        return int64(column) != 0;
    case AttributeType::Integer32:
        return static_cast<qint32>(int64(column));
    case AttributeType::Integer64:
        return QVariant::fromValue<qint64>(int64(column));
    case AttributeType::Decimal: {
        const std::optional<DecimalNumber> number = DecimalNumber::fromString(text(column));
        // Text that is no decimal reads back as not-a-number, which keeps it distinct from NULL.
        return QVariant::fromValue(number.value_or(DecimalNumber::notANumber()));
    }
    case AttributeType::Date:
        return QDateTime::fromMSecsSinceEpoch(int64(column), Qt::UTC);
    case AttributeType::Binary:
        return blob(column);
    case AttributeType::Dictionary: {
        const QVariant parsed = PropertyList::fromData(blob(column));
        // A blob that does not hold a dictionary reads back as an invalid value, the same as NULL.
        return parsed.typeId() == QMetaType::QVariantMap ? parsed : QVariant();
    }
    }
    return QVariant();
}

} // namespace platform
