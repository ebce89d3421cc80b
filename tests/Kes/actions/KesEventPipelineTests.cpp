// The event pipeline on the scripted desktop: what reaches the display, supersession by a newer event,
// events the intention filter drops, empty menus, the movement gate beside discovery and the site gate.

#include "Kes/actions/KesEventPipeline.h"
#include "Kes/capture/KesIntel.h"
#include "Kes/capture/KesMovementGate.h"

#include "Kes/capture/CaptureTestSupport.h"

namespace {

using namespace capturetest;

class RecordingDisplay final : public KesEventDisplaying {
public:
    QList<KesEventPtr> presented;
    KesResolvedMenuNodeList lastNodes;
    void presentResolvedMenuNodes(const KesResolvedMenuNodeList &nodes, const KesEventPtr &event) override
    {
        presented.append(event);
        lastNodes = nodes;
    }
};

// Removes every node, or keeps them.
class Transformer final : public KesMenuTransformer {
public:
    bool removeAll = false;
    QString identifier() const override { return QStringLiteral("app.kestrix.transformer.test"); }
    KesResolvedMenuNodeList transformResolvedMenuNodes(const KesResolvedMenuNodeList &nodes,
                                                       const std::shared_ptr<KesEvent> &) override
    {
        return removeAll ? KesResolvedMenuNodeList() : nodes;
    }
};

KesResolvedMenuNodeList oneNode()
{
    return {std::make_shared<KesResolvedMenuNode>(
        std::make_shared<KesMenuNode>(QStringLiteral("Copy"), nullptr, KesMenuNodeList(), false), nullptr)};
}

class KesEventPipelineTest : public CaptureFixture {
protected:
    void SetUp() override
    {
        CaptureFixture::SetUp();
        setText(m_text, s("hello world"), {6, 5});
        // Discovery runs when the test says so, so that events can overlap.
        KesEventPipeline::Seams seams;
        seams.discovery = m_seams;
        seams.discovery.scheduleAfter = [this](double, std::function<void()> block) {
            m_queued.append(std::move(block));
        };
        seams.hasWebsiteRules = [this] {
            return m_websiteRules;
        };
        seams.buildMenu = [this](const KesEventPtr &, KesMenuBuilder::Completion completion) {
            completion(m_emptyMenu ? KesResolvedMenuNodeList() : oneNode());
        };
        m_pipeline = std::make_unique<KesEventPipeline>(nullptr, m_display,
                                                        QList<KesMenuTransformerPtr>{m_transformer}, seams);
        KesMovementGate::setMouseLocationForTesting([this] {
            ++m_gateLooks;
            return m_mouse;
        });
    }

    void TearDown() override
    {
        m_pipeline.reset();
        KesMovementGate::setMouseLocationForTesting({});
        CaptureFixture::TearDown();
    }

    void runQueued()
    {
        while (!m_queued.isEmpty())
            m_queued.takeFirst()();
    }

    // Runs discovery and waits until the event left the pipeline or reached the display.
    void settle(const KesEventPtr &event)
    {
        runQueued();
        kestest::pumpUntil(
            [&] { return !m_pipeline->isCurrentEvent(event) || m_display->presented.contains(event); });
    }

    std::shared_ptr<RecordingDisplay> m_display = std::make_shared<RecordingDisplay>();
    std::unique_ptr<KesEventPipeline> m_pipeline;
    QList<std::function<void()>> m_queued;
    bool m_websiteRules = false;
    bool m_emptyMenu = false;
    std::shared_ptr<Transformer> m_transformer = std::make_shared<Transformer>();
    XVPoint m_mouse{10, 20}; // where the gestures end
    int m_gateLooks = 0;     // how often the movement gate looked at the pointer
};

TEST_F(KesEventPipelineTest, AnAnalysedEventReachesTheDisplayAndStaysCurrent)
{
    const KesEventPtr event = capture(KesEventTrigger::Drag, KesEventIntention::None);
    m_pipeline->processEvent(event);
    EXPECT_EQ(event->intention(), KesEventIntention::Select);
    EXPECT_TRUE(m_pipeline->isCurrentEvent(event));
    settle(event);
    ASSERT_EQ(m_display->presented, QList<KesEventPtr>{event});
    EXPECT_EQ(m_display->lastNodes.size(), 1);
    EXPECT_EQ(event->selectedText(), s("world"));
    ASSERT_TRUE(event->intel());
    EXPECT_TRUE(event->intel()->copyAvailable());
    EXPECT_TRUE(m_pipeline->isCurrentEvent(event));
    // No website rules: the site gate did not read the page.
    EXPECT_FALSE(event->browserUrl().has_value());
    // The accessibility messages of the pipeline's look-ups are bounded by the element time-out.
    EXPECT_EQ(m_ax->messagingTimeout(), KesEvent::elementTimeout());
}

TEST_F(KesEventPipelineTest, ANewerEventSupersedesAnOlderOne)
{
    const KesEventPtr first = capture(KesEventTrigger::Drag, KesEventIntention::None);
    m_pipeline->processEvent(first);
    const KesCancellationTokenPtr firstToken = m_pipeline->currentToken();
    const KesEventPtr second = capture(KesEventTrigger::Multi, KesEventIntention::None);
    m_pipeline->processEvent(second);
    EXPECT_TRUE(firstToken->isCancelled());
    EXPECT_TRUE(m_pipeline->isCurrentEvent(second));
    settle(second);
    EXPECT_EQ(m_display->presented, QList<KesEventPtr>{second});

    // An event the intention filter drops changes nothing.
    const KesCancellationTokenPtr token = m_pipeline->currentToken();
    m_pipeline->processEvent(capture(KesEventTrigger::Single, KesEventIntention::None));
    EXPECT_TRUE(m_pipeline->isCurrentEvent(second));
    EXPECT_FALSE(token->isCancelled());
    EXPECT_TRUE(m_queued.isEmpty());

    // A click sequence that goes on abandons the current event.
    m_pipeline->abandonCurrentEvent();
    EXPECT_TRUE(token->isCancelled());
    EXPECT_FALSE(m_pipeline->currentEvent());
}

TEST_F(KesEventPipelineTest, EventsThatGoNoFurther)
{
    const struct {
        const char *name;
        std::function<void()> arrange;
    } cases[] = {
        // The pointer moved away before the delay was over.
        {"moved away",
         [this] {
             m_mouse = XVPoint(40, 20);
         }},
        // Nothing selected, and the editor's copy finds nothing either.
        {"no text",
         [this] {
             setText(m_text, s("hello"), {2, 0});
         }},
        // More text than the analysis takes.
        {"too long",
         [this] {
             setText(m_text, QString(100001, QLatin1Char('a')), {0, 100001});
         }},
        // Nothing to show: the builder gives no nodes, or the transformers remove them all.
        {"empty menu",
         [this] {
             m_emptyMenu = true;
         }},
        {"all nodes removed",
         [this] {
             m_transformer->removeAll = true;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_mouse = XVPoint(10, 20);
        m_emptyMenu = false;
        m_transformer->removeAll = false;
        setText(m_text, s("hello world"), {6, 5});
        c.arrange();
        const KesEventPtr event = capture(KesEventTrigger::Drag, KesEventIntention::None);
        m_pipeline->processEvent(event);
        settle(event);
        EXPECT_TRUE(m_display->presented.isEmpty());
        EXPECT_FALSE(m_pipeline->currentEvent());
        EXPECT_FALSE(m_pipeline->currentToken()->isCancelled()) << "finishing leaves the token";
    }
}

// The gate's wait (FilterDelay from the gesture's end) runs while discovery does: it judges the pointer
// when the delay is over, whatever discovery is doing, and the display waits for both.
TEST_F(KesEventPipelineTest, TheMovementGateWaitsBesideDiscovery)
{
    // The gate has judged one more gesture.
    const auto gateJudged = [this] {
        const int looks = m_gateLooks;
        return kestest::pumpUntil([&] { return m_gateLooks > looks; }, 3000);
    };

    {
        SCOPED_TRACE("refused while discovery runs: never presented, even with the pointer back");
        m_mouse = XVPoint(40, 20);
        const KesEventPtr event = capture(KesEventTrigger::Multi, KesEventIntention::None);
        m_pipeline->processEvent(event);
        ASSERT_TRUE(gateJudged());
        EXPECT_FALSE(m_pipeline->currentEvent()) << "finished as soon as the gate refused";
        m_mouse = XVPoint(10, 20);
        runQueued();
        kestest::pumpFor(50);
        EXPECT_TRUE(m_display->presented.isEmpty());
        EXPECT_FALSE(m_pipeline->currentEvent());
    }
    {
        SCOPED_TRACE("passed before discovery ends: presented when discovery ends, later movement aside");
        m_mouse = XVPoint(10, 20);
        const KesEventPtr event = capture(KesEventTrigger::Multi, KesEventIntention::None);
        m_pipeline->processEvent(event);
        ASSERT_TRUE(gateJudged());
        kestest::pumpFor(20);
        EXPECT_TRUE(m_display->presented.isEmpty()) << "nothing to show before discovery";
        EXPECT_TRUE(m_pipeline->isCurrentEvent(event));
        m_mouse = XVPoint(40, 20);
        runQueued();
        ASSERT_TRUE(kestest::pumpUntil([&] { return !m_display->presented.isEmpty(); }, 3000));
        EXPECT_EQ(m_display->presented, QList<KesEventPtr>{event});
        EXPECT_EQ(event->selectedText(), s("world"));
    }
    {
        SCOPED_TRACE("discovery ends first: the menu waits for the gate");
        m_display->presented.clear();
        m_mouse = XVPoint(10, 20);
        const KesEventPtr event = capture(KesEventTrigger::Multi, KesEventIntention::None);
        m_pipeline->processEvent(event);
        const int looks = m_gateLooks;
        runQueued();
        kestest::pumpFor(0);
        EXPECT_EQ(m_gateLooks, looks);
        EXPECT_TRUE(m_display->presented.isEmpty()) << "the gate has not judged yet";
        ASSERT_TRUE(kestest::pumpUntil([&] { return !m_display->presented.isEmpty(); }, 3000));
        EXPECT_EQ(m_gateLooks, looks + 1);
        EXPECT_EQ(m_display->presented, QList<KesEventPtr>{event});
    }
}

TEST_F(KesEventPipelineTest, SiteGateReadsThePageOnlyWithWebsiteRules)
{
    m_websiteRules = true;
    const KesEventPtr event = capture(KesEventTrigger::Drag, KesEventIntention::None);
    m_pipeline->processEvent(event);
    // The page was asked for (an editor has none) and the rules let it through.
    EXPECT_TRUE(event->browserUrl().has_value());
    EXPECT_TRUE(lastEntry(s("SiteGate:")).contains(s("siteGate.decision: allow")));
    settle(event);
    EXPECT_EQ(m_display->presented, QList<KesEventPtr>{event});
}

} // namespace
