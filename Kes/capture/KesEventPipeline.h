#pragma once

// Carries each new selection event from detection to the display: the intention filter decides whether
// the user meant to select or paste at all; the event becomes the current one (cancelling the previous
// event's work); the user's website rules may refuse it (the site gate); discovery finds its text and
// the text analysis judges it; after the movement gate the display gets it. Only one event is current at
// a time and every later step first checks that its event still is, so a newer event silently
// supersedes an older one. Main thread only.
//
// Menu building joins between the analysis and the movement gate once the menu builder exists; until
// then the display is handed the analysed event itself.

#include "Kes/actions/core/KesCancellationToken.h"
#include "Kes/capture/KesDiscovery.h"
#include "Kes/capture/KesEvent.h"
#include "Kes/capture/KesEventPresenting.h"
#include "Kes/capture/KesEventProcessing.h"

#include <functional>
#include <memory>

class KesEventPipeline final : public KesEventProcessing {
public:
    struct Seams {
        KesDiscovery::Seams discovery;
        /// The text analysis; KesIntelligence::analyzeEvent when empty.
        std::function<bool(const KesEventPtr &)> analyzeEvent;
        /// Whether the user has website rules (the site gate reads the page only then); the shared rules
        /// controller's list when empty.
        std::function<bool()> hasWebsiteRules;
    };

    /// Also bounds every accessibility message to "ElementTimeout": all look-ups share one thread, and
    /// the pipeline's steps are made of them.
    explicit KesEventPipeline(std::shared_ptr<KesEventPresenting> display, Seams seams = {});
    ~KesEventPipeline() override;
    KesEventPipeline(const KesEventPipeline &) = delete;
    KesEventPipeline &operator=(const KesEventPipeline &) = delete;

    void processEvent(const KesEventPtr &event) override;
    /// Cancels the current token and forgets the current event.
    void abandonCurrentEvent() override;
    /// The very event held as current (identity, not equality).
    bool isCurrentEvent(const KesEventPtr &event) const;
    /// Forgets the event when it is the current one; the token is left as it is.
    void finishWithoutPresenting(const KesEventPtr &event);
    /// The site gate: true lets the event go on.
    bool eventPassesSitePolicy(const KesEventPtr &event);
    /// The movement gate, then the display.
    void buildAndPresentMenuForEvent(const KesEventPtr &event);

    KesEventPtr currentEvent() const { return m_currentEvent; }
    KesCancellationTokenPtr currentToken() const { return m_currentToken; }
    KesDiscovery &discovery() { return *m_discovery; }

private:
    std::shared_ptr<KesEventPresenting> m_display;
    Seams m_seams;
    std::unique_ptr<KesDiscovery> m_discovery;
    KesEventPtr m_currentEvent;
    KesCancellationTokenPtr m_currentToken;
    // Blocks that run later hold this weakly, so that a pipeline destroyed first (in tests) is skipped.
    std::shared_ptr<KesEventPipeline *> m_self;
};
