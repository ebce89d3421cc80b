#pragma once

// The state of one discovery of an event's selected text, carried from run to run: the event, its log
// and cancellation token, the completion (called once, when the discovery concludes), and the retries
// made so far.

#include "Kes/actions/core/KesCancellationToken.h"
#include "Kes/capture/KesEvent.h"

#include <functional>
#include <memory>

class KesLogger;

class KesDiscoveryAttempt {
public:
    using Completion = std::function<void(bool allow)>;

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

private:
    KesEventPtr m_event;
    std::shared_ptr<KesLogger> m_log;
    KesCancellationTokenPtr m_cancellation;
    Completion m_completion;
    unsigned m_attempts = 0;
    double m_retryInterval = 0.1;
    bool m_allow = true;
};

using KesDiscoveryAttemptPtr = std::shared_ptr<KesDiscoveryAttempt>;
