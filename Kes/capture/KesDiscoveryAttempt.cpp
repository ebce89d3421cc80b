/*
 * Starts a discovery's state; the log is read from the member because the event parameter has been
 * moved from.
 */
#include "Kes/capture/KesDiscoveryAttempt.h"

KesDiscoveryAttempt::KesDiscoveryAttempt(KesEventPtr event, KesCancellationTokenPtr cancellation,
                                         Completion completion)
    : m_event(std::move(event)), m_cancellation(std::move(cancellation)), m_completion(std::move(completion))
{
    if (m_event)
        m_log = m_event->log();
}
