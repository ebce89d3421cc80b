#pragma once

// The store side of mirroring a store to a shared place, so that several stores (machines) see each
// other's rows. A mirror works through a store object of its own on the same file: what it imports is
// then a commit of another connection, which reaches the application's contexts as a remote change
// with the import author in the history, exactly like any other connection's save.
//
// Rows are matched across stores by their global identifier (ManagedObject::globalIdentifier()); the
// mirror exports the history of the program's own transactions and imports into an ObjectContext with
// importTransactionAuthor, inserting imported rows under their original global identifiers.

#include "Platform/foundation/KesError.h"
#include "Platform/store/StoreDescription.h"
#include "Platform/store/StoreMirrorEvent.h"
#include "Platform/store/StoreModel.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

class StoreMirror {
public:
    using EventHandler = std::function<void(const StoreMirrorEvent &event)>;

    /// The transaction authors of the mirror's own saves: what it imports, and bookkeeping of exports.
    static const QString importTransactionAuthor;
    static const QString exportTransactionAuthor;

    /// The domain of a mirror's errors and its codes (the ones the sync log explains); a failure of
    /// single files is code PartialFailure with the per-file errors under partialErrorsByItemKey.
    static const QString errorDomain;
    static const QString partialErrorsByItemKey;
    enum ErrorCode : qint64 {
        InternalError = 1,
        PartialFailure = 2,
        /// The folder is missing, or its file system is not mounted.
        FolderUnavailable = 3,
        /// Reading or writing failed.
        InputOutputFailure = 4,
        /// No folder is set.
        FolderNotSet = 9,
        /// The folder's file system is full.
        StorageFull = 25,
        /// The folder may not be read or written.
        PermissionDenied = 32,
    };

    /// The machine that last wrote a row: its identifier in the mirror and the name it gives itself (empty
    /// when it gives none).
    struct Origin {
        QString machine;
        QString name;

        bool operator==(const Origin &) const = default;
    };

    virtual ~StoreMirror();
    /// Starts mirroring the store file of the description (a mirror does not mirror in-memory stores).
    /// The handler may run on any thread.
    virtual bool start(const StoreDescription &description, std::shared_ptr<const StoreModel> model,
                       EventHandler handler, KesErrorPtr *error) = 0;
    /// Stops; once it returns the handler is never called again.
    virtual void stop() = 0;
    /// Which machine last wrote the row, as far as the mirror knows; none by default. May wait briefly for
    /// a run.
    virtual std::optional<Origin> originOfObject(const QString &entityName, const QString &globalIdentifier);
};

} // namespace platform
