#pragma once

// All the work on the general clipboard that selection handling needs: grabbing another application's
// selected text by making it copy (or cut) and reading the result, pasting text into it by writing the
// clipboard and making it paste, copying plain text, and keeping an archive of the user's own clipboard
// contents around these operations so that the user's clipboard survives them.
//
// Class methods and process-wide state only. Every read and write of the clipboard, the commander's
// performCommand during grabs and pastes, and every wait run on the serial queue
// "com.harrowind.kestrix.KesPasteboardHelper.pasteboard". The clipboard itself keeps answering other
// programs meanwhile (Platform/pasteboard). The synchronous methods must not be called on that queue.
//
// Clipboard managers take over the contents right after every copy. The helper tells such a take-over
// from the user's own copy by its contents: a change that leaves the text the helper just saw (or wrote)
// in place is a re-ownership, not a new copy. A manager that takes over the grabbed text just after the
// restore (it read the copy before it) is undone by restoring once more.

#include "Kes/actions/core/KesCancellationToken.h"
#include "Kes/capture/KesPasteboardArchive.h"
#include "Kes/capture/KesPasteboardReader.h"

#include "Platform/dispatch/DispatchQueue.h"
#include "Platform/pasteboard/Pasteboard.h"
#include "XVKit/XVCommander.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

/// What a grab captures, as a bit set.
enum KesContentKind : unsigned {
    KesContentKindPlainText = 1,
    KesContentKindRTF = 2,
    KesContentKindHTML = 4,
};

class KesPasteboardHelper {
public:
    KesPasteboardHelper() = delete;

    using CommanderPtr = std::shared_ptr<XVCommander>;
    /// The captured data (type → QString for string types, QByteArray otherwise) and the types the
    /// clipboard offered when the text was found; none for both when nothing was captured.
    using GrabCompletion = std::function<void(const std::optional<QVariantMap> &captured,
                                              const std::optional<QStringList> &types)>;
    /// A null string when the operation succeeded.
    using ErrorCompletion = std::function<void(const QString &error)>;
    /// The policy "archive" for an application (which may be null), with the fallback to answer when the
    /// policy has nothing to say.
    using ArchivePolicy = std::function<bool(const QString &appBundleId, bool fallback)>;
    /// Runs the block on the clipboard queue after the delay in seconds.
    using DelayedRunner = std::function<void(double seconds, std::function<void()> block)>;

    static const char *queueLabel() { return "com.harrowind.kestrix.KesPasteboardHelper.pasteboard"; }
    static platform::DispatchQueueRef queue();

    // Grabbing
    /// Delivers the result with the completion on the main queue.
    static void grabContentKinds(unsigned kinds, const CommanderPtr &commander, bool cut, bool restore,
                                 const KesCancellationTokenPtr &cancellation, GrabCompletion completion);
    /// The same, synchronously on the queue.
    static std::optional<QVariantMap> grabContentKinds(unsigned kinds, const CommanderPtr &commander,
                                                       bool cut, bool restore,
                                                       std::optional<QStringList> *availableTypes = nullptr);

    // Pasting and copying (completions run on the clipboard queue)
    static void pasteItems(const QVariantMap &items, const CommanderPtr &commander, bool restore,
                           ErrorCompletion completion);
    static void pastePlain(const CommanderPtr &commander, ErrorCompletion completion);
    /// Calls the completion before it returns.
    static void copyPlain(const CommanderPtr &commander, bool cut, const ErrorCompletion &completion);
    static bool copyItems(const QVariantMap &items);

    // Reading and watching
    static std::optional<QString> currentPasteboardString();
    /// Each given type's string; types without one are left out.
    static QVariantMap currentPasteboardTypes(const QStringList &types);
    static qint64 currentChangeCount();
    /// Waits until the change count differs from the count; the completion runs on the clipboard queue.
    static void confirmPasteboardChangeFromCount(qint64 count, std::function<void(bool changed)> completion);
    /// Queues a look at the clipboard that archives the user's new contents; at most one is queued.
    static void poll();

    // Settings, read at every use
    static double waitTimeout();
    static double restoreDelay();
    static double emptyCopyGrace();
    static QStringList typeChainForContentKind(unsigned kind);
    /// Runs the test after growing pauses (4 ms, 1 ms, 1.5 ms, ... up to 20 ms each) until it returns
    /// true (true) or waitTimeout() has passed (false). The name labels the wait.
    static bool delayNamed(const QString &name, const std::function<bool()> &test);

    // Seams for the integrator and tests
    /// Replaces the policy question (the default answers the fallback).
    static void setArchivePolicy(ArchivePolicy policy);
    /// Replaces the timer of the delayed work on the queue: the restore after a paste, and the look for a
    /// clipboard manager's late take-over after a grab (nullptr: the queue's asyncAfter).
    static void setDelayedRunnerForTesting(DelayedRunner runner);
    /// Forgets the last archive and the last seen change count, and picks up the installed clipboard.
    static void resetForTesting();
    static KesPasteboardArchivePtr lastArchiveForTesting();
    static qint64 lastSeenChangeCountForTesting();

    // Queue-side operations
    static std::optional<QVariantMap> _grabOnQueue(unsigned kinds, const CommanderPtr &commander, bool cut,
                                                   bool restore, const QString &appBundleId,
                                                   bool archiveAllowed,
                                                   const KesCancellationTokenPtr &cancellation,
                                                   std::optional<QStringList> *availableTypes);
    static void _pasteItemsOnQueue(const QVariantMap &items, const CommanderPtr &commander, bool restore,
                                   const QString &appBundleId, bool archiveAllowed,
                                   const ErrorCompletion &completion);
    static bool _copyItemsOnQueue(const QVariantMap &items);
    static std::optional<QString> _currentStringOnQueue();
    static QVariantMap _currentTypesOnQueue(const QStringList &types);
    static void _pollOnQueueWithArchiveAllowed(bool archiveAllowed, const QString &appBundleId);
    static void _archiveOnQueueWithBundleId(const QString &appBundleId, bool archiveAllowed);
    static void _restoreLastArchivedOnQueue();
};

/// Whether the clipboard holds a non-empty plain string (synchronously on the clipboard queue).
bool KesPasteboardHasPlainText();
