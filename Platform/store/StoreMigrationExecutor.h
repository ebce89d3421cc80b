#pragma once

// What a schema migration step may do to the store file: run statements and queries whose values are
// always bound as parameters. The step runs inside the transaction that also moves the schema version,
// so a failing step leaves the file exactly at its old version.

#include "Platform/foundation/KesError.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>

namespace platform {

class StoreMigrationExecutor {
public:
    virtual ~StoreMigrationExecutor();
    /// Runs one statement; each value of `parameters` binds to the next "?" in order.
    virtual bool execute(const QString &sql, const QVariantList &parameters, KesErrorPtr *error) = 0;
    /// Runs a query; every row as its column values (qint64, double, QString, QByteArray or invalid).
    virtual std::optional<QList<QVariantList>> query(const QString &sql, const QVariantList &parameters,
                                                     KesErrorPtr *error) = 0;
};

} // namespace platform
