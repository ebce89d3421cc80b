#pragma once

// A model, the one store it is opened with, the view context on the main queue, and the store's mirror
// when it is mirrored. Loading opens the store as described; removing the store closes it, after which
// the contexts' fetches and saves fail.
//
// Notification (sender: the container, posted on any thread): eventChangedNotification when the mirror
// starts or ends a run; user info eventUserInfoKey holds the StoreMirrorEvent.

#include "Platform/foundation/KesError.h"
#include "Platform/store/StoreDescription.h"
#include "Platform/store/StoreMirror.h"
#include "Platform/store/StoreModel.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace platform {

class ObjectContext;
class PersistentStore;

class PersistentContainer {
public:
    static const QString eventChangedNotification;
    static const QString eventUserInfoKey;

    PersistentContainer(QString name, std::shared_ptr<const StoreModel> model);
    ~PersistentContainer();
    PersistentContainer(const PersistentContainer &) = delete;
    PersistentContainer &operator=(const PersistentContainer &) = delete;

    const QString &name() const { return m_name; }
    const std::shared_ptr<const StoreModel> &model() const { return m_model; }
    const StoreDescription &persistentStoreDescription() const { return m_description; }
    void setPersistentStoreDescription(const StoreDescription &description) { m_description = description; }

    /// Opens the store (once; later calls answer true). Mirroring that cannot start is logged and the
    /// store opens without it; only a store that cannot open fails the load.
    bool loadPersistentStores(KesErrorPtr *error);
    /// The loaded store; null before a load and after removePersistentStores().
    const std::shared_ptr<PersistentStore> &persistentStore() const { return m_store; }
    /// The main-queue context; null before a load.
    const std::shared_ptr<ObjectContext> &viewContext() const { return m_viewContext; }
    /// A new context on a private queue over the loaded store; null before a load.
    std::shared_ptr<ObjectContext> newBackgroundContext() const;
    bool isMirrored() const { return m_mirror != nullptr; }
    /// The mirror's StoreMirror::originOfObject; none without a mirror.
    std::optional<StoreMirror::Origin> mirrorOriginOfObject(const QString &entityName,
                                                            const QString &globalIdentifier) const;

    /// Stops the mirror and closes the store.
    void removePersistentStores();
    /// Deletes a store file with its companion files (write-ahead log, shared memory); a missing file
    /// is no error. The store must not be open.
    static bool destroyPersistentStore(const QUrl &url, KesErrorPtr *error);

private:
    QString m_name;
    std::shared_ptr<const StoreModel> m_model;
    StoreDescription m_description;
    std::shared_ptr<PersistentStore> m_store;
    std::shared_ptr<ObjectContext> m_viewContext;
    std::shared_ptr<StoreMirror> m_mirror;
};

} // namespace platform
