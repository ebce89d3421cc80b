#pragma once

// The tables of a store file and how they follow the model: one table per entity ("z_pk" row number,
// "z_gid" global identifier, a column per attribute and per to-one relationship), the metadata table
// "z_metadata" (property-list values by key), and the history tables "z_transaction" and "z_change".
// The model's schema version lives in the metadata; a file of a newer version is never touched.

#include "Platform/foundation/KesError.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace platform {

class EntityDescription;
class SqliteConnection;
class StoreModel;

class SqliteSchema {
public:
    /// The file's schema version: 0 for an empty database. Fails (code NotAStore) for a database that
    /// holds tables of some other program, and with SQLite's error for a file that is no database.
    static std::optional<int> storedVersion(SqliteConnection &connection, KesErrorPtr *error);
    /// Inside a transaction the caller opened: creates the tables of a new file, or runs the migration
    /// steps above `storedVersion` and adds what the model has and the file lacks; records the version.
    static bool prepare(SqliteConnection &connection, const StoreModel &model, int storedVersion,
                        KesErrorPtr *error);

    /// A metadata value as a binary property list, and back.
    static QByteArray encodeMetadataValue(const QVariant &value, KesErrorPtr *error);
    static QVariant decodeMetadataValue(const QByteArray &data);

    /// "CREATE TABLE"'s column definition of a stored property.
    static QString columnDefinition(const EntityDescription &entity, int propertyIndex);
};

} // namespace platform
