/*
 * Finds the text selected by a gesture and stores it in the event, trying one way after another:
 * accessibility, the PRIMARY selection, then a pasteboard grab through a commander. When an
 * earlier event showed that accessibility gives nothing for the process, PRIMARY is asked at once,
 * ahead of or alongside the first run. The ways lead to finishAttempt, which schedules a retry or
 * has concludeAttempt call the completion, once per attempt. Slow reads happen on a global queue
 * and come back to the main thread, where callbacks reach this object through a weak pointer. Each
 * run also leaves a grab block on the event for later use.
 */
#include "Kes/capture/KesDiscovery.h"

#include "Kes/capture/KesKeyPresser.h"
#include "Kes/capture/KesPolicy.h"
#include "Kes/capture/KesSelectionReader.h"
#include "Kes/shell/core/KesLogger.h"

#include "Platform/dispatch/DispatchQueue.h"
#include "Platform/pasteboard/Pasteboard.h"

#include "XVKit/XVDefaults.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVMenuCommander.h"
#include "XVKit/XVUIElement.h"

#include <chrono>

namespace {

const QString kPlain = platform::kPasteboardPlainTextType;
const QString kHtml = platform::kPasteboardHtmlType;
const QString kPath = QStringLiteral("discovery.path");
const QString kKnownAnswer = QStringLiteral("discovery.knownAnswer");

using Answer = KesDiscoveryProcessMemory::Answer;

// A menu item that was not found counts as disabled.
bool enabled(const XVUIElementRef &item)
{
    return item && item->enabled();
}

// For comparing texts only: a control and its web area can break the same selection into lines
// differently.
QString withoutWhiteSpace(const QString &text)
{
    QString reduced;
    reduced.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace())
            reduced.append(c);
    }
    return reduced;
}

// None means the event has no plain text entry at all; an entry with empty text comes back as an
// empty string.
std::optional<QString> capturedPlain(const KesEventPtr &event)
{
    const QVariantMap captured = event->capturedData();
    if (!captured.contains(kPlain))
        return std::nullopt;
    return captured.value(kPlain).toString();
}

QVariant optionalString(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

std::chrono::milliseconds elementTimeoutMs()
{
    // Seconds to milliseconds, with a floor so that a zero or tiny setting still leaves a reply
    // some time: 0.25 gives 250 ms, 0 gives 50 ms.
    return std::chrono::milliseconds(qint64(std::max(0.05, KesEvent::elementTimeout()) * 1000.0));
}

} // namespace

// What one run found out, shared with the blocks it leaves behind (which must not hold the event).
struct KesDiscovery::Run {
    // Set when choose(true) passes its checks; grabWithCommander hands it to finishAttempt, where
    // it rules out a retry.
    bool grabbed = false;
    XVUIElementRef copyItem;
    XVUIElementRef pasteItem;
    std::optional<QString> webAreaText;
    /// The PRIMARY selection's change count when the text came from it.
    std::optional<qint64> primaryChange;
};

// Picks the commander a pasteboard grab should use, or none when no grab may be made.
struct KesDiscovery::Chooser {
    // Weak because the event owns the grab block, and the block owns this chooser; a strong
    // pointer would keep all three alive for good.
    std::weak_ptr<KesEvent> event;
    std::shared_ptr<KesLogger> log;
    std::shared_ptr<Run> run;

    // Each check can only refuse. The policy is asked anew on every call, as the block left on the
    // event may run long after discovery did.
    std::shared_ptr<XVCommander> choose(bool mark) const
    {
        const KesEventPtr e = event.lock();
        if (!e)
            return nullptr;
        const std::shared_ptr<KesPolicy> policy = KesPolicy::sharedInstance();
        if (!e->checkPolicy(QStringLiteral("discover"), true)) {
            log->setFailReason(QStringLiteral("Excluded pb grab by discover policy check"),
                               policy->lastDecidingRule());
            return nullptr;
        }
        if (const XVUIElementRef element = e->element()) {
            const XVUIElementRef window = element->windowElement();
            if (window && window->title().contains(kSheetsTitle))
                return nullptr;
        }
        // "blind" drops the need for a Copy menu item that was found and is enabled. Either flag
        // makes the commander in use the choice below instead of the menu commander.
        bool blind = policy->checkPolicyForApp(QStringLiteral("grab-blind"), false, e->app());
        bool key = policy->checkPolicyForApp(QStringLiteral("grab-kb"), false, e->app());
        // A terminal no list names (started by path, under another name) is found by what it is.
        if ((blind || key) && KesIsTerminalProcess(e->pid())) {
            // With both flags cleared a terminal can still be grabbed, but only through its menu
            // commander and with a Copy item that was found.
            log->logBool(true, QStringLiteral("copyKeysRefusedForTerminal"));
            blind = false;
            key = false;
        }
        if (!(e->intention() & KesEventIntention::Select))
            return nullptr;
        if (!run->copyItem && !blind)
            return nullptr;
        // In a web area the Copy item's state is not consulted. A grab needs either text already
        // read from the area or an enabled Paste item. Elsewhere Copy itself must be enabled,
        // unless the grab is blind.
        if (e->enclosingWebArea()) {
            if ((!run->webAreaText || run->webAreaText->isEmpty()) && !enabled(run->pasteItem))
                return nullptr;
        } else if (!blind && !enabled(run->copyItem)) {
            return nullptr;
        }
        // Set before the commander is known: even if the event turns out to have none, the attempt
        // ends here without a retry.
        if (mark)
            run->grabbed = true;
        // The explicit conversion gives both branches the same pointer type.
        return blind || key ? e->commanderInUse() : std::shared_ptr<XVCommander>(e->menuCommander());
    }
};

KesDiscovery::KesDiscovery() : KesDiscovery(Seams{}) {}

// Seams left empty get the real implementations. The pasteboard helper is resolved at each use
// instead, and the snippet test may stay empty. m_self exists to be watched: blocks hold a weak
// pointer to it, and a failed lock tells them that this object is gone.
KesDiscovery::KesDiscovery(Seams seams)
    : m_seams(std::move(seams)), m_self(std::make_shared<KesDiscovery *>(this))
{
    if (!m_seams.discoveryHelper)
        m_seams.discoveryHelper = KesDiscoveryHelper::create();
    if (!m_seams.primarySelection)
        m_seams.primarySelection = platform::PrimarySelection::shared();
    if (!m_seams.scheduleAfter)
        m_seams.scheduleAfter = [](double seconds, std::function<void()> block) {
            XVDispatchMainAfter(std::move(block), seconds);
        };
    if (!m_seams.processMemory)
        m_seams.processMemory = KesDiscoveryProcessMemory::create();
    // Owner changes have a time only once they are watched: from now on.
    m_seams.primarySelection->startWatching();
}

const KesPasteboardHelperPtr &KesDiscovery::pasteboardHelper() const
{
    return m_seams.pasteboardHelper ? m_seams.pasteboardHelper : KesPasteboardHelper::sharedInstance();
}

// For the other known answers the early read and the first run's timer go side by side, and
// whichever concludes the attempt first wins. For NoApplication the early read schedules the run
// itself when it finds nothing.
void KesDiscovery::discoverForEvent(const KesEventPtr &event, const KesCancellationTokenPtr &cancellation,
                                    KesDiscoveryAttempt::Completion completion)
{
    auto attempt = std::make_shared<KesDiscoveryAttempt>(event, cancellation, std::move(completion));
    // Without an application on the bus accessibility has nothing to add: a run follows only when PRIMARY
    // has nothing.
    if (askPrimaryAtOnce(attempt) == Answer::NoApplication)
        return;
    scheduleAttempt(attempt, kFirstRunDelaySeconds);
}

// Returns Unknown whenever no early read was started, so the caller then has to schedule the
// normal run. Otherwise it returns the remembered answer, with the read already on its way.
Answer KesDiscovery::askPrimaryAtOnce(const KesDiscoveryAttemptPtr &attempt)
{
    const KesEventPtr event = attempt->event();
    if (attempt->isCancelled() || event->synthetic() || event->mock())
        return Answer::Unknown;
    const Answer known = m_seams.processMemory->answerForPid(event->pid());
    // The owner check holds here as on every other way: a selection another application made, or one
    // older than the gesture, is never read.
    if (known == Answer::Unknown || !primarySelectionIsTheEvents(event, attempt->log().get()))
        return Answer::Unknown;
    attempt->log()->logString(KesDiscoveryProcessMemory::nameOfAnswer(known), kKnownAnswer);
    // Separate from the run that runAttempt makes; it backs the grab block when this read ends the
    // attempt.
    auto run = std::make_shared<Run>();
    auto early = std::make_shared<KesDiscoveryAttempt::PrimaryRead>();
    attempt->setEarlyPrimaryRead(early);
    readPrimarySelection(attempt, [weakSelf = std::weak_ptr<KesDiscovery *>(m_self), attempt, run, early,
                                   known](bool found, std::optional<qint64> change) {
        // Filled in before the waiter is called, because the waiter reads its result from here.
        early->done = true;
        early->found = found;
        early->change = change;
        // Taken out first: the waiting run holds the attempt, which holds this read.
        const std::function<void()> waiter = std::exchange(early->waiter, nullptr);
        const std::shared_ptr<KesDiscovery *> self = weakSelf.lock();
        if (!self || attempt->isConcluded())
            return;
        if (waiter) {
            waiter();
            return;
        }
        if (attempt->isCancelled()) {
            (*self)->abandonAttempt(attempt);
            return;
        }
        // No run is waiting, so the grab block may not be on the event yet and is installed here.
        // The change count goes in before finishAttempt, whose completion may use that block
        // straight away.
        if (found) {
            run->primaryChange = change;
            (*self)->installGrabBlock(attempt, run);
            (*self)->finishAttempt(attempt, true);
            return;
        }
        // Nothing there after all: the usual runs, accessibility first. With an application on the bus
        // the first run is scheduled already.
        if (known == Answer::NoApplication)
            (*self)->scheduleAttempt(attempt, kFirstRunDelaySeconds);
    });
    // An application on the bus may still have editing items; they are found while PRIMARY answers.
    if (known != Answer::NoApplication)
        registerMenuItems(event, run.get());
    return known;
}

void KesDiscovery::scheduleAttempt(const KesDiscoveryAttemptPtr &attempt, double delay)
{
    // The timer keeps the attempt alive but not this object; if the object is gone when it fires,
    // nothing happens.
    m_seams.scheduleAfter(delay, [weakSelf = std::weak_ptr<KesDiscovery *>(m_self), attempt] {
        if (const std::shared_ptr<KesDiscovery *> self = weakSelf.lock())
            (*self)->runAttempt(attempt);
    });
}

// Ends a cancelled attempt: the completion is still called, with false, so its caller is not left
// waiting.
void KesDiscovery::abandonAttempt(const KesDiscoveryAttemptPtr &attempt)
{
    attempt->log()->setFailReason(QStringLiteral("Superseded"));
    concludeAttempt(attempt, false);
}

void KesDiscovery::concludeAttempt(const KesDiscoveryAttemptPtr &attempt, bool allow)
{
    // Several ways may still be under way when one of them ends the attempt. The mark is set
    // before the completion runs, so a call made from inside it or arriving later returns here,
    // and the completion is not called twice.
    if (attempt->isConcluded())
        return;
    attempt->setConcluded();
    attempt->setAllow(allow);
    attempt->log()->flush(QStringLiteral("Discovery"));
    if (attempt->completion())
        attempt->completion()(allow);
}

void KesDiscovery::runAttempt(const KesDiscoveryAttemptPtr &attempt)
{
    // PRIMARY, asked at once, answered first.
    if (attempt->isConcluded())
        return;
    if (attempt->isCancelled()) {
        abandonAttempt(attempt);
        return;
    }
    // A retry starts afresh: finishAttempt may have set this to false at the end of the previous
    // run.
    attempt->setAllow(true);
    const KesEventPtr event = attempt->event();
    KesLogger *log = attempt->log().get();
    // What the policy keeps from discovery is read by no way at all: accessibility, PRIMARY or a grab.
    if (!event->checkPolicy(QStringLiteral("discover"), true)) {
        log->setFailReason(QStringLiteral("Excluded by discover policy check"),
                           KesPolicy::sharedInstance()->lastDecidingRule());
        concludeAttempt(attempt, false);
        return;
    }
    // New for every run, so menu items, web text and the grabbed mark of an earlier try do not
    // carry over.
    auto run = std::make_shared<Run>();
    registerMenuItems(event, run.get());

    // The selection by accessibility: each element's range is read once and its text and bounds come
    // from that range.
    const XVUIElementRef control = event->enclosingTextControl();
    const KesSelectionReader::Selection controlSelection =
        control ? KesSelectionReader::readSelection(control) : KesSelectionReader::Selection{};
    const std::optional<QString> controlText = controlSelection.text;
    log->logPrivateString(optionalString(controlText), QStringLiteral("axapi.textControl.selectedText"));

    // A web area's own selection: this system has no text-marker ranges, so the document's Text
    // interface stands in (its replacement characters resolved to the paragraphs they stand for).
    const XVUIElementRef webArea = event->enclosingWebArea();
    KesSelectionReader::Selection webSelection;
    if (webArea) {
        webSelection = KesSelectionReader::readSelection(webArea);
        if (webSelection.text && withoutWhiteSpace(*webSelection.text).isEmpty())
            webSelection.text = QString(QLatin1String(""));
    }
    run->webAreaText = webSelection.text;
    log->logPrivateString(optionalString(run->webAreaText), QStringLiteral("axapi.webArea.selectedText"));
    // Noted on every run from the raw selections, before either text is preferred or repaired.
    rememberAccessibilityAnswer(event, controlSelection, webSelection);

    // The pieces read above already carry the ranges, so the bounds belong to the same selection
    // as the text. The call without pieces is left for when neither element gave any.
    if (!controlSelection.pieces.isEmpty())
        event->captureSelectionBounds(controlSelection.pieces);
    else if (!webSelection.pieces.isEmpty())
        event->captureSelectionBounds(webSelection.pieces);
    else
        event->captureSelectionBounds();

    const std::optional<QString> preferred = preferredSelectedText(controlText, run->webAreaText);
    if (controlText && preferred != controlText)
        log->logPrivateString(optionalString(preferred),
                              QStringLiteral("axapi.webArea.preferredOverTextControl"));

    std::optional<QString> text = preferred;
    if (webArea) {
        const XVUIElementRef valueControl = event->enclosingTextValueControl();
        // The range already read is reused only when the value comes from the very element it was
        // read from; in another element the same offsets would point at different text. Otherwise
        // fixupString reads the range itself.
        const QVariant knownRange = valueControl && control &&
                                            valueControl->elementRef() == control->elementRef() &&
                                            !controlSelection.pieces.isEmpty()
                                        ? controlSelection.pieces.first().range
                                        : QVariant();
        text = fixupString(preferred, valueControl, log, knownRange);
    }

    const QString app = event->app();
    // Where "grab-pb" applies, the text read above is dropped here. primarySelectionIsTheEvents
    // refuses the same applications, so they end up in grabWithCommander.
    const GrabBlock accessibilityGrab =
        [text, app](bool, std::optional<QStringList> *) -> std::optional<QVariantMap> {
        if (!text)
            return std::nullopt;
        // Such applications are read through the clipboard only.
        if (KesPolicy::sharedInstance()->checkPolicyForApp(QStringLiteral("grab-pb"), false, app))
            return std::nullopt;
        return QVariantMap{{kPlain, *text}};
    };
    // Installed before any text is accepted, so the event has its block whichever way succeeds.
    // The block shares this run and will see a primaryChange set later.
    installGrabBlock(attempt, run);

    applyGrabBlock(accessibilityGrab, event);
    if (capturedTextIsSufficient(event)) {
        log->logString(QStringLiteral("accessibility"), kPath);
        finishAttempt(attempt, run->grabbed);
        return;
    }
    // Comes after the check for sufficient text: a cancelled attempt that already has its answer
    // still delivers it, and only the slower ways are skipped.
    if (attempt->isCancelled()) {
        abandonAttempt(attempt);
        return;
    }

    // Applies only while the early read is out. Once it has come back empty, the run goes on to
    // the ownership check below and may read PRIMARY anew. The waiter need not install a grab
    // block, as this run has just done so.
    if (const std::shared_ptr<KesDiscoveryAttempt::PrimaryRead> early = attempt->earlyPrimaryRead();
        early && !early->done) {
        // The read asked at once is still out: its answer is this run's.
        early->waiter = [weakSelf = std::weak_ptr<KesDiscovery *>(m_self), attempt, run, early] {
            const std::shared_ptr<KesDiscovery *> self = weakSelf.lock();
            if (!self)
                return;
            if (attempt->isCancelled()) {
                (*self)->abandonAttempt(attempt);
                return;
            }
            if (early->found) {
                run->primaryChange = early->change;
                (*self)->finishAttempt(attempt, true);
                return;
            }
            (*self)->grabWithCommander(attempt, run);
        };
        return;
    }
    // The last two ways in order: PRIMARY if it belongs to this gesture, and the commander if that
    // read finds nothing or is not allowed.
    if (primarySelectionIsTheEvents(event, log)) {
        readPrimarySelection(attempt, [weakSelf = std::weak_ptr<KesDiscovery *>(m_self), attempt,
                                       run](bool found, std::optional<qint64> change) {
            const std::shared_ptr<KesDiscovery *> self = weakSelf.lock();
            if (!self)
                return;
            if (attempt->isCancelled()) {
                (*self)->abandonAttempt(attempt);
                return;
            }
            if (found) {
                run->primaryChange = change;
                (*self)->finishAttempt(attempt, true);
                return;
            }
            (*self)->grabWithCommander(attempt, run);
        });
        return;
    }
    grabWithCommander(attempt, run);
}

void KesDiscovery::registerMenuItems(const KesEventPtr &event, Run *run)
{
    // The target's editing menu items, for the grab and for the actions later.
    const std::shared_ptr<XVMenuCommander> commander = event->menuCommander();
    XVUIElementRef cutItem;
    // Copy and Cut are looked up only for events that can select, and Cut only where Copy exists.
    // Paste is looked up for every event, since the chooser and later actions need it.
    if (event->intention() & KesEventIntention::Select) {
        run->copyItem = m_seams.discoveryHelper->menuItemForPid(event->pid(), XVCommandCopy);
        if (run->copyItem)
            cutItem = m_seams.discoveryHelper->menuItemForPid(event->pid(), XVCommandCut);
    }
    run->pasteItem = m_seams.discoveryHelper->menuItemForPid(event->pid(), XVCommandPaste);
    if (commander) {
        commander->setElement(run->copyItem, XVCommandCopy);
        commander->setElement(cutItem, XVCommandCut);
        commander->setElement(run->pasteItem, XVCommandPaste);
    }
}

// The block captures the helper, the PRIMARY selection and the run, but not this object, so it
// goes on working after the object is gone. The event is captured weakly because it owns the
// block.
void KesDiscovery::installGrabBlock(const KesDiscoveryAttemptPtr &attempt, const std::shared_ptr<Run> &run)
{
    const KesEventPtr event = attempt->event();
    const std::weak_ptr<KesEvent> weakEvent = event;
    auto chooser = std::make_shared<Chooser>(Chooser{weakEvent, attempt->log(), run});
    const KesPasteboardHelperPtr helper = pasteboardHelper();
    const std::shared_ptr<platform::PrimarySelection> primary = m_seams.primarySelection;
    event->setAsyncPasteboardGrabBlock(
        [chooser, helper, primary, run, weakEvent](quint32 kinds,
                                                   std::function<void(const QVariantMap &)> completion) {
            // Text that came from the PRIMARY selection is read again there while its owner keeps it.
            if (run->primaryChange) {
                // An equal change count means the selection is still the one the text came from.
                // If 7 was recorded and the owner now reports 8, something else has been selected,
                // and the grab falls through to the commander.
                const std::optional<platform::PrimarySelection::Owner> owner = primary->owner();
                if (owner && owner->changeCount == *run->primaryChange) {
                    QStringList types;
                    if (kinds & KesContentKindPlainText)
                        types.append(kPlain);
                    if (kinds & KesContentKindHTML)
                        types.append(kHtml);
                    const auto timeout = elementTimeoutMs();
                    const qint64 limit = KesPasteboardHelper::grabReadLimitBytes();
                    platform::DispatchQueue::global(platform::QoS::UserInteractive)
                        ->async([primary, types, timeout, limit, completion] {
                            // The read can block until the timeout, hence the global queue. A
                            // failed read completes with an empty map; it does not fall back to
                            // the commander.
                            const auto contents = primary->read(types, timeout, limit);
                            XVDispatchMainAsync([contents, completion] {
                                if (completion)
                                    completion(contents ? contents->strings : QVariantMap());
                            });
                        });
                    return;
                }
            }
            // Passing false leaves the grabbed mark alone, as it concerns discovery's own grab.
            // This grab is also given no cancellation token, so the attempt's cancellation does
            // not reach it.
            const std::shared_ptr<XVCommander> commander = chooser->choose(false);
            if (!commander) {
                if (completion)
                    completion({});
                return;
            }
            helper->grabContentKinds(
                kinds, commander, false, true, nullptr,
                [weakEvent, commander, completion](const std::optional<QVariantMap> &captured,
                                                   const std::optional<QStringList> &) {
                    // A commander is remembered only once it has delivered plain text. The chooser
                    // returns the remembered one for blind and key grabs.
                    if (captured && captured->contains(kPlain))
                        if (const KesEventPtr e = weakEvent.lock())
                            e->setCommanderInUse(commander);
                    if (completion)
                        completion(captured.value_or(QVariantMap()));
                });
        });
}

// Sorts the result for this process: nothing focused and no application element, an application
// without a focused text element, or a text element that yields no text. Unknown is stored too, so
// as soon as accessibility delivers, it replaces an earlier negative answer and the early PRIMARY
// read stops. Empty text counts as an answer; only absent text means NoTextInterface.
void KesDiscovery::rememberAccessibilityAnswer(const KesEventPtr &event,
                                               const KesSelectionReader::Selection &control,
                                               const KesSelectionReader::Selection &webArea)
{
    if (event->synthetic() || event->mock() || event->pid() <= 0)
        return;
    Answer answer = Answer::Unknown;
    if (!event->element())
        answer = m_seams.discoveryHelper->appElementForPid(event->pid()) ? Answer::NoFocusedText
                                                                         : Answer::NoApplication;
    else if (!event->enclosingTextControl() && !event->enclosingWebArea())
        answer = Answer::NoFocusedText;
    else if (!control.text && !webArea.text)
        answer = Answer::NoTextInterface;
    m_seams.processMemory->rememberAnswer(event->pid(), answer);
}

// The last resort, as it makes the target application copy. Once a grab was really made the
// attempt finishes with true, so an application is not made to copy again by a retry, even when
// nothing came back.
void KesDiscovery::grabWithCommander(const KesDiscoveryAttemptPtr &attempt, const std::shared_ptr<Run> &run)
{
    const KesEventPtr event = attempt->event();
    const Chooser chooser{event, attempt->log(), run};
    const std::shared_ptr<XVCommander> commander = chooser.choose(true);
    if (!commander) {
        finishAttempt(attempt, run->grabbed);
        return;
    }
    attempt->log()->logString(QStringLiteral("pasteboard"), kPath);
    pasteboardHelper()->grabContentKinds(
        KesContentKindPlainText, commander, false, true, attempt->cancellation(),
        [weakSelf = std::weak_ptr<KesDiscovery *>(m_self), attempt,
         commander](const std::optional<QVariantMap> &captured, const std::optional<QStringList> &types) {
            const std::shared_ptr<KesDiscovery *> self = weakSelf.lock();
            if (!self)
                return;
            const KesEventPtr e = attempt->event();
            if (captured && captured->contains(kPlain))
                e->setCommanderInUse(commander);
            if (types)
                e->mergeAvailableTypes(*types);
            if (captured)
                e->mergeCapturedData(*captured);
            (*self)->finishAttempt(attempt, true);
        });
}

// True only for a selecting gesture whose target process owns PRIMARY and took it no earlier than
// the first mouse down. If that came at 10:00:05.200, a change at 10:00:05.450 counts and one at
// 10:00:03 does not; an equal time counts. The policies are asked last.
bool KesDiscovery::primarySelectionIsTheEvents(const KesEventPtr &event, KesLogger *log) const
{
    if (event->synthetic() || event->mock() || !(event->intention() & KesEventIntention::Select) ||
        event->pid() <= 0 || !event->timeStart().isValid())
        return false;
    const std::optional<platform::PrimarySelection::Owner> owner = m_seams.primarySelection->owner();
    if (!owner)
        return false;
    log->logSignedInteger(owner->pid, QStringLiteral("primary.owner"));
    // Taken during this gesture by the target itself: anything older is an earlier selection.
    if (owner->pid != event->pid() || !owner->changedAt.isValid() || owner->changedAt < event->timeStart())
        return false;
    const std::shared_ptr<KesPolicy> policy = KesPolicy::sharedInstance();
    // Applications that must be read by copying, and selections that must not be read at all.
    if (policy->checkPolicyForApp(QStringLiteral("grab-pb"), false, event->app()))
        return false;
    return event->checkPolicy(QStringLiteral("discover"), true);
}

// Calls "then" on the main thread, after any text found has been merged into the event, so callers
// can go straight to finishAttempt.
void KesDiscovery::readPrimarySelection(const KesDiscoveryAttemptPtr &attempt,
                                        std::function<void(bool found, std::optional<qint64> change)> then)
{
    const std::shared_ptr<platform::PrimarySelection> primary = m_seams.primarySelection;
    const auto timeout = elementTimeoutMs();
    const qint64 limit = KesPasteboardHelper::grabReadLimitBytes();
    // The change count is taken before the read. If the selection changes while the read is out,
    // the recorded count no longer matches the owner, and the grab block will not take the newer
    // selection for this one.
    const std::optional<platform::PrimarySelection::Owner> owner = primary->owner();
    const std::optional<qint64> change = owner ? std::optional<qint64>(owner->changeCount) : std::nullopt;
    // The owner answers on a connection of ours, never on the main thread.
    platform::DispatchQueue::global(platform::QoS::UserInteractive)
        ->async([primary, timeout, limit, attempt, change, then = std::move(then)] {
            const std::optional<platform::PrimarySelection::Contents> contents =
                primary->read({kPlain, kHtml}, timeout, limit);
            XVDispatchMainAsync([contents, attempt, change, then] {
                // Another way answered first: the event keeps what it has.
                if (attempt->isConcluded()) {
                    then(false, change);
                    return;
                }
                // Plain text decides: an owner offering only HTML counts as nothing found, and
                // nothing of its answer is merged.
                const bool found = contents && !contents->strings.value(kPlain).toString().isEmpty();
                if (found) {
                    const KesEventPtr event = attempt->event();
                    event->mergeAvailableTypes(contents->types);
                    event->mergeCapturedData(contents->strings);
                    attempt->log()->logString(QStringLiteral("primary"), kPath);
                }
                then(found, change);
            });
        });
}

// Decides between ending and retrying. didPasteboardGrab means "do not retry"; callers also pass
// true for text found in PRIMARY.
void KesDiscovery::finishAttempt(const KesDiscoveryAttemptPtr &attempt, bool didPasteboardGrab)
{
    const KesEventPtr event = attempt->event();
    KesLogger *log = attempt->log().get();
    const std::optional<QString> text = capturedPlain(event);
    log->logPrivateString(optionalString(text), QStringLiteral("result.plain"));
    // Blank text is removed, so readers of the event do not take it for a selection. An event that
    // can paste stays allowed, because pasting needs no selected text.
    if (isBlank(text)) {
        event->removeCapturedDataForKey(kPlain);
        if (!(event->intention() & KesEventIntention::Paste)) {
            log->setFailReason(QStringLiteral("No text"));
            attempt->setAllow(false);
        }
    }
    if (!didPasteboardGrab && !attempt->allow() && attempt->attempts() < kMaxRetries) {
        attempt->setAttempts(attempt->attempts() + 1);
        // Delays are in seconds and grow by a tenth each time: d, d + 0.1, d + 0.2, until
        // kMaxRetries is reached. The log is not flushed until the attempt concludes, so it covers
        // all the tries.
        const double delay = attempt->retryInterval();
        attempt->setRetryInterval(delay + 0.1);
        scheduleAttempt(attempt, delay);
        return;
    }
    concludeAttempt(attempt, attempt->allow());
}

void KesDiscovery::applyGrabBlock(const GrabBlock &block, const KesEventPtr &event)
{
    std::optional<QStringList> types;
    const std::optional<QVariantMap> captured = block(true, &types);
    if (types)
        event->mergeAvailableTypes(*types);
    if (captured)
        event->mergeCapturedData(*captured);
}

std::optional<QString> KesDiscovery::preferredSelectedText(const std::optional<QString> &textControlText,
                                                           const std::optional<QString> &webAreaText)
{
    // A control may report only the first part of a selection that runs on through the page.
    // Control "Hello" and web area "Hello world" compare as "Hello" and "Helloworld": the longer
    // text starts with the shorter, so the web area's wins. In every other case the control's text
    // stands if there is one, even an empty one.
    if (textControlText && webAreaText && !textControlText->isEmpty() && !webAreaText->isEmpty()) {
        const QString t = withoutWhiteSpace(*textControlText);
        const QString w = withoutWhiteSpace(*webAreaText);
        if (t.size() < w.size() && w.startsWith(t))
            return webAreaText;
    }
    return textControlText ? textControlText : webAreaText;
}

// Puts back newlines missing from the selected text by comparing it with the control's whole
// value. Whatever is missing, too long or of the wrong type gives the text back unchanged.
std::optional<QString> KesDiscovery::fixupString(const std::optional<QString> &string,
                                                 const XVUIElementRef &control, KesLogger *logger,
                                                 const QVariant &knownRange)
{
    if (!string || !control)
        return string;
    // Asked first so that a very long value need not be fetched at all. The length is checked
    // again on the value itself, as not every control reports this count.
    const QVariant count = control->genericAttributeWithName(QStringLiteral("AXNumberOfCharacters"));
    if (count.isValid() && count.canConvert<qint64>() && count.toLongLong() > kMaxNewlineRestoreLength)
        return string;
    const QVariant value = control->genericAttributeWithName(QStringLiteral("AXValue"));
    const QVariant range = knownRange.isValid()
                               ? knownRange
                               : control->genericAttributeWithName(QStringLiteral("AXSelectedTextRange"));
    if (value.typeId() != QMetaType::QString || value.toString().size() > kMaxNewlineRestoreLength ||
        range.metaType() != QMetaType::fromType<platform::AXTextRange>())
        return string;
    const auto selected = range.value<platform::AXTextRange>();
    if (selected.location < 0 || selected.length < 0)
        return string;
    if (const std::optional<QString> restored =
            restoreNewlinesInString(*string, value.toString(), selected)) {
        if (logger)
            logger->logPrivateString(*restored, QStringLiteral("axapi.textControl.fixedSelectedText"));
        return restored;
    }
    return string;
}

// Treats the range as counting characters without newlines. For value "ab\ncd", string "bc",
// location 1 and length 2, end is 3: j reaches 1 at "b", the newline is passed over, and "c" is
// the last one, giving "b\nc". None means that no restoration applies.
std::optional<QString> KesDiscovery::restoreNewlinesInString(const QString &string, const QString &value,
                                                             platform::AXTextRange selectedRange)
{
    if (selectedRange.length == 0 || string.isEmpty() || value.isEmpty())
        return std::nullopt;
    const qint64 end = selectedRange.location + selectedRange.length;
    qint64 j = 0;
    qsizetype start = -1;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) == QLatin1Char('\n'))
            continue;
        if (j == selectedRange.location)
            start = i;
        if (j + 1 == end) {
            // Reached when the location or the length is negative, so that the end comes before
            // any start was seen. fixupString filters such ranges out; direct callers may not.
            if (start < 0)
                return std::nullopt;
            const QString candidate = value.mid(start, i - start + 1);
            QString reduced = candidate;
            reduced.remove(QLatin1Char('\n'));
            // Proves that the range really meant this text. A string that still has its newlines
            // cannot match either, so it is left as it is.
            return reduced == string ? std::optional<QString>(candidate) : std::nullopt;
        }
        ++j;
    }
    // The value ended before the range did, so the offsets do not belong to it.
    return std::nullopt;
}

// Decides whether a run may stop at accessibility. A "no" does not discard the text: it stays in
// the event, a later way may overwrite it, and if none finds anything finishAttempt still uses it.
// White space alone passes here and is judged by finishAttempt.
bool KesDiscovery::capturedTextIsSufficient(const KesEventPtr &event) const
{
    const std::optional<QString> text = capturedPlain(event);
    if (!text || text->isEmpty())
        return false;
    if (m_seams.isCandidateSnippetText && m_seams.isCandidateSnippetText(*text))
        return false;
    if (XVDefaults::defaults().boolForKey(QStringLiteral("DeepCapture")))
        return false;
    return event->trigger() != KesEventTrigger::Synthetic;
}

// Object replacement characters count as blank, so a selection made up of nothing but embedded
// objects is treated as having no text.
bool KesDiscovery::isBlank(const std::optional<QString> &text)
{
    if (!text)
        return true;
    for (const QChar c : *text) {
        if (!c.isSpace() && c != KesSelectionReader::kObjectReplacement)
            return false;
    }
    return true;
}
