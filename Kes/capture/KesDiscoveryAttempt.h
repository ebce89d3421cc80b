#pragma once

// The state of one discovery of an event's selected text, carried from run to run: the event, its log
// and cancellation token, the completion (called once, when the discovery concludes), the retries made
// so far, and the PRIMARY read asked at once for a process known to have no accessible text.

#include "Kes/actions/core/KesCancellationToken.h"
#include "Kes/capture/KesEvent.h"

#include <functional>
#include <memory>
#include <optional>

class KesLogger;

class KesDiscoveryAttempt {
public:
    using Completion = std::function<void(bool allow)>;

    /// A PRIMARY read started when the discovery began, before any run.
    struct PrimaryRead {
        bool done = false;
        bool found = false;
        std::optional<qint64> change;
        /// A run that got to its PRIMARY step while the read was out, continued once it is done.
        std::function<void()> waiter;
    };

    /// Takes the event's log; retries start at 0 with an interval of 0.1 s, allow at true.
    KesDiscoveryAttempt(KesEventPtr event, KesCancellationTokenPtr cancellation, Completion completion);

    const KesEventPtr &event() const { return m_event; }
    const std::shared_ptr<KesLogger> &log() const { return m_log; }
    const KesCancellationTokenPtr &cancellation() const { return m_cancellation; }
    const Completion &completion() const { return m_completion; }
    /// Whether the token (when there is one) was cancelled.
    bool isCancelled() const { return m_cancellation && m_cancellation->isCancelled(); }

    unsigned attempts() const { return m_attempts; }
    void setAttempts(unsigned attempts) { m_attempts = attempts; }
    double retryInterval() const { return m_retryInterval; }
    void setRetryInterval(double seconds) { m_retryInterval = seconds; }
    bool allow() const { return m_allow; }
    void setAllow(bool allow) { m_allow = allow; }
    /// Whether the completion has been called: whatever answers later is dropped.
    bool isConcluded() const { return m_concluded; }
    void setConcluded() { m_concluded = true; }
    const std::shared_ptr<PrimaryRead> &earlyPrimaryRead() const { return m_earlyPrimaryRead; }
    void setEarlyPrimaryRead(std::shared_ptr<PrimaryRead> read) { m_earlyPrimaryRead = std::move(read); }

private:
    KesEventPtr m_event;
    std::shared_ptr<KesLogger> m_log;
    KesCancellationTokenPtr m_cancellation;
    Completion m_completion;
    unsigned m_attempts = 0;
    double m_retryInterval = 0.1;
    bool m_allow = true;
    bool m_concluded = false;
    std::shared_ptr<PrimaryRead> m_earlyPrimaryRead;
};

using KesDiscoveryAttemptPtr = std::shared_ptr<KesDiscoveryAttempt>;
