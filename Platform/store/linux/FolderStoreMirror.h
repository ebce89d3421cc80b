#pragma once

// The store mirror of this system: machines share a folder (one the user's folder-sync program keeps in
// step between them) and each writes the rows its program changed as change files there, and imports
// the files of the others under the mirror's import author. See SyncChangeFile for the files and
// FolderMirrorState for what it remembers.
//
// Conflicts: every mirrored property carries the stamp (change time, machine) of its last write, and the
// later stamp wins property by property, as contexts merge; a deletion wins over every write stamped
// before it, and a write stamped after a deletion brings the row back with the values it carries (an
// exported row always carries all of its properties).
//
// Runs: export first (so the program's newest writes are stamped before anything is compared), then
// import, then pruning (own files every live peer has imported and that are older than the horizon;
// the store's history that is exported and older than the horizon), then the peer file. A file that is
// incomplete, a conflicted copy or otherwise unreadable is skipped and tried again at the next run; the
// machine's later files wait for it. The folder is watched (QFileSystemWatcher) and polled, since
// inotify misses changes made on network and FUSE file systems.

#include "Platform/store/PersistentStore.h"
#include "Platform/store/StoreMirror.h"
#include "Platform/store/linux/FolderMirrorState.h"
#include "Platform/store/linux/SyncChangeFile.h"
#include "Platform/notification/NotificationCenter.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class QFileSystemWatcher;
class QObject;
class QThread;
class QTimer;

namespace platform {

class FolderStoreMirror : public StoreMirror {
public:
    struct Settings {
        /// Runs in the background: on the folder's changes, the store's commits and every poll. Off,
        /// runs happen only through synchronize().
        bool background = true;
        std::chrono::milliseconds pollInterval{30000};
        /// The quiet time after a change before a run.
        std::chrono::milliseconds debounce{500};
        /// Change files and history are kept at least this long.
        qint64 pruneHorizonSeconds = 7 * 86400;
        /// A machine that has not written its peer file for this long no longer holds back pruning.
        qint64 staleHorizonSeconds = 60 * 86400;
        /// An unreadable file counts as a failure once it has stayed unchanged this long.
        qint64 settleSeconds = 60;
        /// The clock of stamps and horizons (the system clock in UTC when empty).
        std::function<QDateTime()> clock;
        /// The name the other machines show for this one (the host name when empty).
        QString machineName;
    };

    /// The folder the user chose (empty: none); the mirror works in its subfolder kSubfolderName.
    FolderStoreMirror(QString folder, StoreMirrorOptions options, Settings settings);
    ~FolderStoreMirror() override;

    static const QString kSubfolderName;

    bool start(const StoreDescription &description, std::shared_ptr<const StoreModel> model,
               EventHandler handler, KesErrorPtr *error) override;
    void stop() override;
    /// The machine of the row's newest stamp, with the name its name file gives; none while a run holds
    /// the mirror for longer than a moment.
    std::optional<Origin> originOfObject(const QString &entityName, const QString &globalIdentifier) override;

    /// One run on the calling thread; false with the first failure (the runs are reported as well).
    bool synchronize(KesErrorPtr *error = nullptr);
    /// This store's name in the folder's files (empty before start()).
    QString machine() const;
    QString syncFolder() const;

private:
    struct FileEntry {
        qint64 sequence = 0;
        QString name;
        bool snapshot = false;
    };
    struct Listing {
        QHash<QString, QList<FileEntry>> changeFiles; ///< by machine, ascending sequence
        QHash<QString, QString> peerFiles;            ///< by machine
    };

    QDateTime now() const;
    bool listFolder(Listing *listing, KesErrorPtr *error) const;
    bool exportChanges(const Listing &listing, bool *didWork, KesErrorPtr *error);
    bool writeChangeFiles(QList<SyncRecord> records, bool snapshot, KesErrorPtr *error);
    bool snapshotRecords(QList<SyncRecord> *records, KesErrorPtr *error);
    bool recordForRow(const EntityDescription &entity, const StoreRow &row,
                      const QHash<QString, qint64> &marked, SyncRecord *record, KesErrorPtr *error);
    bool importChanges(const Listing &listing, bool *didWork, KesErrorPtr *error);
    /// Whether the program saved since the last export.
    bool hasUnexportedWrites() const;
    void prune(const Listing &listing);
    void writePeerFile();
    /// This machine's name file, when it is missing or says another name.
    void writeNameFile();
    void report(StoreMirrorEvent::Type type, bool succeeded, const KesErrorPtr &error);
    void requestRun();
    void setUpWatching();

    QString m_folder;
    StoreMirrorOptions m_options;
    Settings m_settings;

    mutable std::timed_mutex m_runMutex; ///< one run at a time; guards everything below
    EventHandler m_handler;
    std::shared_ptr<const StoreModel> m_model;
    std::shared_ptr<PersistentStore> m_store;
    std::unique_ptr<FolderMirrorState> m_state;
    QString m_machine;
    bool m_lastRunFailed[3] = {false, false, false};
    /// Unreadable files by name: size and modification time when first met, and when.
    struct BadFile {
        qint64 size = -1;
        QDateTime modified;
        QDateTime since;
    };
    QHash<QString, BadFile> m_badFiles;
    QMap<QString, qint64> m_writtenSeen;
    QDateTime m_peerFileWritten;
    QDateTime m_historyPruned;
    NotificationObservation m_commitObservation;

    QThread *m_thread = nullptr;
    QObject *m_anchor = nullptr; ///< lives on m_thread; the watcher and timers are its children
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_debounceTimer = nullptr;
};

} // namespace platform
