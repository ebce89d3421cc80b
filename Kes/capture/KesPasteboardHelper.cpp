#include "Kes/capture/KesPasteboardHelper.h"

#include "Kes/shell/KesConstants.h"

#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"
#include "XVKit/XVSystemQueries.h"

#include <atomic>
#include <exception>
#include <mutex>

namespace {

using namespace platform;
using Clock = Pasteboard::Clock;

// Process-wide state. The clipboard, reader, last archive and last seen count are used on the queue only;
// the seams are read under the mutex from any thread.
struct State {
    DispatchQueueRef queue = DispatchQueue::create(KesPasteboardHelper::queueLabel());
    std::shared_ptr<Pasteboard> pasteboard;
    KesPasteboardReaderPtr reader;
    qint64 lastSeenChangeCount = 0;
    KesPasteboardArchivePtr lastArchive;
    std::atomic<bool> polling{false};

    std::mutex seamMutex;
    KesPasteboardHelper::ArchivePolicy archivePolicy;
    KesPasteboardHelper::DelayedRunner delayedRunner;

    // Queue only: picks up the installed clipboard on first use.
    bool ready()
    {
        if (!pasteboard) {
            pasteboard = Pasteboard::shared();
            reader = KesPasteboardReader::create(pasteboard);
        }
        return reader != nullptr;
    }
};

State &state()
{
    static State *instance = new State(); // leaked: the queue outlives every caller
    return *instance;
}

const QStringList &stringReadableTypes()
{
    static const auto *types = new QStringList{kPasteboardPlainTextType, kPasteboardHtmlType, kPasteboardRtfType};
    return *types;
}

void prepare(const KesPasteboardHelper::CommanderPtr &commander, const QString &command)
{
    if (commander)
        commander->prepareCommand(command);
}

QString frontmostBundleIdentifier()
{
    return XVBundleIdentifierForPid(XVFrontmostAppPid());
}

bool archivePolicyAllows(const QString &appBundleId)
{
    KesPasteboardHelper::ArchivePolicy policy;
    {
        std::lock_guard lock(state().seamMutex);
        policy = state().archivePolicy;
    }
    return policy ? policy(appBundleId, true) : true;
}

// The string of a type when the clipboard's current types contain it.
std::optional<QString> stringOfType(const QString &type)
{
    State &s = state();
    if (!s.pasteboard->types().contains(type))
        return std::nullopt;
    return s.reader->stringForType(type);
}

bool hasNonEmptyPlainString()
{
    const std::optional<QString> plain = stringOfType(kPasteboardPlainTextType);
    return plain && !plain->isEmpty();
}

qint64 lookAtChangeCount()
{
    State &s = state();
    s.lastSeenChangeCount = s.pasteboard->changeCount();
    return s.lastSeenChangeCount;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(state().pasteboard->now() - start).count();
}

void runAfter(double seconds, std::function<void()> block)
{
    KesPasteboardHelper::DelayedRunner runner;
    {
        std::lock_guard lock(state().seamMutex);
        runner = state().delayedRunner;
    }
    if (runner) {
        runner(seconds, std::move(block));
        return;
    }
    state().queue->asyncAfter(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(std::max(0.0, seconds))),
        std::move(block));
}

// A clipboard manager that read the copy before the restore and takes the clipboard after it puts the
// grabbed text back over the user's contents. A change to exactly that text, without the transient
// marker, shortly after the restore is such a take-over: the user's contents are restored once more.
void checkForLateTakeOver(qint64 restoredCount, const QString &grabbed)
{
    runAfter(KesPasteboardHelper::emptyCopyGrace(), [restoredCount, grabbed] {
        State &s = state();
        if (s.pasteboard->changeCount() == restoredCount || s.pasteboard->types().contains(kPasteboardTransientType))
            return;
        if (stringOfType(kPasteboardPlainTextType) == grabbed)
            KesPasteboardHelper::_restoreLastArchivedOnQueue();
    });
}

} // namespace

DispatchQueueRef KesPasteboardHelper::queue()
{
    return state().queue;
}

// ---- settings ----

double KesPasteboardHelper::waitTimeout()
{
    return KesConstants::timeIntervalNamed(QStringLiteral("PasteboardTimeout"));
}

double KesPasteboardHelper::restoreDelay()
{
    return KesConstants::timeIntervalNamed(QStringLiteral("PasteboardRestoreDelay"));
}

double KesPasteboardHelper::emptyCopyGrace()
{
    return KesConstants::timeIntervalNamed(QStringLiteral("PasteboardEmptyCopyGrace"));
}

QStringList KesPasteboardHelper::typeChainForContentKind(unsigned kind)
{
    // This system has no web-archive format, so HTML falls back to RTF directly.
    switch (kind) {
    case KesContentKindPlainText:
        return {kPasteboardPlainTextType};
    case KesContentKindRTF:
        return {kPasteboardRtfType};
    case KesContentKindHTML:
        return {kPasteboardHtmlType, kPasteboardRtfType};
    default:
        return {};
    }
}

bool KesPasteboardHelper::delayNamed(const QString &name, const std::function<bool()> &test)
{
    (void)name;
    State &s = state();
    if (!s.pasteboard)
        s.ready();
    const Clock::time_point start = s.pasteboard->now();
    double a = 0.001;
    double sleep = 0.004;
    const double timeout = waitTimeout();
    for (;;) {
        if (secondsSince(start) >= timeout)
            return false;
        // The clipboard keeps answering other programs while this thread pauses.
        s.pasteboard->pause(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(sleep)));
        sleep = std::min(a, 0.02);
        a *= 1.5;
        if (test())
            return true;
    }
}

// ---- seams ----

void KesPasteboardHelper::setArchivePolicy(ArchivePolicy policy)
{
    std::lock_guard lock(state().seamMutex);
    state().archivePolicy = std::move(policy);
}

void KesPasteboardHelper::setDelayedRunnerForTesting(DelayedRunner runner)
{
    std::lock_guard lock(state().seamMutex);
    state().delayedRunner = std::move(runner);
}

void KesPasteboardHelper::resetForTesting()
{
    state().queue->sync([] {
        State &s = state();
        // The clipboard installed now is picked up at the next use.
        s.pasteboard.reset();
        s.reader.reset();
        s.lastSeenChangeCount = 0;
        s.lastArchive.reset();
    });
    state().polling = false;
}

KesPasteboardArchivePtr KesPasteboardHelper::lastArchiveForTesting()
{
    KesPasteboardArchivePtr archive;
    state().queue->sync([&archive] { archive = state().lastArchive; });
    return archive;
}

qint64 KesPasteboardHelper::lastSeenChangeCountForTesting()
{
    qint64 count = 0;
    state().queue->sync([&count] { count = state().lastSeenChangeCount; });
    return count;
}

// ---- grabbing ----

void KesPasteboardHelper::grabContentKinds(unsigned kinds, const CommanderPtr &commander, bool cut, bool restore,
                                           const KesCancellationTokenPtr &cancellation, GrabCompletion completion)
{
    prepare(commander, cut ? XVCommandCut : XVCommandCopy);
    QString appBundleId;
    bool archiveAllowed = false;
    if (restore) {
        appBundleId = frontmostBundleIdentifier();
        archiveAllowed = archivePolicyAllows(appBundleId);
    }
    state().queue->async([=] {
        std::optional<QStringList> types;
        std::optional<QVariantMap> captured =
            _grabOnQueue(kinds, commander, cut, restore, appBundleId, archiveAllowed, cancellation, &types);
        XVDispatchMainAsync([completion, captured, types] {
            if (completion)
                completion(captured, types);
        });
    });
}

std::optional<QVariantMap> KesPasteboardHelper::grabContentKinds(unsigned kinds, const CommanderPtr &commander,
                                                                 bool cut, bool restore,
                                                                 std::optional<QStringList> *availableTypes)
{
    prepare(commander, cut ? XVCommandCut : XVCommandCopy);
    QString appBundleId;
    bool archiveAllowed = false;
    if (restore) {
        appBundleId = frontmostBundleIdentifier();
        archiveAllowed = archivePolicyAllows(appBundleId);
    }
    std::optional<QVariantMap> captured;
    std::optional<QStringList> types;
    state().queue->sync([&] {
        captured = _grabOnQueue(kinds, commander, cut, restore, appBundleId, archiveAllowed, nullptr, &types);
    });
    if (availableTypes)
        *availableTypes = types;
    return captured;
}

std::optional<QVariantMap> KesPasteboardHelper::_grabOnQueue(unsigned kinds, const CommanderPtr &commander, bool cut,
                                                             bool restore, const QString &appBundleId,
                                                             bool archiveAllowed,
                                                             const KesCancellationTokenPtr &cancellation,
                                                             std::optional<QStringList> *availableTypes)
{
    if (cancellation && cancellation->isCancelled())
        return std::nullopt;
    State &s = state();
    if (!s.ready())
        return std::nullopt;
    if (restore)
        _pollOnQueueWithArchiveAllowed(archiveAllowed, appBundleId);

    s.pasteboard->postTransientOperationNotification();
    const qint64 before = s.pasteboard->changeCount();
    if (commander)
        commander->performCommand(cut ? XVCommandCut : XVCommandCopy);

    std::optional<QVariantMap> captured;
    std::optional<QStringList> types;
    std::optional<Clock::time_point> firstEmpty;
    QStringList emptyCopyTypes; // what the copy put there when it held no plain text
    delayNamed(QStringLiteral("grab text"), [&] {
        const qint64 count = lookAtChangeCount();
        if (count == before)
            return false;
        const std::optional<QString> plain = stringOfType(kPasteboardPlainTextType);
        if (!plain) {
            if (!firstEmpty) {
                firstEmpty = s.pasteboard->now();
                emptyCopyTypes = s.pasteboard->types();
                return false;
            }
            return secondsSince(*firstEmpty) >= emptyCopyGrace();
        }
        const QStringList current = s.pasteboard->types();
        types = current;
        QVariantMap result;
        for (const unsigned kind : {KesContentKindPlainText, KesContentKindRTF, KesContentKindHTML}) {
            if (!(kinds & kind))
                continue;
            for (const QString &type : typeChainForContentKind(kind)) {
                if (result.contains(type))
                    break;
                if (type == kPasteboardPlainTextType) {
                    result.insert(type, *plain);
                    break;
                }
                QVariant value;
                qsizetype length = 0;
                try {
                    if (stringReadableTypes().contains(type)) {
                        if (const std::optional<QString> string = stringOfType(type)) {
                            value = *string;
                            length = string->size();
                        }
                    } else if (current.contains(type)) {
                        if (const std::optional<QByteArray> data = s.reader->dataForType(type)) {
                            value = *data;
                            length = data->size();
                        }
                    }
                } catch (const std::exception &exception) {
                    XVLogError(QStringLiteral("Exception getting data from pasteboard for type %@. %@"), type,
                               QString::fromUtf8(exception.what()));
                    length = 0;
                }
                if (length > 0) {
                    result.insert(type, value);
                    break;
                }
            }
        }
        captured = result;
        return true;
    });
    if (availableTypes)
        *availableTypes = types;

    if (restore) {
        const qint64 now = s.pasteboard->changeCount();
        bool onlyTheCopy = now == before + 1 && now == s.lastSeenChangeCount;
        if (!onlyTheCopy && now > before + 1 && (captured || firstEmpty)) {
            // A clipboard manager took the copy over: the contents the copy made are still there.
            if (captured && captured->contains(kPasteboardPlainTextType))
                onlyTheCopy = stringOfType(kPasteboardPlainTextType) == captured->value(kPasteboardPlainTextType).toString();
            else if (!captured && !emptyCopyTypes.isEmpty())
                onlyTheCopy = s.pasteboard->types() == emptyCopyTypes;
            if (onlyTheCopy)
                lookAtChangeCount();
        }
        if (onlyTheCopy) {
            _restoreLastArchivedOnQueue();
            if (s.lastArchive && captured && captured->contains(kPasteboardPlainTextType))
                checkForLateTakeOver(s.lastSeenChangeCount, captured->value(kPasteboardPlainTextType).toString());
        }
    }
    if (!captured || captured->isEmpty())
        return captured;
    return QVariantMap(*captured);
}

// ---- pasting and copying ----

void KesPasteboardHelper::pasteItems(const QVariantMap &items, const CommanderPtr &commander, bool restore,
                                     ErrorCompletion completion)
{
    prepare(commander, XVCommandPaste);
    QString appBundleId;
    bool archiveAllowed = false;
    if (!restore) {
        appBundleId = frontmostBundleIdentifier();
        archiveAllowed = archivePolicyAllows(appBundleId);
    }
    state().queue->async([=] {
        _pasteItemsOnQueue(items, commander, restore, appBundleId, archiveAllowed, completion);
    });
}

void KesPasteboardHelper::pastePlain(const CommanderPtr &commander, ErrorCompletion completion)
{
    prepare(commander, XVCommandPaste);
    state().queue->async([=] {
        const std::optional<QString> plain = state().ready() ? stringOfType(kPasteboardPlainTextType) : std::nullopt;
        if (!plain) {
            if (completion)
                completion(QStringLiteral("No text on the pasteboard to paste"));
            return;
        }
        _pasteItemsOnQueue({{kPasteboardPlainTextType, *plain}}, commander, true, QString(), false, completion);
    });
}

void KesPasteboardHelper::copyPlain(const CommanderPtr &commander, bool cut, const ErrorCompletion &completion)
{
    prepare(commander, cut ? XVCommandCut : XVCommandCopy);
    state().queue->sync([&] {
        const std::optional<QVariantMap> captured =
            _grabOnQueue(KesContentKindPlainText, commander, cut, false, QString(), false, nullptr, nullptr);
        QString error;
        if (captured && captured->value(kPasteboardPlainTextType).typeId() == QMetaType::QString) {
            if (!_copyItemsOnQueue({{kPasteboardPlainTextType, captured->value(kPasteboardPlainTextType)}}))
                error = QStringLiteral("Could not write to the pasteboard");
        } else {
            error = cut ? QStringLiteral("Nothing was cut") : QStringLiteral("Nothing was copied");
        }
        if (completion)
            completion(error);
    });
}

bool KesPasteboardHelper::copyItems(const QVariantMap &items)
{
    bool ok = false;
    state().queue->sync([&] { ok = _copyItemsOnQueue(items); });
    return ok;
}

void KesPasteboardHelper::_pasteItemsOnQueue(const QVariantMap &items, const CommanderPtr &commander, bool restore,
                                             const QString &appBundleId, bool archiveAllowed,
                                             const ErrorCompletion &completion)
{
    const auto finish = [&completion](const QString &error) {
        if (completion)
            completion(error);
    };
    PasteboardItem item;
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        if (it.value().typeId() == QMetaType::QString)
            item.setString(it.key(), it.value().toString());
    }
    if (item.isEmpty()) {
        finish(QStringLiteral("Nothing to paste"));
        return;
    }
    State &s = state();
    if (!s.ready()) {
        finish(QStringLiteral("Could not write to the pasteboard"));
        return;
    }
    if (restore)
        item.setData(kPasteboardTransientType, QByteArray(""));

    const qint64 written = s.pasteboard->clearContents();
    if (!s.pasteboard->writeItems({item})) {
        finish(QStringLiteral("Could not write to the pasteboard"));
        return;
    }
    const QString pastedText = items.value(kPasteboardPlainTextType).toString();
    bool changed = false;
    const bool ready = delayNamed(QStringLiteral("put string on pasteboard"), [&] {
        const qint64 count = lookAtChangeCount();
        if (count == written)
            return hasNonEmptyPlainString();
        // A clipboard manager that took over the written text leaves it in place.
        if (!pastedText.isEmpty() && stringOfType(kPasteboardPlainTextType) == pastedText)
            return true;
        changed = true;
        return true;
    });
    if (changed) {
        finish(QStringLiteral("The pasteboard changed before the paste could complete"));
        return;
    }
    if (!ready) {
        finish(QStringLiteral("Could not write to the pasteboard"));
        return;
    }
    if (!restore)
        _archiveOnQueueWithBundleId(appBundleId, archiveAllowed);
    if (commander)
        commander->performCommand(XVCommandPaste);
    finish(QString());

    if (!restore)
        return;
    const auto restoreIfUnchanged = [written, pastedText] {
        State &s = state();
        const qint64 count = s.pasteboard->changeCount();
        // A later change that still holds the pasted text is a clipboard manager's take-over; any
        // other change is the user's own copy, which stays.
        if (count == written ||
            (!pastedText.isEmpty() && stringOfType(kPasteboardPlainTextType) == pastedText))
            _restoreLastArchivedOnQueue();
    };
    runAfter(restoreDelay(), restoreIfUnchanged);
}

bool KesPasteboardHelper::_copyItemsOnQueue(const QVariantMap &items)
{
    PasteboardItem item;
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        if (it.value().typeId() == QMetaType::QString)
            item.setString(it.key(), it.value().toString());
        else if (it.value().typeId() == QMetaType::QByteArray)
            item.setData(it.key(), it.value().toByteArray());
    }
    if (item.isEmpty() || !state().ready())
        return false;
    state().pasteboard->clearContents();
    return state().pasteboard->writeItems({item});
}

// ---- reading and watching ----

std::optional<QString> KesPasteboardHelper::currentPasteboardString()
{
    std::optional<QString> string;
    state().queue->sync([&string] { string = _currentStringOnQueue(); });
    return string;
}

std::optional<QString> KesPasteboardHelper::_currentStringOnQueue()
{
    return state().ready() ? stringOfType(kPasteboardPlainTextType) : std::nullopt;
}

QVariantMap KesPasteboardHelper::currentPasteboardTypes(const QStringList &types)
{
    QVariantMap strings;
    state().queue->sync([&] { strings = _currentTypesOnQueue(types); });
    return strings;
}

QVariantMap KesPasteboardHelper::_currentTypesOnQueue(const QStringList &types)
{
    QVariantMap strings;
    if (!state().ready())
        return strings;
    for (const QString &type : types) {
        if (const std::optional<QString> string = stringOfType(type))
            strings.insert(type, *string);
    }
    return strings;
}

qint64 KesPasteboardHelper::currentChangeCount()
{
    qint64 count = 0;
    state().queue->sync([&count] { count = state().ready() ? state().pasteboard->changeCount() : 0; });
    return count;
}

void KesPasteboardHelper::confirmPasteboardChangeFromCount(qint64 count, std::function<void(bool changed)> completion)
{
    state().queue->async([count, completion = std::move(completion)] {
        const bool changed = state().ready() && delayNamed(QStringLiteral("confirm pasteboard change"), [count] {
                                 return lookAtChangeCount() != count;
                             });
        if (completion)
            completion(changed);
    });
}

void KesPasteboardHelper::poll()
{
    if (state().polling.exchange(true))
        return;
    const QString appBundleId = frontmostBundleIdentifier();
    const bool archiveAllowed = archivePolicyAllows(appBundleId);
    state().queue->async([appBundleId, archiveAllowed] {
        state().polling.exchange(false);
        _pollOnQueueWithArchiveAllowed(archiveAllowed, appBundleId);
    });
}

void KesPasteboardHelper::_pollOnQueueWithArchiveAllowed(bool archiveAllowed, const QString &appBundleId)
{
    State &s = state();
    if (!s.ready() || s.pasteboard->changeCount() == s.lastSeenChangeCount)
        return;
    _archiveOnQueueWithBundleId(appBundleId, archiveAllowed);
    lookAtChangeCount();
}

void KesPasteboardHelper::_archiveOnQueueWithBundleId(const QString &appBundleId, bool archiveAllowed)
{
    if (!archiveAllowed)
        return;
    State &s = state();
    if (!s.ready())
        return;
    // Contents without plain text (an image) are archived once the whole wait has passed.
    delayNamed(QStringLiteral("string object"), [] { return hasNonEmptyPlainString(); });
    auto archive = std::make_shared<KesPasteboardArchive>(*s.pasteboard, *s.reader, appBundleId);
    if (archive->concealed() && !KesPasteboardArchive::archivesConcealedContent())
        s.lastArchive.reset(); // secrets are never restored later
    else if (!archive->transient())
        s.lastArchive = archive;
}

void KesPasteboardHelper::_restoreLastArchivedOnQueue()
{
    State &s = state();
    if (!s.ready())
        return;
    const qint64 before = s.pasteboard->changeCount();
    if (!s.lastArchive)
        return;
    s.lastArchive->restoreToPasteboard(*s.pasteboard);
    delayNamed(QStringLiteral("pasteboard restore"), [before] {
        return lookAtChangeCount() != before && state().pasteboard->types().contains(kPasteboardTransientType);
    });
}

bool KesPasteboardHasPlainText()
{
    bool has = false;
    state().queue->sync([&has] { has = state().ready() && hasNonEmptyPlainString(); });
    return has;
}
