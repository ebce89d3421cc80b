#pragma once

// All the work on the general clipboard that selection handling needs: grabbing another application's
// selected text by making it copy (or cut) and reading the result, pasting text into it by writing the
// clipboard and making it paste, copying plain text, and keeping an archive of the user's own clipboard
// contents around these operations so that the user's clipboard survives them.
//
// One helper serves the program (sharedInstance()); tests make their own. Every read and write of the
// clipboard, the commander's performCommand during grabs and pastes, and every wait run on the helper's
// serial queue "com.harrowind.kestrix.KesPasteboardHelper.pasteboard". The clipboard itself keeps answering
// other programs meanwhile (Platform/pasteboard). The synchronous methods must not be called on that queue.
//
// Clipboard managers take over the contents right after every copy. The helper tells such a take-over
// from the user's own copy by its contents: a change that leaves the text the helper just saw (or wrote)
// in place is a re-ownership, not a new copy. A manager that takes over the grabbed text just after the
// restore (it read the copy before it) is undone by restoring once more.
//
// Every operation that will restore archives the clipboard as it is first, so the restore never brings
// back contents older than the user's latest copy; when that archive cannot hold every type within the
// grab's read budget, the operation does not touch the clipboard at all. When the policy "archive" refuses
// the frontmost application, the operation neither archives nor restores: the clipboard stays as the
// operation left it.

#include "Kes/actions/core/KesCancellationToken.h"
#include "Kes/capture/KesPasteboardArchive.h"
#include "Kes/capture/KesPasteboardReader.h"

#include "Platform/dispatch/DispatchQueue.h"
#include "Platform/pasteboard/Pasteboard.h"
#include "XVKit/XVCommander.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class KesPasteboardHelper;
using KesPasteboardHelperPtr = std::shared_ptr<KesPasteboardHelper>;

class KesPasteboardHelper : public std::enable_shared_from_this<KesPasteboardHelper> {
public:
    using CommanderPtr = std::shared_ptr<XVCommander>;
    /// The captured data (type → QString for string types, QByteArray otherwise) and the types the
    /// clipboard offered when the text was found; none for both when nothing was captured.
    using GrabCompletion = std::function<void(const std::optional<QVariantMap> &captured,
                                              const std::optional<QStringList> &types)>;
    /// A null string when the operation succeeded.
    using ErrorCompletion = std::function<void(const QString &error)>;
    /// The policy "archive" for an application (which may be null), with the fallback to answer when the
    /// policy has nothing to say. Asked on the caller's thread, which may be any.
    using ArchivePolicy = std::function<bool(const QString &appBundleId, bool fallback)>;
    /// Runs the block on the clipboard queue after the delay in seconds.
    using DelayedRunner = std::function<void(double seconds, std::function<void()> block)>;

    static const char *queueLabel() { return "com.harrowind.kestrix.KesPasteboardHelper.pasteboard"; }

    /// The program's helper, over the installed clipboard (made on first use, lives until exit).
    static const KesPasteboardHelperPtr &sharedInstance();
    /// A helper with a queue of its own over the clipboard (the one installed at its first use when none
    /// is given).
    static KesPasteboardHelperPtr create(std::shared_ptr<platform::Pasteboard> pasteboard = {});
    ~KesPasteboardHelper();
    KesPasteboardHelper(const KesPasteboardHelper &) = delete;
    KesPasteboardHelper &operator=(const KesPasteboardHelper &) = delete;

    const platform::DispatchQueueRef &queue() const { return m_queue; }

    // Grabbing
    /// Delivers the result with the completion on the main queue.
    void grabContentKinds(unsigned kinds, const CommanderPtr &commander, bool cut, bool restore,
                          const KesCancellationTokenPtr &cancellation, GrabCompletion completion);
    /// The same, synchronously on the queue.
    std::optional<QVariantMap> grabContentKinds(unsigned kinds, const CommanderPtr &commander, bool cut,
                                                bool restore,
                                                std::optional<QStringList> *availableTypes = nullptr);

    // Pasting and copying (completions run on the clipboard queue)
    void pasteItems(const QVariantMap &items, const CommanderPtr &commander, bool restore,
                    ErrorCompletion completion);
    void pastePlain(const CommanderPtr &commander, ErrorCompletion completion);
    /// Calls the completion before it returns.
    void copyPlain(const CommanderPtr &commander, bool cut, const ErrorCompletion &completion);
    bool copyItems(const QVariantMap &items);

    // Reading and watching
    std::optional<QString> currentPasteboardString();
    /// Each given type's string; types without one are left out.
    QVariantMap currentPasteboardTypes(const QStringList &types);
    qint64 currentChangeCount();
    /// Whether the clipboard holds a non-empty plain string.
    bool hasPlainText();
    /// Waits until the change count differs from the count; the completion runs on the clipboard queue.
    void confirmPasteboardChangeFromCount(qint64 count, std::function<void(bool changed)> completion);
    /// Queues a look at the clipboard that archives the user's new contents; at most one is queued.
    void poll();

    // Settings, read at every use
    static double waitTimeout();
    static double restoreDelay();
    static double emptyCopyGrace();
    /// What one grab may read of another program's data, in bytes ("MaxPasteboardGrabBytes"; not
    /// positive: no cap).
    static qint64 grabReadLimitBytes();
    /// Runs the test after growing pauses (4 ms, 1 ms, 1.5 ms, ... up to 20 ms each) until it returns
    /// true (true) or waitTimeout() has passed (false). The name labels the wait.
    bool delayNamed(const QString &name, const std::function<bool()> &test);

    // Seams for the integrator and tests
    /// Replaces the policy question (a helper made by create() answers the fallback; the shared one asks
    /// programArchivePolicy()).
    void setArchivePolicy(ArchivePolicy policy);
    /// The program's answer: the policy "archive" of the shared KesPolicy, read from the snapshot it
    /// publishes after every change of its rules, so that it can be asked on any thread.
    static ArchivePolicy programArchivePolicy();
    /// Replaces the timer of the delayed work on the queue: the restore after a paste, and the look for a
    /// clipboard manager's late take-over after a grab (nullptr: the queue's asyncAfter).
    void setDelayedRunner(DelayedRunner runner);
    KesPasteboardArchivePtr lastArchiveForTesting();
    qint64 lastSeenChangeCountForTesting();

    // Queue-side operations
    std::optional<QVariantMap> _grabOnQueue(unsigned kinds, const CommanderPtr &commander, bool cut,
                                            bool restore, const QString &appBundleId, bool archiveAllowed,
                                            const KesCancellationTokenPtr &cancellation,
                                            std::optional<QStringList> *availableTypes);
    void _pasteItemsOnQueue(const QVariantMap &items, const CommanderPtr &commander, bool restore,
                            const QString &appBundleId, bool archiveAllowed,
                            const ErrorCompletion &completion);
    bool _copyItemsOnQueue(const QVariantMap &items);
    std::optional<QString> _currentStringOnQueue();
    QVariantMap _currentTypesOnQueue(const QStringList &types);
    void _pollOnQueueWithArchiveAllowed(bool archiveAllowed, const QString &appBundleId);
    void _archiveOnQueueWithBundleId(const QString &appBundleId, bool archiveAllowed);
    void _restoreLastArchivedOnQueue();

private:
    struct ArchiveChoice {
        QString appBundleId;
        bool archiveAllowed = false;
    };

    explicit KesPasteboardHelper(std::shared_ptr<platform::Pasteboard> pasteboard);

    bool ready();
    /// Archives the clipboard as it is now before an operation that will restore it; false when the
    /// archive could not be complete (m_archiveIncomplete says why), so the clipboard must not be taken.
    bool archiveBeforeRestoring(const QString &appBundleId);
    ArchiveChoice archiveChoice(bool ask);
    std::optional<QString> stringOfType(const QString &type);
    bool hasNonEmptyPlainString();
    qint64 lookAtChangeCount();
    double secondsSince(platform::Pasteboard::Clock::time_point start);
    void runAfter(double seconds, std::function<void()> block);
    void checkForLateTakeOver(qint64 restoredCount, const QString &grabbed, int checksLeft);

    const platform::DispatchQueueRef m_queue;
    // Queue only: the clipboard (picked up at first use when none was given), its reader, the last
    // archive and the last seen change count.
    std::shared_ptr<platform::Pasteboard> m_pasteboard;
    KesPasteboardReaderPtr m_reader;
    qint64 m_lastSeenChangeCount = 0;
    KesPasteboardArchivePtr m_lastArchive;
    // The change count and application of the last archiving (-1 before any).
    qint64 m_archivedChangeCount = -1;
    QString m_archivedForApp;
    // Why the last archiving could not keep the whole clipboard; empty when it did.
    QString m_archiveIncomplete;
    std::atomic<bool> m_polling{false};

    // The seams, read under the mutex from any thread.
    std::mutex m_seamMutex;
    ArchivePolicy m_archivePolicy;
    DelayedRunner m_delayedRunner;
};

/// Whether the shared helper's clipboard holds a non-empty plain string (synchronously on its queue).
bool KesPasteboardHasPlainText();
