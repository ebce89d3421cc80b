#pragma once

// Posts the key presses of one selection event: sequences of key combinations and waits that actions ask
// for, and the cut, copy and paste shortcuts when it serves as the event's commander. All presses and
// waits of all key pressers run in order on one serial queue, "com.harrowind.kestrix.keypress", so a long
// wait delays every later press. Also parses the text form of combinations and waits ("cmd shift a",
// "wait 500") used in extension and action definitions.
//
// On X11 every target ("app", "hid", "session") reaches the window with the keyboard focus: XTest cannot
// aim at one process (see Platform/keyboard).

#include "Kes/actions/core/KesCancellationToken.h"
#include "Kes/capture/KesEvent.h"
#include "Kes/runtime/KesRuntimeHost.h"
#include "XVKit/XVCommander.h"
#include "XVKit/XVKeyCombo.h"

#include "Platform/dispatch/DispatchQueue.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <variant>

/// A combination to press, a wait in seconds, or nothing (passed over).
using KesKeySequenceEntry = std::variant<std::monostate, XVKeyComboPtr, double>;

class KesKeyPresser : public XVCommander {
public:
    /// Gets a null string on success, else the failure.
    using Completion = std::function<void(const QString &error)>;
    /// Where waits read the time and sleep; tests record sleeps instead of taking them.
    struct Clock {
        std::function<double()> now; // seconds, monotonic
        std::function<void(double seconds)> sleep;
    };

    /// The longest wait a sequence entry may ask for, in milliseconds.
    static constexpr qint64 MaxWaitMs = 5000;
    /// How often a wait looks at its stop token.
    static constexpr double WaitPollSeconds = 0.05;

    explicit KesKeyPresser(std::weak_ptr<KesEvent> event);

    /// Refreshes the keyboard layout; on the main thread, before presses that depend on it.
    void prepare();
    /// Takes the current runtime host and the event's process id here, then queues the sequence on the
    /// key-press queue. The completion runs there.
    void pressSequence(const QList<KesKeySequenceEntry> &sequence, const QString &target,
                       const KesCancellationTokenPtr &stopToken, Completion completion);
    /// Presses one combination at once by the target ("app", "hid", "session"); on the key-press queue.
    static void pressNowOnQueue(const XVKeyComboPtr &combo, const QString &target, qint32 appPid,
                                const KesRuntimeHostPtr &host);

    void prepareCommand(const QString &command) override;
    /// Presses the key commander's combination for the command at the session tap, on the key-press queue,
    /// and returns after the press.
    void performCommand(const QString &command) override;

    KesEventPtr event() const { return m_event.lock(); }

    static platform::DispatchQueueRef pressQueue();
    /// The process to aim keys at, or 0: for none, with "DisableTargetedKeys" on, for this program, and
    /// for a process that is not a running application.
    static qint32 liveTargetPidForPid(qint32 pid);
    /// Queues the block after every press and wait queued so far.
    static void afterQueuedPresses(std::function<void()> block);
    /// Blocks until the interval passed or the token is cancelled (noticed within WaitPollSeconds).
    static void waitOnQueueForInterval(double seconds, const KesCancellationTokenPtr &stopToken);
    /// A key-combination dictionary ("modifiers" and "keyChar" or "keyCode"), a wait in milliseconds (a
    /// number), or an invalid QVariant when the text is not a combination.
    static QVariant parseString(const QString &text);
    /// A combination or a wait from a dictionary, a string or a number (a bare number is a key code);
    /// nothing, with *invalidReason set when given, for anything else.
    static KesKeySequenceEntry sequenceEntryForObject(const QVariant &object,
                                                      QString *invalidReason = nullptr);

    /// Replaces the clock of waits (an empty clock restores the real one).
    static void setClockForTesting(Clock clock);

private:
    static void runSequence(const QList<KesKeySequenceEntry> &sequence, const QString &target, qint32 appPid,
                            const KesRuntimeHostPtr &host, const KesCancellationTokenPtr &stopToken,
                            const Completion &completion);

    std::weak_ptr<KesEvent> m_event;
};
