/*
 * Exchanges a store's changes with other machines through change files in a shared folder. A
 * commit, a folder change or a poll restarts a quiet timer, which runs synchronize() on the
 * mirror's thread: list the folder, export the program's own history, import the other machines'
 * files, prune, and publish how far it has read. Stamps per property, kept in FolderMirrorState,
 * decide which write wins. start() must come before synchronize(), and stop() ends thread and
 * store. m_runMutex guards store, state and handler; the timers and the watcher belong to the
 * mirror's thread.
 */
#include "Platform/store/linux/FolderStoreMirror.h"

#include "Platform/foundation/StringFormat.h"
#include "Platform/store/ObjectContext.h"
#include "Platform/store/linux/SqlitePersistentStore.h"
#include "Platform/syslog/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <algorithm>

namespace platform {

namespace {

// A file is closed at 2000 records or once its estimated payload reaches 24 MiB. The size is
// tested before a record is added, so the last record may carry the file past that mark.
constexpr int kMaxRecordsPerFile = 2000;
constexpr qint64 kMaxPayloadBytesPerFile = 24LL * 1024 * 1024;
// One day. It has to stay below staleHorizonSeconds, or a machine with nothing new to report would
// be taken for gone by its peers.
constexpr qint64 kPeerHeartbeatSeconds = 86400;
constexpr qint64 kHistoryPruneIntervalSeconds = 3600;

KesErrorPtr mirrorError(qint64 code, const QString &description, KesErrorPtr underlying = nullptr)
{
    QVariantMap info{{KesLocalizedDescriptionKey, description}};
    if (underlying)
        info.insert(KesUnderlyingErrorKey, QVariant::fromValue(underlying));
    return KesError::make(StoreMirror::errorDomain, code, info);
}

// Answers false in every case, so a caller can store the error and leave in one return statement;
// out may be null.
bool fail(KesErrorPtr *out, KesErrorPtr error)
{
    if (out)
        *out = std::move(error);
    return false;
}

void logError(const QString &message)
{
    systemLogWrite(QStringLiteral("[ERROR] FolderStoreMirror: ") + message);
}

// The key is split again at its first slash, so an entity name must not contain one, while an
// identifier may.
QString rowKey(const QString &entity, const QString &globalIdentifier)
{
    return entity + QLatin1Char('/') + globalIdentifier;
}

// An estimate made before encoding: 300 bytes of data count as 416 and 10 units of text as 46,
// three bytes being the most that one UTF-16 unit needs in UTF-8.
qint64 approximateSize(const QVariant &value)
{
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray().size() * 4 / 3 + 16;
    if (value.typeId() == QMetaType::QString)
        return value.toString().size() * 3 + 16;
    return 32;
}

} // namespace

const QString FolderStoreMirror::kSubfolderName = QStringLiteral("kestrix-sync");

FolderStoreMirror::FolderStoreMirror(QString folder, StoreMirrorOptions options, Settings settings)
    : m_folder(std::move(folder)), m_options(std::move(options)), m_settings(std::move(settings))
{}

// Also runs after an explicit stop(), which then finds neither thread nor store and changes
// nothing.
FolderStoreMirror::~FolderStoreMirror()
{
    stop();
}

// The time for file dates, peer age, pruning and settling. Property stamps do not come from here
// but from the timestamps of the store's history.
QDateTime FolderStoreMirror::now() const
{
    return m_settings.clock ? m_settings.clock() : QDateTime::currentDateTimeUtc();
}

// Takes the run mutex, so it waits while a synchronize() is under way.
QString FolderStoreMirror::machine() const
{
    std::lock_guard lock(m_runMutex);
    return m_machine;
}

QString FolderStoreMirror::syncFolder() const
{
    return m_folder.isEmpty() ? QString() : QDir(m_folder).filePath(kSubfolderName);
}

// Sends two events with one identifier, the first without an end date and the second with the
// outcome, so a listener can pair them. Callers hold m_runMutex meanwhile: a handler that waits
// for another thread's call into this mirror would block both.
void FolderStoreMirror::report(StoreMirrorEvent::Type type, bool succeeded, const KesErrorPtr &error)
{
    if (!m_handler)
        return;
    StoreMirrorEvent event;
    event.identifier = QUuid::createUuid();
    event.type = type;
    event.storeIdentifier = m_store ? m_store->identifier() : QString();
    event.startDate = QDateTime::currentDateTimeUtc();
    m_handler(event);
    event.endDate = QDateTime::currentDateTimeUtc();
    event.succeeded = succeeded;
    event.error = succeeded ? nullptr : error;
    m_handler(event);
}

// Answers true and ignores the new handler if the mirror already runs. False means that the store
// or its state file could not be opened. Trouble with the folder only goes out as a failed Setup
// event, and the mirror keeps running because synchronize() looks at the folder anew each time.
bool FolderStoreMirror::start(const StoreDescription &description, std::shared_ptr<const StoreModel> model,
                              EventHandler handler, KesErrorPtr *error)
{
    std::unique_lock lock(m_runMutex);
    if (m_store)
        return true;
    if (description.inMemory)
        return fail(error, mirrorError(StoreMirror::InternalError,
                                       QStringLiteral("A store in memory is not mirrored.")));
    // A connection of its own: what it imports reaches the program's contexts as another connection's
    // commit, and the program's commits reach it as remote changes, which start an export.
    StoreDescription own = description;
    own.mirrorOptions.reset();
    own.historyTracking = true;
    own.remoteChangeNotifications = true;
    std::shared_ptr<SqlitePersistentStore> store = SqlitePersistentStore::open(own, model, error);
    if (!store)
        return false;
    const QString machine = SyncChangeFileCodec::machineForStoreIdentifier(store->identifier());
    std::unique_ptr<FolderMirrorState> state = FolderMirrorState::open(
        description.url.toLocalFile() + QStringLiteral("-sync"), store->identifier(), error);
    // Tested before any member is set, so a failed start leaves m_store null and can be repeated.
    // The store is already open here and has to be closed on the way out.
    if (machine.isEmpty() || !state) {
        store->close();
        if (machine.isEmpty())
            return fail(error, mirrorError(StoreMirror::InternalError,
                                           QStringLiteral("The store has no identifier.")));
        return false;
    }
    m_handler = std::move(handler);
    m_model = std::move(model);
    m_store = store;
    m_state = std::move(state);
    m_machine = machine;

    // The conditions build on each other: a folder must be set, exist and pass its check before
    // the subfolder is made and checked in turn. Whether setupError is filled at the end decides
    // how the report turns out.
    KesErrorPtr setupError;
    if (m_folder.isEmpty())
        setupError = mirrorError(StoreMirror::FolderNotSet, QStringLiteral("No sync folder is set."));
    else if (!QFileInfo(m_folder).isDir())
        setupError = mirrorError(StoreMirror::FolderUnavailable,
                                 format("The sync folder %@ is missing or not mounted.", m_folder));
    else if (SyncChangeFileCodec::checkFolderIsPrivate(m_folder, false, &setupError) &&
             SyncChangeFileCodec::makePrivateFolder(syncFolder(), &setupError) &&
             SyncChangeFileCodec::checkFolderIsPrivate(syncFolder(), true, &setupError))
        // A write a crash cut short left its temporary file; nobody will ever rename it.
        SyncChangeFileCodec::removeLeftoverTemporaryFiles(syncFolder(), m_machine);
    report(StoreMirrorEvent::Type::Setup, !setupError, setupError);

    // requestRun() does nothing while m_anchor is null, so commits that arrive before the thread
    // is up start no run. The timer started in setUpWatching() covers them.
    m_commitObservation = NotificationObservation(PersistentStore::remoteChangeNotification, m_store.get(),
                                                  [this](const Notification &) { requestRun(); });
    const bool background = m_settings.background && !m_folder.isEmpty();
    lock.unlock();
    if (background) {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("com.harrowind.kestrix.folder-mirror"));
        // Gives the mirror's thread an object to receive calls and to own timers and watcher. It
        // has no parent, as moveToThread() requires, and is deleted when the thread finishes.
        m_anchor = new QObject;
        m_anchor->moveToThread(m_thread);
        QObject::connect(m_thread, &QThread::finished, m_anchor, &QObject::deleteLater);
        m_thread->start();
        // Waits until watcher and timers exist, so a request made after start() returns finds the
        // debounce timer.
        QMetaObject::invokeMethod(
            m_anchor, [this] { setUpWatching(); }, Qt::BlockingQueuedConnection);
    }
    return true;
}

void FolderStoreMirror::setUpWatching()
{
    // On the mirror's thread.
    m_watcher = new QFileSystemWatcher(m_anchor);
    // The mirror's own new files set this off as well. The chain ends because a run with nothing
    // new writes no change file and leaves unchanged peer and name files alone.
    QObject::connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_anchor, [this] { requestRun(); });
    m_debounceTimer = new QTimer(m_anchor);
    m_debounceTimer->setSingleShot(true);
    m_debounceTimer->setInterval(m_settings.debounce);
    QObject::connect(m_debounceTimer, &QTimer::timeout, m_anchor, [this] {
        // The folder may have been absent at the start, and the watcher drops a directory that is
        // removed, so each run adds it again if it is missing from the list.
        if (!m_watcher->directories().contains(syncFolder()) && QFileInfo(syncFolder()).isDir())
            m_watcher->addPath(syncFolder());
        synchronize();
    });
    // Starts runs even when the watcher reports nothing, for example while the folder does not
    // exist yet. It goes through the debounce timer, so a poll and a burst of changes share one
    // run.
    auto *poll = new QTimer(m_anchor);
    poll->setInterval(m_settings.pollInterval);
    QObject::connect(poll, &QTimer::timeout, m_anchor, [this] { m_debounceTimer->start(); });
    poll->start();
    if (QFileInfo(syncFolder()).isDir())
        m_watcher->addPath(syncFolder());
    // The first run needs no change to set it off and picks up what happened while the mirror was
    // off.
    m_debounceTimer->start();
}

void FolderStoreMirror::requestRun()
{
    // Any thread; restarts the quiet time on the mirror's thread.
    if (QObject *anchor = m_anchor)
        QMetaObject::invokeMethod(anchor, [this] {
            // Null once stop() has cleared it, so a request still in the queue by then does
            // nothing.
            if (m_debounceTimer)
                m_debounceTimer->start();
        });
}

// Must not be called on the mirror's thread, and so not from a handler running there: the blocking
// call below would wait for itself. It waits for a run in progress, because the posted cleanup
// comes after it in that thread's queue.
void FolderStoreMirror::stop()
{
    m_commitObservation.reset();
    if (m_thread) {
        QMetaObject::invokeMethod(
            m_anchor,
            [this] {
                // The pointers are cleared before the objects go, and the deletion happens on the
                // thread that owns the timers, as Qt demands.
                m_debounceTimer = nullptr;
                m_watcher = nullptr;
                qDeleteAll(m_anchor->children());
            },
            Qt::BlockingQueuedConnection);
        // From here on requestRun() posts nothing more; the object itself is deleted through the
        // thread's finished signal.
        m_anchor = nullptr;
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    // Taken only after the thread has ended. If it were held during the wait, a run waiting for
    // the same mutex could never finish.
    std::lock_guard lock(m_runMutex);
    m_handler = nullptr;
    m_state.reset();
    if (m_store) {
        m_store->close();
        m_store.reset();
    }
}

// Adds to *listing, so callers pass an empty one. It repeats the folder checks of start(), because
// a folder can be unmounted or change its permissions between runs.
bool FolderStoreMirror::listFolder(Listing *listing, KesErrorPtr *error) const
{
    if (m_folder.isEmpty())
        return fail(error, mirrorError(StoreMirror::FolderNotSet, QStringLiteral("No sync folder is set.")));
    const QString folder = syncFolder();
    if (!QFileInfo(m_folder).isDir() || !QFileInfo(folder).isDir())
        return fail(error, mirrorError(StoreMirror::FolderUnavailable,
                                       format("The sync folder %@ is missing or not mounted.", m_folder)));
    // Anyone who can write into the folder could plant rows and replace this machine's files.
    if (!SyncChangeFileCodec::checkFolderIsPrivate(m_folder, false, error) ||
        !SyncChangeFileCodec::checkFolderIsPrivate(folder, true, error))
        return false;
    QDir dir(folder);
    if (!dir.isReadable())
        return fail(error,
                    mirrorError(StoreMirror::PermissionDenied, format("Cannot read the folder %@.", folder)));
    // Only names of the fixed patterns count: temporary files, conflicted copies and anything else the
    // folder holds are never read.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        QString machine;
        FileEntry entry;
        entry.name = name;
        if (SyncChangeFileCodec::parseChangeFileName(name, &machine, &entry.sequence, &entry.snapshot))
            listing->changeFiles[machine].append(entry);
        else if (SyncChangeFileCodec::parsePeerFileName(name, &machine))
            listing->peerFiles.insert(machine, name);
    }
    // Callers depend on ascending sequences: importChanges() looks for gaps, exportChanges() uses
    // the first and last entry, and prune() stops at the first file still needed.
    for (QList<FileEntry> &files : listing->changeFiles)
        std::sort(files.begin(), files.end(),
                  [](const FileEntry &a, const FileEntry &b) { return a.sequence < b.sequence; });
    return true;
}

// Exports before it imports, so the program's latest writes have their stamps when foreign values
// are compared with them. A failed export does not keep the import from being tried.
bool FolderStoreMirror::synchronize(KesErrorPtr *error)
{
    std::lock_guard lock(m_runMutex);
    if (!m_store)
        return fail(error,
                    mirrorError(StoreMirror::InternalError, QStringLiteral("The mirror is not running.")));
    // Makes the subfolder when the shared folder has appeared only after start(). Errors are
    // dropped here because listFolder() checks the same things and reports them.
    if (!m_folder.isEmpty() && QFileInfo(m_folder).isDir() &&
        SyncChangeFileCodec::checkFolderIsPrivate(m_folder, false, nullptr))
        SyncChangeFileCodec::makePrivateFolder(syncFolder(), nullptr);
    Listing listing;
    KesErrorPtr listError;
    const bool listed = listFolder(&listing, &listError);

    bool exported = false;
    KesErrorPtr exportError = listError;
    const bool exportOk = listed && exportChanges(listing, &exported, &exportError);
    // A run that succeeds without work stays silent, except after a failure: if run 1 fails and
    // runs 2 and 3 find nothing to do, run 2 reports success and run 3 nothing.
    if (!exportOk || exported || m_lastRunFailed[2])
        report(StoreMirrorEvent::Type::Export, exportOk, exportError);
    m_lastRunFailed[2] = !exportOk;

    bool imported = false;
    KesErrorPtr importError = listError;
    const bool importOk = listed && importChanges(listing, &imported, &importError);
    if (!importOk || imported || m_lastRunFailed[1])
        report(StoreMirrorEvent::Type::Import, importOk, importError);
    m_lastRunFailed[1] = !importOk;

    if (listed) {
        // Listed again because the export may have added files and other machines may have written
        // meanwhile. The peer file comes after the import, so it already names the files just
        // read.
        Listing fresh;
        if (listFolder(&fresh, nullptr))
            prune(fresh);
        writePeerFile();
        writeNameFile();
    }
    // If both halves failed, the caller gets the export's error; the import's went out in its
    // event.
    if (!exportOk)
        return fail(error, exportError);
    if (!importOk)
        return fail(error, importError);
    return true;
}

// Writes the whole row, not just the changed properties, so a machine that has never seen the row
// can create it from one record. The stamp of each property tells the reader which values are
// news.
bool FolderStoreMirror::recordForRow(const EntityDescription &entity, const StoreRow &row,
                                     const QHash<QString, qint64> &marked, SyncRecord *record,
                                     KesErrorPtr *error)
{
    record->entity = entity.name();
    record->globalIdentifier = row.globalIdentifier;
    const QMap<QString, SyncStamp> clocks = m_state->clocks(entity.name(), row.globalIdentifier);
    for (int index = 0; index < entity.propertyCount(); ++index) {
        const QString &property = entity.propertyName(index);
        SyncPropertyValue value;
        // Say marked holds name at 500 and the state holds color at 300: name goes out with 500
        // and color keeps 300 and the machine that wrote it. A property without a recorded write
        // gets time 0.
        if (marked.contains(property))
            value.stamp = SyncStamp{marked.value(property), m_machine};
        else
            value.stamp = clocks.value(property, SyncStamp{0, m_machine});
        const QVariant stored = row.values.value(index);
        if (entity.isRelationshipIndex(index)) {
            // Row numbers mean something only in this store, so the destination is written as its
            // global identifier. Nil and a row that no longer exists both give an empty string,
            // which the reader takes as a cleared relationship.
            const auto id = stored.value<ManagedObjectID>();
            QString destination;
            if (stored.isValid() && !id.isNull()) {
                const EntityDescription *target =
                    m_model->entity(entity.relationshipAt(index).destinationEntity);
                const std::optional<QList<StoreRow>> rows =
                    target ? m_store->fetchRows(*target, {id.rowId()}, error) : std::nullopt;
                if (!rows)
                    return false;
                if (!rows->isEmpty())
                    destination = rows->first().globalIdentifier;
            }
            value.value = destination;
        } else {
            value.value = stored;
        }
        record->values.insert(property, value);
    }
    return true;
}

bool FolderStoreMirror::snapshotRecords(QList<SyncRecord> *records, KesErrorPtr *error)
{
    for (const EntityDescription &entity : m_model->entities()) {
        const std::optional<QList<StoreRow>> rows = m_store->fetchRows(FetchRequest(entity.name()), 0, error);
        if (!rows)
            return false;
        for (const StoreRow &row : *rows) {
            SyncRecord record;
            // No marks are passed, so the stamps are the recorded ones; exportChanges() then puts
            // the new change times over them.
            if (!recordForRow(entity, row, {}, &record, error))
                return false;
            records->append(std::move(record));
        }
    }
    return true;
}

// Splits the records over numbered files: 4500 small records become files of 2000, 2000 and 500.
// An empty snapshot still writes one file, so that readers have something to jump to; an empty
// ordinary list writes none.
bool FolderStoreMirror::writeChangeFiles(QList<SyncRecord> records, bool snapshot, KesErrorPtr *error)
{
    qsizetype begin = 0;
    while (begin < records.size() || (snapshot && records.isEmpty() && begin == 0)) {
        SyncChangeFile file;
        file.machine = m_machine;
        file.sequence = m_state->nextSequence();
        // Only the first file of a snapshot is one: a reader that jumps to it reads on in order.
        file.snapshot = snapshot && begin == 0;
        file.created = now();
        qint64 bytes = 0;
        qsizetype end = begin;
        // The size is tested before the next record is added, so at least one goes into each file
        // however large it is, and the loop always gets on.
        while (end < records.size() && end - begin < kMaxRecordsPerFile && bytes < kMaxPayloadBytesPerFile) {
            for (const SyncPropertyValue &value : std::as_const(records[end].values))
                bytes += approximateSize(value.value);
            ++end;
        }
        file.records = records.mid(begin, end - begin);
        const QByteArray data = SyncChangeFileCodec::encodeChangeFile(file, *m_model);
        if (!SyncChangeFileCodec::writeFileAtomically(
                syncFolder(), SyncChangeFileCodec::changeFileName(m_machine, file.sequence, file.snapshot),
                data, error))
            return false;
        // Committed at once: a later failure must not hand the same number to different contents.
        if (!m_state->setNextSequence(file.sequence + 1, error))
            return false;
        // Only the empty snapshot comes here without records; leaving now keeps it to one file.
        if (end == begin)
            break;
        begin = end;
    }
    return true;
}

// Reads the history after the last exported transaction, reduces it to one state per row, writes
// the files and only then records the progress. *didWork is set when files were written, not when
// only the exported number moved on.
bool FolderStoreMirror::exportChanges(const Listing &listing, bool *didWork, KesErrorPtr *error)
{
    const qint64 exportedNumber = m_state->exportedTransaction();
    const std::optional<QList<HistoryTransaction>> history =
        m_store->history(HistoryToken(m_store->identifier(), exportedNumber), error);
    if (!history)
        return false;
    // The program's own writes, collapsed per row: the change time of each written property, and the
    // rows deleted.
    QHash<QString, QHash<QString, qint64>> marked;
    QHash<QString, std::pair<QString, QString>> markedRows; // key → (entity, global identifier)
    QHash<QString, qint64> deleted;
    for (const HistoryTransaction &transaction : *history) {
        // Imported changes must not go out again: they would carry this machine's stamp and beat
        // the writes they came from.
        if (transaction.author == importTransactionAuthor || transaction.author == exportTransactionAuthor)
            continue;
        const qint64 time = transaction.timestamp.toMSecsSinceEpoch();
        for (const HistoryChange &change : transaction.changes) {
            const QString entityName = change.objectID.entityName();
            const EntityDescription *entity = m_model->entity(entityName);
            // Without a global identifier other machines could not tell which row is meant.
            if (!entity || change.globalIdentifier.isEmpty())
                continue;
            const QString key = rowKey(entityName, change.globalIdentifier);
            // The last event wins. An insert at 100 and an update of name at 200 mark name with
            // 200 and the rest with 100; a delete at 300 leaves just the deletion. An insert after
            // a delete takes the deletion back.
            if (change.type == HistoryChangeType::Delete) {
                marked.remove(key);
                markedRows.remove(key);
                deleted.insert(key, time);
                continue;
            }
            deleted.remove(key);
            markedRows.insert(key, {entityName, change.globalIdentifier});
            QHash<QString, qint64> &properties = marked[key];
            if (change.type == HistoryChangeType::Insert) {
                for (int index = 0; index < entity->propertyCount(); ++index)
                    properties.insert(entity->propertyName(index), time);
            } else {
                for (const QString &property : change.updatedProperties) {
                    // The history may name a property that the model does not have; it could not
                    // be encoded from the row.
                    if (entity->propertyIndex(property) >= 0)
                        properties.insert(property, time);
                }
            }
        }
    }
    // Counts the skipped transactions too, so the next run does not read them again.
    const qint64 lastNumber = history->isEmpty() ? exportedNumber : history->last().token.transactionNumber();
    const bool snapshot = !m_state->snapshotWritten();
    // A kill between the rename of a file and the record of the next number leaves that file behind:
    // the next number is past every file of this machine present, so no number is ever written twice.
    const QList<FileEntry> written = listing.changeFiles.value(m_machine);
    if (!written.isEmpty() && written.last().sequence >= m_state->nextSequence() &&
        !m_state->setNextSequence(written.last().sequence + 1, error))
        return false;
    // A live peer that missed files this machine has pruned gets a snapshot of every row.
    bool peerNeedsSnapshot = false;
    if (!snapshot) {
        const QList<FileEntry> own = listing.changeFiles.value(m_machine);
        const qint64 lastWritten = m_state->nextSequence() - 1;
        for (auto it = listing.peerFiles.cbegin(); it != listing.peerFiles.cend(); ++it) {
            if (it.key() == m_machine)
                continue;
            const std::optional<QByteArray> data =
                SyncChangeFileCodec::readFile(QDir(syncFolder()).filePath(it.value()), 1024 * 1024, nullptr);
            const std::optional<SyncPeerFile> peer =
                data ? SyncChangeFileCodec::decodePeerFile(*data, nullptr) : std::nullopt;
            // A peer silent for longer than the horizon does not count, or one machine that is
            // gone for good could ask for snapshots forever.
            if (!peer || peer->machine != it.key() ||
                peer->updated.secsTo(now()) > m_settings.staleHorizonSeconds)
                continue;
            const qint64 seen = peer->seen.value(m_machine, 0);
            if (seen >= lastWritten)
                continue;
            // If a peer has seen 4 and the oldest file here is 7, it lacks 5 and 6. A snapshot
            // file above 4 already serves it, so a new one is made only when there is none.
            const bool missing = own.isEmpty() || own.first().sequence > seen + 1;
            const bool served = std::any_of(own.cbegin(), own.cend(), [seen](const FileEntry &entry) {
                return entry.snapshot && entry.sequence > seen;
            });
            if (missing && !served)
                peerNeedsSnapshot = true;
        }
    }
    // The window may hold nothing but imports; moving the exported number past them is then all
    // there is to do.
    if (!snapshot && !peerNeedsSnapshot && marked.isEmpty() && deleted.isEmpty()) {
        if (lastNumber != exportedNumber && !m_state->setExportedTransaction(lastNumber, error))
            return false;
        return true;
    }

    QList<SyncRecord> records;
    if (snapshot || peerNeedsSnapshot) {
        if (!snapshotRecords(&records, error))
            return false;
        // The rows this window changed carry the window's change times.
        for (SyncRecord &record : records) {
            const QHash<QString, qint64> properties =
                marked.value(rowKey(record.entity, record.globalIdentifier));
            for (auto it = properties.cbegin(); it != properties.cend(); ++it)
                record.values[it.key()].stamp = SyncStamp{it.value(), m_machine};
        }
    } else {
        for (auto it = markedRows.cbegin(); it != markedRows.cend(); ++it) {
            const EntityDescription *entity = m_model->entity(it.value().first);
            const std::optional<QList<StoreRow>> rows =
                m_store->fetchRowsWithGlobalIdentifier(*entity, it.value().second, error);
            if (!rows)
                return false;
            if (rows->isEmpty())
                continue; // deleted since; the deletion follows in the history
            SyncRecord record;
            if (!recordForRow(*entity, rows->first(), marked.value(it.key()), &record, error))
                return false;
            records.append(std::move(record));
        }
    }
    // Deletions carry just identity and stamp, since the row's values are gone.
    for (auto it = deleted.cbegin(); it != deleted.cend(); ++it) {
        SyncRecord record;
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        record.entity = it.key().left(slash);
        record.globalIdentifier = it.key().mid(slash + 1);
        record.deleted = true;
        record.deletedStamp = SyncStamp{it.value(), m_machine};
        records.append(record);
    }
    if (!writeChangeFiles(records, snapshot || peerNeedsSnapshot, error))
        return false;
    *didWork = true;

    // The state follows the files on purpose. After a stop in between, the next run writes the
    // same changes with the same stamps under new numbers, and readers skip equal stamps; the
    // other way round, the changes would be lost. Clocks, tombstones and exported number go into
    // one transaction so that they stay in step.
    if (!m_state->begin(error))
        return false;
    bool ok = true;
    for (auto it = marked.cbegin(); ok && it != marked.cend(); ++it) {
        // marked and markedRows gain and lose their keys together, so this lookup finds an entry.
        const auto &[entityName, gid] = markedRows.value(it.key());
        for (auto property = it.value().cbegin(); ok && property != it.value().cend(); ++property)
            ok = m_state->setClock(entityName, gid, property.key(), SyncStamp{property.value(), m_machine},
                                   error);
    }
    for (auto it = deleted.cbegin(); ok && it != deleted.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        ok = m_state->setTombstone(it.key().left(slash), it.key().mid(slash + 1),
                                   SyncStamp{it.value(), m_machine}, error) &&
             m_state->removeClocks(it.key().left(slash), it.key().mid(slash + 1), error);
    }
    ok = ok && m_state->setExportedTransaction(lastNumber, error);
    // A snapshot made for a peer does not set the flag, since it can only be made when the flag is
    // already there.
    if (ok && snapshot)
        ok = m_state->setSnapshotWritten(error);
    if (!ok || !m_state->commit(error)) {
        m_state->rollback();
        return false;
    }
    return true;
}

namespace {

// Applies the records of imported files to one context, by the conflict rule, and keeps the mirror's
// memory in step; relationships are set last, once every row of the batch exists.
class ImportBatch {
public:
    // Holds plain references, so model, context and state have to outlive the batch. The state's
    // transaction must be open already, as the writes below are meant to be undone together.
    ImportBatch(const StoreModel &model, ObjectContext &context, FolderMirrorState &state)
        : m_model(model), m_context(context), m_state(state)
    {}

    // Applies one record and answers false only when the import has to be given up; a record that
    // loses, or whose entity is unknown, is passed over with true.
    bool apply(const SyncRecord &record, KesErrorPtr *error)
    {
        const EntityDescription *entity = m_model.entity(record.entity);
        if (!entity)
            return true;
        const QString key = rowKey(record.entity, record.globalIdentifier);
        ManagedObjectPtr object = find(record.entity, record.globalIdentifier, error);
        // find() answers null both for a missing row and for a failure, and *error tells the two
        // apart. It therefore has to be null when the batch starts.
        if (!object && error && *error)
            return false;
        const std::optional<SyncStamp> tombstone = m_state.tombstone(record.entity, record.globalIdentifier);
        if (record.deleted) {
            // A deletion recorded here with the same or a later stamp already covers this one, so
            // reading a file twice does no more than once.
            if (tombstone && !(*tombstone < record.deletedStamp))
                return true;
            if (object) {
                // A write stamped after the deletion keeps the row: the deleting machine gets it back.
                const QMap<QString, SyncStamp> clocks =
                    m_state.clocks(record.entity, record.globalIdentifier);
                // With a deletion at 200, a row whose latest stamp is 150 goes; if one property
                // was written at 250, the whole row stays and no tombstone is set.
                for (const SyncStamp &clock : clocks) {
                    if (record.deletedStamp < clock)
                        return true;
                }
                m_context.deleteObject(object);
                m_batch.remove(key);
                m_changed = true;
            }
            // Recorded even if the row was never here: an older write of it may still arrive from
            // a third machine and must not create it.
            return m_state.setTombstone(record.entity, record.globalIdentifier, record.deletedStamp, error) &&
                   m_state.removeClocks(record.entity, record.globalIdentifier, error);
        }
        // One property written after the deletion is enough to bring the row back. With a
        // tombstone at 200 and values stamped 100 and 250, newest is 250 and the row returns with
        // both values.
        SyncStamp newest;
        for (const SyncPropertyValue &value : record.values)
            newest = std::max(newest, value.stamp);
        if (tombstone && !(*tombstone < newest))
            return true; // the deletion wins over writes stamped before it
        if (tombstone && !m_state.removeTombstone(record.entity, record.globalIdentifier, error))
            return false;
        QMap<QString, SyncStamp> clocks;
        // A new row starts with empty clocks, so each value of the record is taken. For an
        // existing row the recorded stamps are compared one by one.
        if (!object) {
            object = m_context.insertObject(record.entity, record.globalIdentifier);
            if (!object)
                return true;
            m_changed = true;
        } else {
            clocks = m_state.clocks(record.entity, record.globalIdentifier);
        }
        m_batch.insert(key, object);
        for (auto it = record.values.cbegin(); it != record.values.cend(); ++it) {
            // The conflict rule per property: with name at 300 and color at 100 here, a record
            // with name 200 and color 250 changes only color. Equal stamps count as already
            // applied.
            if (clocks.contains(it.key()) && !(clocks.value(it.key()) < it.value().stamp))
                continue;
            const int index = entity->propertyIndex(it.key());
            if (entity->isRelationshipIndex(index)) {
                // Only noted for now, because the destination may come later in this batch or in
                // another machine's file.
                m_references.append(
                    {record.entity, record.globalIdentifier, it.key(), it.value().value.toString()});
            } else if (object->value(it.key()) != it.value().value) {
                // Set only when different, so a repeated value does not make the context dirty;
                // the stamp is recorded either way.
                object->setValue(it.key(), it.value().value);
                m_changed = true;
            }
            if (!m_state.setClock(record.entity, record.globalIdentifier, it.key(), it.value().stamp, error))
                return false;
        }
        return true;
    }

    /// Sets the relationships of this batch and those still waiting from earlier ones.
    bool settleReferences(KesErrorPtr *error)
    {
        // Older waiting references come first, so one from this batch for the same property is
        // handled after them and has the last word.
        QList<FolderMirrorState::PendingReference> references = m_state.pendingReferences();
        references.append(m_references);
        for (const FolderMirrorState::PendingReference &reference : std::as_const(references)) {
            const EntityDescription *entity = m_model.entity(reference.entity);
            const RelationshipDescription *relationship =
                entity ? entity->relationship(reference.property) : nullptr;
            ManagedObjectPtr object = find(reference.entity, reference.globalIdentifier, error);
            // A reference whose row is gone, or whose property is no relationship of the model,
            // can no longer be set and stops waiting.
            if (!relationship || !object) {
                if (!m_state.removePendingReference(reference.entity, reference.globalIdentifier,
                                                    reference.property, error))
                    return false;
                continue;
            }
            ManagedObjectPtr destination;
            // An empty identifier is a cleared relationship, so destination stays null and nil is
            // set. Only a named row that cannot be found is left waiting.
            if (!reference.destinationIdentifier.isEmpty()) {
                destination = find(relationship->destinationEntity, reference.destinationIdentifier, error);
                if (!destination) {
                    // Not here yet (another machine's file still on its way): set once it arrives.
                    if (!m_state.setPendingReference(reference, error))
                        return false;
                    continue;
                }
            }
            const QVariant current = object->value(reference.property);
            const QVariant wanted = destination ? QVariant::fromValue(destination->objectID()) : QVariant();
            if (current != wanted) {
                object->setObject(reference.property, destination);
                m_changed = true;
            }
            // Also called for references that never waited, where it deletes nothing.
            if (!m_state.removePendingReference(reference.entity, reference.globalIdentifier,
                                                reference.property, error))
                return false;
        }
        return true;
    }

    bool changed() const { return m_changed; }

private:
    // Looks first among the objects of this batch, which include inserted ones not saved yet. A
    // deleted object counts as missing in both places.
    ManagedObjectPtr find(const QString &entity, const QString &globalIdentifier, KesErrorPtr *error)
    {
        const QString key = rowKey(entity, globalIdentifier);
        if (const ManagedObjectPtr object = m_batch.value(key))
            return object->isDeleted() ? nullptr : object;
        ManagedObjectPtr object = m_context.objectWithGlobalIdentifier(entity, globalIdentifier, error);
        return object && !object->isDeleted() ? object : nullptr;
    }

    const StoreModel &m_model;
    ObjectContext &m_context;
    FolderMirrorState &m_state;
    QHash<QString, ManagedObjectPtr> m_batch;
    QList<FolderMirrorState::PendingReference> m_references;
    bool m_changed = false;
};

} // namespace

// First gathers the readable files of the other machines, then applies them as one batch, and last
// reports the refused ones. Progress is recorded per machine as the highest sequence applied, so a
// file may be skipped only where a later snapshot replaces it.
bool FolderStoreMirror::importChanges(const Listing &listing, bool *didWork, KesErrorPtr *error)
{
    const QMap<QString, qint64> imported = m_state->importedSequences();
    // The files to read, in order per machine; a machine's run stops at a file that cannot be read yet.
    QList<SyncChangeFile> files;
    QVariantMap refused;
    QMap<QString, qint64> reached;
    for (auto it = listing.changeFiles.cbegin(); it != listing.changeFiles.cend(); ++it) {
        if (it.key() == m_machine)
            continue;
        qint64 position = imported.value(it.key(), 0);
        const QList<FileEntry> &entries = it.value();
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const FileEntry &entry = entries.at(i);
            if (entry.sequence <= position)
                continue;
            if (entry.sequence != position + 1 && !entry.snapshot) {
                // A gap: files still on their way, or pruned ones a snapshot stands for.
                const auto snapshot = std::find_if(entries.cbegin() + i, entries.cend(),
                                                   [](const FileEntry &e) { return e.snapshot; });
                if (snapshot == entries.cend())
                    break;
                // Steps back by one because the loop adds it again. With position 3 and files 6, 7
                // (snapshot) and 8, file 6 leaves a gap, i lands on 7, and 7 and 8 are read.
                i = snapshot - entries.cbegin() - 1;
                continue;
            }
            const QString path = QDir(syncFolder()).filePath(entry.name);
            KesErrorPtr fileError;
            std::optional<SyncChangeFile> file;
            if (const std::optional<QByteArray> data =
                    SyncChangeFileCodec::readFile(path, SyncChangeFileCodec::kMaxFileBytes, &fileError))
                file = SyncChangeFileCodec::decodeChangeFile(*data, *m_model, &fileError);
            // The file name chose the machine and the order, so contents that say otherwise are
            // refused; they would move the wrong machine's position.
            if (file && (file->machine != it.key() || file->sequence != entry.sequence ||
                         file->snapshot != entry.snapshot)) {
                file.reset();
                fileError =
                    mirrorError(StoreMirror::InternalError,
                                format("Refused a sync file: %@ does not match its name.", entry.name));
            }
            if (!file && fileError && fileError->code() == StoreMirror::PermissionDenied) {
                // Another user's file, or one this user may not read: no later run makes it readable.
                m_badFiles.remove(entry.name);
                refused.insert(entry.name, QVariant::fromValue(fileError));
                break;
            }
            if (!file) {
                // Maybe still being written or synced: tried again at every run, and a failure once it
                // has stayed the same for a while.
                const QFileInfo info(path);
                BadFile &bad = m_badFiles[entry.name];
                // The waiting time starts over whenever size or modification time changes, so a
                // large file that is still arriving is not reported as broken.
                if (bad.size != info.size() || bad.modified != info.lastModified()) {
                    bad = BadFile{info.size(), info.lastModified(), now()};
                }
                if (bad.since.secsTo(now()) >= m_settings.settleSeconds)
                    refused.insert(entry.name, QVariant::fromValue(fileError));
                // The machine's later files wait too: applying them would move the position past
                // this one, and it would never be read.
                break;
            }
            m_badFiles.remove(entry.name);
            position = entry.sequence;
            // Overwritten by each further file, so the map ends with the last sequence read for
            // the machine.
            reached.insert(it.key(), position);
            files.append(std::move(*file));
        }
    }

    if (!files.isEmpty()) {
        const std::shared_ptr<ObjectContext> context =
            ObjectContext::create(m_store, ObjectContext::ConcurrencyType::PrivateQueue);
        // The author is how exportChanges() and hasUnexportedWrites() recognize this transaction
        // and leave it out.
        context->setTransactionAuthor(importTransactionAuthor);
        context->setName(QStringLiteral("folderMirrorImport"));
        bool ok = m_state->begin(error);
        bool deferred = false;
        if (!ok)
            return false;
        // Runs to its end before the call returns, so the lambda may use ok, deferred and error of
        // this function by reference.
        context->performAndWait([&] {
            ImportBatch batch(*m_model, *context, *m_state);
            for (const SyncChangeFile &file : std::as_const(files)) {
                for (const SyncRecord &record : file.records) {
                    if (!batch.apply(record, error)) {
                        ok = false;
                        return;
                    }
                }
            }
            ok = batch.settleReferences(error);
            // The positions share the state's transaction with the stamps, so a rollback makes the
            // files count as unread again.
            if (ok)
                for (auto it = reached.cbegin(); ok && it != reached.cend(); ++it)
                    ok = m_state->setImportedSequence(it.key(), it.value(), error);
            // The program wrote since the export: its write must be stamped before anything is compared
            // with it, so this batch waits for the next run, which exports first.
            if (ok && hasUnexportedWrites()) {
                deferred = true;
                ok = false;
            }
            // One transaction for the whole batch: the program merges it, and its coordinator sees it, once.
            if (ok && context->hasChanges())
                ok = context->save(error);
            // Drops the unsaved objects; the state is rolled back separately below, since it lives
            // in another database.
            if (!ok)
                context->rollback();
        });
        // Counts as success without work, so synchronize() reports no import. The new run is
        // requested before leaving, as no further change in the folder may come.
        if (deferred) {
            m_state->rollback();
            requestRun();
            return true;
        }
        // The store is saved before the state is committed. If the commit fails, the next run
        // reads the same files again and finds the values already in place; with the order
        // reversed, files could count as imported whose rows were never saved.
        if (!ok || !m_state->commit(error)) {
            m_state->rollback();
            return false;
        }
        *didWork = true;
    }
    // Comes after the import, so the readable files stay applied. The error lists each refused
    // file under its name, and *didWork may be true beside it.
    if (!refused.isEmpty()) {
        KesErrorPtr partial = KesError::make(
            errorDomain, PartialFailure,
            {{KesLocalizedDescriptionKey, format("%@ sync files could not be read.", qint64(refused.size()))},
             {partialErrorsByItemKey, refused}});
        return fail(error, partial);
    }
    return true;
}

// Tells whether the program has committed anything after the last exported transaction, using the
// same author test as the export.
bool FolderStoreMirror::hasUnexportedWrites() const
{
    const std::optional<QList<HistoryTransaction>> history =
        m_store->history(HistoryToken(m_store->identifier(), m_state->exportedTransaction()), nullptr);
    if (!history)
        return false; // the save's own failure, if any, says what is wrong
    return std::any_of(history->cbegin(), history->cend(), [](const HistoryTransaction &transaction) {
        return transaction.author != importTransactionAuthor && transaction.author != exportTransactionAuthor;
    });
}

// Removes this machine's own old files and, less often, old store history. A file goes only when
// the live peers have imported it and it is older than the prune horizon; files of other machines
// are left to them.
void FolderStoreMirror::prune(const Listing &listing)
{
    const QDateTime current = now();
    const qint64 lastWritten = m_state->nextSequence() - 1;
    // What every live peer has imported of this machine's files.
    qint64 seenByAll = lastWritten;
    // With 9 files written and live peers at 7 and 4, files up to 4 may go. Without live peers the
    // limit is 9 and age alone decides; a peer that turns up later gets a snapshot from
    // exportChanges().
    for (auto it = listing.peerFiles.cbegin(); it != listing.peerFiles.cend(); ++it) {
        if (it.key() == m_machine)
            continue;
        const std::optional<QByteArray> data =
            SyncChangeFileCodec::readFile(QDir(syncFolder()).filePath(it.value()), 1024 * 1024, nullptr);
        const std::optional<SyncPeerFile> peer =
            data ? SyncChangeFileCodec::decodePeerFile(*data, nullptr) : std::nullopt;
        if (!peer) {
            seenByAll = 0; // unreadable for now: keep everything until it can be read
            continue;
        }
        // The same test as in exportChanges(): a peer that is too old to be given a snapshot does
        // not hold files back either.
        if (peer->machine != it.key() || peer->updated.secsTo(current) > m_settings.staleHorizonSeconds)
            continue;
        seenByAll = std::min(seenByAll, peer->seen.value(m_machine, 0));
    }
    for (const FileEntry &entry : listing.changeFiles.value(m_machine)) {
        // The entries are sorted, so the files after this one are still needed as well.
        if (entry.sequence > seenByAll)
            break;
        const QString path = QDir(syncFolder()).filePath(entry.name);
        if (QFileInfo(path).lastModified().secsTo(current) < m_settings.pruneHorizonSeconds)
            continue;
        QFile::remove(path);
    }

    // Cleans the history once an hour at most, unless the prune horizon is 0 or less, when each
    // run does it.
    if (m_historyPruned.isValid() && m_historyPruned.secsTo(current) < kHistoryPruneIntervalSeconds &&
        m_settings.pruneHorizonSeconds > 0)
        return;
    m_historyPruned = current;
    // The history this machine has not exported yet stays, whatever its age.
    QDateTime cutoff = current.addSecs(-m_settings.pruneHorizonSeconds);
    const std::optional<QList<HistoryTransaction>> unexported =
        m_store->history(HistoryToken(m_store->identifier(), m_state->exportedTransaction()), nullptr);
    if (!unexported)
        return;
    for (const HistoryTransaction &transaction : *unexported) {
        if (transaction.author != importTransactionAuthor && transaction.author != exportTransactionAuthor) {
            // The history comes in order, so the first program write not yet exported sets the
            // limit. If it is ten days old and the horizon would allow cutting at seven, the cut
            // moves back to ten.
            cutoff = std::min(cutoff, transaction.timestamp);
            break;
        }
    }
    KesErrorPtr error;
    if (!m_store->deleteHistory(cutoff, &error))
        logError(format("Failed to prune the store's history: %@", error));
}

// Publishes which sequence of each other machine has been imported here; the others use it in
// prune() and exportChanges(). An unchanged file is still renewed once a day, so that its date
// shows that this machine is alive.
void FolderStoreMirror::writePeerFile()
{
    SyncPeerFile peer;
    peer.machine = m_machine;
    peer.updated = now();
    peer.seen = m_state->importedSequences();
    if (peer.seen == m_writtenSeen && m_peerFileWritten.isValid() &&
        m_peerFileWritten.secsTo(peer.updated) < kPeerHeartbeatSeconds)
        return;
    KesErrorPtr error;
    if (!SyncChangeFileCodec::writeFileAtomically(syncFolder(), SyncChangeFileCodec::peerFileName(m_machine),
                                                  SyncChangeFileCodec::encodePeerFile(peer), &error)) {
        logError(format("Failed to write the peer file: %@", error));
        return;
    }
    // Remembered only after the write succeeded, so a failed one is tried again at the next run.
    m_writtenSeen = peer.seen;
    m_peerFileWritten = peer.updated;
}

void FolderStoreMirror::writeNameFile()
{
    SyncNameFile file;
    file.machine = m_machine;
    file.name = m_settings.machineName.isEmpty() ? QSysInfo::machineHostName() : m_settings.machineName;
    // Without a usable name no file is written, and originOfObject() then has a machine with an
    // empty name.
    if (file.name.trimmed().isEmpty())
        return;
    const QByteArray data = SyncChangeFileCodec::encodeNameFile(file);
    const QString name = SyncChangeFileCodec::nameFileName(m_machine);
    // A missing or unreadable file gives no value, which differs from data, so it is written.
    // Equal contents are left alone, as a rewrite would wake the watchers for nothing.
    if (SyncChangeFileCodec::readFile(QDir(syncFolder()).filePath(name),
                                      SyncChangeFileCodec::kMaxNameFileBytes, nullptr) == data)
        return;
    KesErrorPtr error;
    if (!SyncChangeFileCodec::writeFileAtomically(syncFolder(), name, data, &error))
        logError(format("Failed to write the name file: %@", error));
}

// Finds the machine behind the latest recorded write to the object and looks up the name it
// published. That may be this machine, since exported writes are stamped too.
std::optional<StoreMirror::Origin> FolderStoreMirror::originOfObject(const QString &entityName,
                                                                     const QString &globalIdentifier)
{
    // Asked on the main thread for a question: a long import is not waited for.
    std::unique_lock lock(m_runMutex, std::chrono::milliseconds(250));
    // No answer can mean that a run holds the mutex for longer than 250 ms or that the mirror is
    // stopped, so a caller must not read it as "has no origin".
    if (!lock.owns_lock() || !m_state)
        return std::nullopt;
    const QMap<QString, SyncStamp> clocks = m_state->clocks(entityName, globalIdentifier);
    if (clocks.isEmpty())
        return std::nullopt;
    // The newest stamp over all properties counts: with name from one machine at 300 and color
    // from another at 400, the second is the origin.
    SyncStamp newest = clocks.first();
    for (const SyncStamp &stamp : clocks)
        newest = std::max(newest, stamp);
    Origin origin{newest.machine, QString()};
    const std::optional<QByteArray> data = SyncChangeFileCodec::readFile(
        QDir(syncFolder()).filePath(SyncChangeFileCodec::nameFileName(newest.machine)),
        SyncChangeFileCodec::kMaxNameFileBytes, nullptr);
    const std::optional<SyncNameFile> file =
        data ? SyncChangeFileCodec::decodeNameFile(*data, nullptr) : std::nullopt;
    // The name is used only if the file speaks for the same machine; otherwise the origin keeps
    // its machine and an empty name.
    if (file && file->machine == newest.machine)
        origin.name = file->name;
    return origin;
}

} // namespace platform
