#pragma once

// Errors of the persistent store: one domain, a code per kind of failure, and SQLite's own result code
// and message in the user information where SQLite refused something.

#include "Platform/foundation/KesError.h"

#include <QString>

namespace platform {

inline const QString StoreErrorDomain = QStringLiteral("KesStoreErrorDomain");
/// User-information key of the SQLite result code (extended code) of an error of code Sqlite.
inline const QString StoreSqliteResultCodeKey = QStringLiteral("KesStoreSqliteResultCode");

enum class StoreErrorCode : qint64 {
    Sqlite = 1,              ///< SQLite refused an operation
    NewerSchema = 2,         ///< the file was written by a newer schema than this program reads
    NotOpen = 3,             ///< the store was closed, or never opened
    InvalidModel = 4,        ///< the model contradicts itself
    InvalidRequest = 5,      ///< a fetch names an unknown entity or key, or a value of the wrong kind
    MigrationFailed = 6,     ///< a schema migration step failed; the file is left at its old version
    NotAStore = 7,           ///< the file is a database of some other program
    FileSystem = 8,          ///< a file or folder could not be removed or created
    HistoryTokenExpired = 9, ///< a history token of another store (or of a destroyed one)
    ForeignObject = 10,      ///< an object of another context was handed to a context
};

KesErrorPtr makeStoreError(StoreErrorCode code, const QString &description, KesErrorPtr underlying = nullptr);

/// Stores the error through the out-parameter when there is one; always answers false, so that failure
/// paths can end in `return failStore(error, ...)`.
bool failStore(KesErrorPtr *out, KesErrorPtr error);

} // namespace platform
