#pragma once

// Finds out what text the user selected in the target application and stores it in the event's captured
// data. A run reads the selection by accessibility (the enclosing text control and the enclosing web
// area); when that is not enough it takes the X11 PRIMARY selection when the target application took it
// during this gesture (nothing is copied, the clipboard is untouched), and otherwise grabs the selection
// through the target's Copy menu item or copy key shortcut with the user's clipboard archived before and
// restored after. It registers the target's Cut, Copy and Paste items with the event's menu commander
// and leaves on the event the block through which the text analysis grabs more formats later.
//
// One discovery makes at most three runs: the first 0.02 s after the call, and up to two retries (0.1 s
// and 0.2 s after the previous run) while no text was found, no grab was made and the event has no paste
// intention. The completion is called once, on the main queue; everything here runs on the main thread.
// Which way the text came is recorded in the event's log as "discovery.path".
//
// What accessibility answered for a process is remembered (KesDiscoveryProcessMemory). When it had no
// accessible text and the target took PRIMARY during the gesture, PRIMARY is read at once, as the
// discovery begins: with no application on the bus that read is the whole discovery (a run follows only
// when it has nothing); with an application that may answer after all, the first run still comes at its
// time and the first of the two to find text wins.

#include "Kes/actions/core/KesCancellationToken.h"
#include "Kes/capture/KesDiscoveryAttempt.h"
#include "Kes/capture/KesDiscoveryHelper.h"
#include "Kes/capture/KesDiscoveryProcessMemory.h"
#include "Kes/capture/KesEvent.h"
#include "Kes/capture/KesPasteboardHelper.h"
#include "Kes/capture/KesSelectionReader.h"

#include "Platform/accessibility/Accessibility.h"
#include "Platform/primaryselection/PrimarySelection.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class KesLogger;

class KesDiscovery {
public:
    /// Takes a flag (ignored here) and a place for the types offered; gives the captured data or none.
    using GrabBlock = std::function<std::optional<QVariantMap>(bool, std::optional<QStringList> *types)>;
    using Scheduler = std::function<void(double seconds, std::function<void()> block)>;

    static constexpr double kFirstRunDelaySeconds = 0.02;
    static constexpr unsigned kMaxRetries = 2;
    /// Texts and values longer than this are not searched for their newlines.
    static constexpr qint64 kMaxNewlineRestoreLength = 200000;
    /// The window title of the one web application whose copy is never used.
    static inline const QString kSheetsTitle = QStringLiteral("- Google Sheets");

    /// What the discovery takes from the rest of the program; empty members take the real ones.
    struct Seams {
        std::shared_ptr<KesDiscoveryHelper> discoveryHelper;
        KesPasteboardHelperPtr pasteboardHelper;
        std::shared_ptr<platform::PrimarySelection> primarySelection;
        /// Whether a text is a candidate extension snippet (then accessibility text is not enough).
        std::function<bool(const QString &)> isCandidateSnippetText;
        /// Runs the block on the main queue after the delay.
        Scheduler scheduleAfter;
        /// What accessibility answered per process.
        std::shared_ptr<KesDiscoveryProcessMemory> processMemory;
    };

    KesDiscovery();
    explicit KesDiscovery(Seams seams);
    KesDiscovery(const KesDiscovery &) = delete;
    KesDiscovery &operator=(const KesDiscovery &) = delete;

    /// Makes the attempt and schedules its first run after 0.02 s.
    void discoverForEvent(const KesEventPtr &event, const KesCancellationTokenPtr &cancellation,
                          KesDiscoveryAttempt::Completion completion);
    void scheduleAttempt(const KesDiscoveryAttemptPtr &attempt, double delay);
    void runAttempt(const KesDiscoveryAttemptPtr &attempt);
    /// "Superseded", then concludes with false.
    void abandonAttempt(const KesDiscoveryAttemptPtr &attempt);
    /// Flushes the log under "Discovery" and calls the completion: the only place that does.
    void concludeAttempt(const KesDiscoveryAttemptPtr &attempt, bool allow);
    /// Judges a run: retries or concludes.
    void finishAttempt(const KesDiscoveryAttemptPtr &attempt, bool didPasteboardGrab);

    /// Calls the block and merges the types, then the captured data, into the event.
    static void applyGrabBlock(const GrabBlock &block, const KesEventPtr &event);
    /// The text to use of the text control's and the web area's.
    static std::optional<QString> preferredSelectedText(const std::optional<QString> &textControlText,
                                                        const std::optional<QString> &webAreaText);
    /// The string with the newlines the control's value has around the selected range, when they can be
    /// found; the string unchanged otherwise. knownRange: the control's selected range read already.
    static std::optional<QString> fixupString(const std::optional<QString> &string,
                                              const XVUIElementRef &control, KesLogger *logger,
                                              const QVariant &knownRange = QVariant());
    /// The part of the value the range stands for (counting no line feeds), line feeds included, when it
    /// equals the string without line feeds; none otherwise.
    static std::optional<QString> restoreNewlinesInString(const QString &string, const QString &value,
                                                          platform::AXTextRange selectedRange);
    /// Whether the accessibility text makes a pasteboard grab unnecessary.
    bool capturedTextIsSufficient(const KesEventPtr &event) const;
    /// Blank: none, empty, or only white space, newlines and U+FFFC.
    static bool isBlank(const std::optional<QString> &text);

    const std::shared_ptr<KesDiscoveryHelper> &discoveryHelper() const { return m_seams.discoveryHelper; }
    const std::shared_ptr<KesDiscoveryProcessMemory> &processMemory() const { return m_seams.processMemory; }

private:
    struct Run;
    struct Chooser;

    const KesPasteboardHelperPtr &pasteboardHelper() const;
    /// For a process known to have no accessible text whose PRIMARY the target took during the gesture:
    /// starts reading it and returns what the process answered before; Unknown when nothing was started.
    KesDiscoveryProcessMemory::Answer askPrimaryAtOnce(const KesDiscoveryAttemptPtr &attempt);
    /// Finds the target's editing items and registers them with the event's menu commander.
    void registerMenuItems(const KesEventPtr &event, Run *run);
    /// Leaves on the event the block through which the text analysis grabs more formats later.
    void installGrabBlock(const KesDiscoveryAttemptPtr &attempt, const std::shared_ptr<Run> &run);
    /// Keeps what accessibility answered for the event's process this run.
    void rememberAccessibilityAnswer(const KesEventPtr &event, const KesSelectionReader::Selection &control,
                                     const KesSelectionReader::Selection &webArea);
    bool primarySelectionIsTheEvents(const KesEventPtr &event, KesLogger *log) const;
    /// Reads the selection off the main thread; then() gets whether it held text and the owner's change
    /// count at the time.
    void readPrimarySelection(const KesDiscoveryAttemptPtr &attempt,
                              std::function<void(bool found, std::optional<qint64> change)> then);
    void grabWithCommander(const KesDiscoveryAttemptPtr &attempt, const std::shared_ptr<Run> &run);

    Seams m_seams;
    // Blocks that run later hold this weakly, so that a discovery destroyed first (in tests) is skipped.
    std::shared_ptr<KesDiscovery *> m_self;
};
