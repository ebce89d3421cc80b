/*
 * Stores, reads and deletes passwords in the system keyring through platform::Keychain, and turns
 * its statuses into the numeric codes and errors that callers see. Asynchronous changes run on one
 * serial queue, and the synchronous setter waits its turn on that same queue, so a choice between
 * add and update sees the outcome of changes queued earlier. Reads and the removal by prefix run
 * directly on the calling thread and can miss a change still waiting in the queue. Completions are
 * delivered on the main queue, and failed writes are also logged and passed to the installed alert
 * presenter.
 */
#include "Kes/extensions/KesKeychainHelper.h"

#include "Platform/dispatch/DispatchQueue.h"
#include "Platform/foundation/StringFormat.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"

#include <mutex>

namespace {

using Status = platform::Keychain::Status;

// Guards the presenter slot, which is set on the caller's thread and read on the main queue.
std::mutex &presenterMutex()
{
    // Allocated once and not destroyed, so a block that still runs while the process exits cannot
    // meet a dead mutex. The presenter slot and the write queue are kept the same way.
    static auto *mutex = new std::mutex;
    return *mutex;
}

// Hold presenterMutex() while touching the returned reference. The slot starts out empty, which
// means no alert is shown.
KesKeychainHelper::AlertPresenter &presenter()
{
    static auto *slot = new KesKeychainHelper::AlertPresenter;
    return *slot;
}

/// One serial queue for every asynchronous write: writes to one account finish in the order issued.
const platform::DispatchQueueRef &writeQueue()
{
    static auto *queue = new platform::DispatchQueueRef(platform::DispatchQueue::create(
        "com.harrowind.kestrix.keychain", platform::DispatchQueue::Kind::Serial,
        platform::DispatchQueue::global(platform::QoS::UserInteractive)));
    return *queue;
}

// Puts the failing function and its code into the description: "SecItemAdd" with code 5 would read
// "SecItemAdd failed with status 5". The same code is also the error's code, so callers need not
// parse the text.
KesErrorPtr statusError(const QString &function, int code)
{
    return KesError::make(KesKeychainHelper::kErrorDomain, code,
                          {{KesLocalizedDescriptionKey,
                            platform::format(QStringLiteral("%@ failed with status %d"), function, code)}});
}

// Reported when a required string is null, before the keyring is touched.
KesErrorPtr invalidParameters()
{
    return KesError::make(KesKeychainHelper::kErrorDomain, -1,
                          {{KesLocalizedDescriptionKey, QStringLiteral("Invalid parameters")}});
}

// Posts the completion to the main queue even when the failure is known at once, so a caller does
// not see it run inside its own call. An empty completion is dropped here, which lets the callers
// pass one on unchecked.
void complete(const KesKeychainHelper::Completion &completion, bool success, KesErrorPtr error)
{
    if (!completion)
        return;
    XVDispatchMainAsync([completion, success, error] { completion(success, error); });
}

/// Linux has no file-based keychain of older versions: the legacy scope holds nothing.
bool usable(bool dataProtection)
{
    return dataProtection;
}

/// Why a write failed, in words the user can act on, for the statuses that have a remedy.
QString remedy(int code)
{
    if (code == KesKeychainHelper::kStatusInteractionNotAllowed)
        return QStringLiteral(
            "The keyring is locked. Unlock it and enter the value again; it was not saved.");
    if (code == KesKeychainHelper::kStatusNotAvailable)
        return QStringLiteral("No keyring service (Secret Service) is running. Start one and enter the value "
                              "again; it was not saved.");
    return QString();
}

// Picks the keyring call from the function name, so that the name shown in errors and the
// operation performed stay the same: "SecItemAdd" adds and any other string updates. Blocks until
// the keyring answers; the callers run it on the write queue.
int write(const QString &function, const QString &service, const QString &account, bool synchronizable,
          const QString &label, const QByteArray &data)
{
    const std::shared_ptr<platform::Keychain> keychain = platform::Keychain::shared();
    const Status status = function == QLatin1String("SecItemAdd")
                              ? keychain->add(service, account, synchronizable, label, data)
                              : keychain->update(service, account, synchronizable, label, data);
    return KesKeychainHelper::statusCode(status);
}

// Shared body of the public add and update. It does not look whether the item exists: the caller
// has chosen the operation through the function name.
void asyncWrite(const QString &function, const QString &service, const QString &username,
                const QString &password, bool dataProtection, bool synchronizable, const QString &label,
                KesKeychainHelper::Completion completion)
{
    // Only null is refused. An empty password is a value and gets stored.
    if (service.isNull() || username.isNull() || password.isNull()) {
        complete(completion, false, invalidParameters());
        return;
    }
    // Captures copies, since the block usually runs after the caller's strings are gone.
    writeQueue()->async([=] {
        const QByteArray data = password.toUtf8();
        const int code = usable(dataProtection)
                             ? write(function, service, username, synchronizable, label, data)
                             : KesKeychainHelper::kStatusNotAvailable;
        if (code != KesKeychainHelper::kStatusSuccess) {
            // The pointer to the local data is fine here because the handler reads its size before
            // returning and does not keep it.
            KesKeychainHelper::handleKeychainErrorInfo(function, code, dataProtection, synchronizable,
                                                       service, username, &data);
            complete(completion, false, statusError(function, code));
            return;
        }
        complete(completion, true, nullptr);
    });
}

// Runs on whichever thread calls it and does no queueing of its own, so it can be used from inside
// a write queue block. A scope that is not usable holds nothing, hence "not found" rather than an
// error.
int removeNow(const QString &service, const QString &username, bool dataProtection, bool synchronizable)
{
    if (!usable(dataProtection))
        return KesKeychainHelper::kStatusItemNotFound;
    return KesKeychainHelper::statusCode(
        platform::Keychain::shared()->remove(service, username, synchronizable));
}

// A missing item counts as removed, since the wanted end state is reached. Removing the same
// password twice therefore succeeds both times.
bool removalSucceeded(int code)
{
    return code == KesKeychainHelper::kStatusSuccess || code == KesKeychainHelper::kStatusItemNotFound;
}

} // namespace

int KesKeychainHelper::statusCode(platform::Keychain::Status status)
{
    // There is no default label, so compilers that warn about unhandled enumerators point here
    // when a status is added. Failed, and any value outside the enumeration, ends up as
    // kStatusInternal.
    switch (status) {
    case Status::Success:
        return kStatusSuccess;
    case Status::NotFound:
        return kStatusItemNotFound;
    case Status::Locked:
        return kStatusInteractionNotAllowed;
    case Status::NotAvailable:
        return kStatusNotAvailable;
    case Status::Failed:
        break;
    }
    return kStatusInternal;
}

void KesKeychainHelper::setAlertPresenter(AlertPresenter newPresenter)
{
    // Alerts look the presenter up when they run on the main queue, so one already posted uses the
    // presenter installed by then.
    std::lock_guard lock(presenterMutex());
    presenter() = std::move(newPresenter);
}

// Returns null when there is no password to give, whether the item is missing, the keyring is
// locked or the lookup failed; the caller cannot tell these apart.
QString KesKeychainHelper::genericPasswordForService(const QString &service, const QString &username,
                                                     bool dataProtection, bool synchronizable)
{
    if (service.isNull() || username.isNull() || !usable(dataProtection))
        return QString();
    const platform::Keychain::ReadResult result =
        platform::Keychain::shared()->find(service, username, synchronizable);
    if (result.status != Status::Success)
        return QString();
    QString text = QString::fromUtf8(result.data);
    // A stored empty password must not look like a missing one. fromUtf8 gives a null string for a
    // null byte array, so that case is replaced by an empty string that is not null.
    if (text.isNull())
        text = QLatin1String("");
    return text;
}

void KesKeychainHelper::addGenericPasswordForService(const QString &service, const QString &username,
                                                     const QString &password, bool dataProtection,
                                                     bool synchronizable, const QString &label,
                                                     Completion completion)
{
    asyncWrite(QStringLiteral("SecItemAdd"), service, username, password, dataProtection, synchronizable,
               label, std::move(completion));
}

void KesKeychainHelper::updateGenericPasswordForService(const QString &service, const QString &username,
                                                        const QString &password, bool dataProtection,
                                                        bool synchronizable, const QString &label,
                                                        Completion completion)
{
    asyncWrite(QStringLiteral("SecItemUpdate"), service, username, password, dataProtection, synchronizable,
               label, std::move(completion));
}

void KesKeychainHelper::removeGenericPasswordForService(const QString &service, const QString &username,
                                                        bool dataProtection, bool synchronizable,
                                                        Completion completion)
{
    if (service.isNull() || username.isNull()) {
        complete(completion, false, invalidParameters());
        return;
    }
    // Shares the queue with the writes, so a removal issued after an add cannot run before it and
    // leave the item behind.
    writeQueue()->async([=] {
        const int code = removeNow(service, username, dataProtection, synchronizable);
        if (!removalSucceeded(code)) {
            handleKeychainErrorInfo(QStringLiteral("SecItemDelete"), code, dataProtection, synchronizable,
                                    service, username, nullptr);
            complete(completion, false, statusError(QStringLiteral("SecItemDelete"), code));
            return;
        }
        complete(completion, true, nullptr);
    });
}

// Logs a failure but raises no alert and reports nothing back. It works on the calling thread, and
// the setters call it from within write queue blocks; waiting on that queue in here would deadlock
// them.
void KesKeychainHelper::quietlyRemoveGenericPasswordForService(const QString &service,
                                                               const QString &username, bool dataProtection,
                                                               bool synchronizable)
{
    if (service.isNull() || username.isNull())
        return;
    const int code = removeNow(service, username, dataProtection, synchronizable);
    if (!removalSucceeded(code)) {
        XVLogError(
            QStringLiteral("SecItemDelete failed while clearing other-scope item for %@ (sync %d): %d"),
            username, synchronizable ? 1 : 0, code);
    }
}

// Logs the failure and posts an alert with the same text. The text carries only the length of the
// password data, or "nil" when there is none, as for a removal; keep the content itself out, since
// the text reaches the log.
void KesKeychainHelper::handleKeychainErrorInfo(const QString &function, int code, bool dataProtection,
                                                bool synchronizable, const QString &service,
                                                const QString &identifier, const QByteArray *data)
{
    QString informative =
        platform::format(QStringLiteral("Function: %@, Error code: %d, DP: %d, Sync: %d, Service: %@, "
                                        "Identifier: %@, DataLen: %@"),
                         function, code, dataProtection ? 1 : 0, synchronizable ? 1 : 0, service, identifier,
                         data ? QString::number(data->size()) : QStringLiteral("nil"));
    const QString why = remedy(code);
    if (!why.isEmpty())
        informative += QStringLiteral("\n\n") + why;
    XVLogError(QStringLiteral("Keychain Error: %@"), informative);
    // Posted without waiting, so the write queue is not held up by the dialog, and a main thread
    // blocked in the synchronous setter does not deadlock with it.
    XVDispatchMainAsync([informative] {
        AlertPresenter show;
        {
            // The presenter is copied under the lock and called after it is released. The mutex is
            // not recursive, so a presenter that called setAlertPresenter under the lock would
            // hang.
            std::lock_guard lock(presenterMutex());
            show = presenter();
        }
        if (show)
            show(QStringLiteral("Keychain Error"), informative);
    });
}

QString KesKeychainHelper::passwordForIdentifier(const QString &identifier, bool synchronizable)
{
    return genericPasswordForService(kService, identifier, true, synchronizable);
}

// Looks in the current service first and falls back to the legacy one. An empty stored password is
// not null, so it ends the search.
QString KesKeychainHelper::legacyPasswordForIdentifier(const QString &identifier)
{
    const QString current = genericPasswordForService(kService, identifier, true, false);
    if (!current.isNull())
        return current;
    return genericPasswordForService(kLegacyFileService, identifier, false, false);
}

// A null value deletes the password and an empty one is stored as it is, unlike in the synchronous
// setter, which deletes for both. Storing a value leaves an item with the opposite synchronizable
// flag alone; only deletion clears both.
void KesKeychainHelper::setPassword(const QString &value, const QString &identifier, bool synchronizable,
                                    const QString &label, Completion completion)
{
    if (value.isNull()) {
        removeGenericPasswordForService(kService, identifier, true, synchronizable, std::move(completion));
        if (!identifier.isNull()) {
            // Queued behind the removal above. Its outcome only reaches the log: the completion
            // reports the first removal alone.
            writeQueue()->async([identifier, synchronizable] {
                quietlyRemoveGenericPasswordForService(kService, identifier, true, !synchronizable);
            });
        }
        return;
    }
    if (identifier.isNull()) {
        complete(completion, false, invalidParameters());
        return;
    }
    // Decided on the write queue, after every earlier write to the account has landed.
    writeQueue()->async([=] {
        const platform::Keychain::ReadResult current =
            platform::Keychain::shared()->find(kService, identifier, synchronizable);
        // An equal value is not written again, so a label that differs is not updated in that case
        // either.
        if (current.status == Status::Success && current.data == value.toUtf8()) {
            complete(completion, true, nullptr);
            return;
        }
        // Any status but Success leads to an add, even a locked keyring; the code reported is then
        // the one the add returns.
        const QString function = current.status == Status::Success ? QStringLiteral("SecItemUpdate")
                                                                   : QStringLiteral("SecItemAdd");
        const QByteArray data = value.toUtf8();
        const int code = write(function, kService, identifier, synchronizable, label, data);
        if (code != kStatusSuccess) {
            handleKeychainErrorInfo(function, code, true, synchronizable, kService, identifier, &data);
            complete(completion, false, statusError(function, code));
            return;
        }
        complete(completion, true, nullptr);
    });
}

// Blocks the caller until earlier queued changes and this one are done. It must not be called from
// a write queue block, because a serial queue that waits for itself does not move on.
bool KesKeychainHelper::setPasswordSynchronously(const QString &value, const QString &identifier,
                                                 bool synchronizable, const QString &label)
{
    if (identifier.isEmpty())
        return false;
    // Captured by reference below, which is sound because sync returns only after the block has
    // finished.
    bool result = false;
    // On the write queue too, so that it cannot overtake an asynchronous write to the same account.
    writeQueue()->sync([&] {
        if (value.isEmpty()) {
            const int code = removeNow(kService, identifier, true, synchronizable);
            if (!removalSucceeded(code))
                handleKeychainErrorInfo(QStringLiteral("SecItemDelete"), code, true, synchronizable, kService,
                                        identifier, nullptr);
            // Clears the copy with the opposite flag as well, so the deleted password does not
            // survive there. A failure here does not change the result.
            quietlyRemoveGenericPasswordForService(kService, identifier, true, !synchronizable);
            result = removalSucceeded(code);
            return;
        }
        const QByteArray data = value.toUtf8();
        const platform::Keychain::ReadResult current =
            platform::Keychain::shared()->find(kService, identifier, synchronizable);
        if (current.status == Status::Success && current.data == data) {
            result = true;
            return;
        }
        const QString function = current.status == Status::Success ? QStringLiteral("SecItemUpdate")
                                                                   : QStringLiteral("SecItemAdd");
        const int code = write(function, kService, identifier, synchronizable, label, data);
        if (code != kStatusSuccess)
            handleKeychainErrorInfo(function, code, true, synchronizable, kService, identifier, &data);
        result = code == kStatusSuccess;
    });
    return result;
}

// Deletes the items of kService whose account starts with one of the prefixes, each with its own
// synchronizable flag. Returns true when nothing is left to delete, and false when the listing or
// at least one removal failed.
bool KesKeychainHelper::removePasswordsForIdentifiersWithPrefixes(const QStringList &prefixes)
{
    if (prefixes.isEmpty())
        return true;
    const std::shared_ptr<platform::Keychain> keychain = platform::Keychain::shared();
    const platform::Keychain::ListResult listed = keychain->list(kService);
    const int listCode = statusCode(listed.status);
    if (listCode == kStatusItemNotFound)
        return true;
    // A locked keyring gives false without a log entry, so the caller can tell that the removal
    // has not been done.
    if (listCode == kStatusInteractionNotAllowed)
        return false;
    if (listCode != kStatusSuccess) {
        XVLogError(QStringLiteral("SecItemCopyMatching failed during secret reclaim: %d"), listCode);
        return false;
    }
    bool removedAll = true;
    for (const platform::Keychain::Item &item : listed.items) {
        for (const QString &prefix : prefixes) {
            // Every string starts with the empty string, so an empty prefix would delete all items
            // of the service; it is skipped instead.
            if (prefix.isEmpty() || !item.account.startsWith(prefix))
                continue;
            const int code = statusCode(keychain->remove(kService, item.account, item.synchronizable));
            if (!removalSucceeded(code)) {
                XVLogError(QStringLiteral("SecItemDelete failed during secret reclaim for %@: %d"),
                           item.account, code);
                // Goes on with the remaining items after a failure, so one stubborn item does not
                // keep the others.
                removedAll = false;
            }
            // One matching prefix is enough. With prefixes "a." and "a.b.", the account "a.b.c" is
            // removed on "a." and not tried a second time.
            break;
        }
    }
    return removedAll;
}

void KesKeychainHelper::waitForPendingWritesForTesting()
{
    // An empty block on the serial queue returns once the blocks queued before it have run. Their
    // completions are posted to the main queue and may still be waiting there.
    writeQueue()->sync([] {});
}
