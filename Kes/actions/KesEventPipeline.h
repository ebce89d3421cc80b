#pragma once

// Carries each new selection event from detection to the display: the intention filter decides whether
// the user meant to select or paste at all; the event becomes the current one (cancelling the previous
// event's work); the user's website rules may refuse it (the site gate); discovery finds its text and
// the text analysis judges it; the menu builder builds its menu and the transformers adjust it. The
// movement gate waits meanwhile, from the moment the event arrives, and the display gets the menu once
// both are done; an event the gate refuses is finished at once and its menu, when it comes, is dropped.
// Only one event is current at a time and every later step first checks that its event still is, so a
// newer event silently supersedes an older one. Main thread only.
//
// It lives with the menus because it drives the menu builder; the steps before menu building are the
// selection capture's.

#include "Kes/actions/KesEventDisplaying.h"
#include "Kes/actions/KesMenuBuilder.h"
#include "Kes/actions/KesMenuTransformer.h"
#include "Kes/actions/core/KesCancellationToken.h"
#include "Kes/capture/KesDiscovery.h"
#include "Kes/capture/KesEvent.h"
#include "Kes/capture/KesEventProcessing.h"

#include <QList>

#include <functional>
#include <memory>
#include <optional>

class KesEventPipeline final : public KesEventProcessing {
public:
    struct Seams {
        KesDiscovery::Seams discovery;
        /// The text analysis; KesIntelligence::analyzeEvent when empty.
        std::function<bool(const KesEventPtr &)> analyzeEvent;
        /// Whether the user has website rules (the site gate reads the page only then); the shared rules
        /// controller's list when empty.
        std::function<bool()> hasWebsiteRules;
        /// Builds the event's menu in place of the menu builder (for tests and benchmarks).
        std::function<void(const KesEventPtr &, KesMenuBuilder::Completion)> buildMenu;
    };

    /// Also bounds every accessibility message to "ElementTimeout": all look-ups share one thread, and
    /// the pipeline's steps are made of them.
    KesEventPipeline(std::shared_ptr<KesMenuBuilder> menuBuilder, std::shared_ptr<KesEventDisplaying> display,
                     QList<KesMenuTransformerPtr> menuTransformers, Seams seams = {});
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
    /// Menu building and the transformers, then the display once the movement gate passed (the gate
    /// starts here when processEvent() did not start it).
    void buildAndPresentMenuForEvent(const KesEventPtr &event);
    /// Each transformer in order, given the previous one's result.
    KesResolvedMenuNodeList transformedResolvedMenuNodes(const KesResolvedMenuNodeList &nodes,
                                                         const KesEventPtr &event) const;

    KesEventPtr currentEvent() const { return m_currentEvent; }
    KesCancellationTokenPtr currentToken() const { return m_currentToken; }
    KesDiscovery &discovery() { return *m_discovery; }

    const std::shared_ptr<KesMenuBuilder> &menuBuilder() const { return m_menuBuilder; }

private:
    // What the current event has got so far on its way to the display.
    struct Presentation {
        bool gateStarted = false;
        bool gatePassed = false;
        std::optional<KesResolvedMenuNodeList> nodes;
    };

    /// The movement gate's wait for the current event; it refuses by finishing the event.
    void startMovementGate(const KesEventPtr &event);
    /// Hands the nodes to the display once the gate passed and the menu is built.
    void presentWhenReady(const KesEventPtr &event);

    std::shared_ptr<KesMenuBuilder> m_menuBuilder;
    std::shared_ptr<KesEventDisplaying> m_display;
    QList<KesMenuTransformerPtr> m_menuTransformers;
    Seams m_seams;
    std::unique_ptr<KesDiscovery> m_discovery;
    KesEventPtr m_currentEvent;
    KesCancellationTokenPtr m_currentToken;
    Presentation m_presentation;
    // Blocks that run later hold this weakly, so that a pipeline destroyed first (in tests) is skipped.
    std::shared_ptr<KesEventPipeline *> m_self;
};
