#include "Kes/actions/KesEventPipeline.h"

#include "Kes/capture/KesBrowserHelper.h"
#include "Kes/capture/KesIntel.h"
#include "Kes/capture/KesIntentionFilter.h"
#include "Kes/capture/KesMovementGate.h"
#include "Kes/capture/KesPolicy.h"
#include "Kes/capture/KesRulesController.h"
#include "Kes/shell/core/KesLogger.h"

#include "Platform/accessibility/Accessibility.h"

#include <utility>

KesEventPipeline::KesEventPipeline(std::shared_ptr<KesMenuBuilder> menuBuilder,
                                   std::shared_ptr<KesEventDisplaying> display,
                                   QList<KesMenuTransformerPtr> menuTransformers, Seams seams)
    : m_menuBuilder(std::move(menuBuilder)), m_display(std::move(display)),
      m_menuTransformers(std::move(menuTransformers)), m_seams(std::move(seams)),
      m_discovery(std::make_unique<KesDiscovery>(m_seams.discovery)),
      m_self(std::make_shared<KesEventPipeline *>(this))
{
    if (!m_seams.analyzeEvent)
        m_seams.analyzeEvent = &KesIntelligence::analyzeEvent;
    if (!m_seams.hasWebsiteRules)
        m_seams.hasWebsiteRules = [] {
            return !KesRulesController::sharedInstance()->websitesList().isEmpty();
        };
    platform::Accessibility::shared()->setMessagingTimeout(KesEvent::elementTimeout());
}

KesEventPipeline::~KesEventPipeline() = default;

void KesEventPipeline::processEvent(const KesEventPtr &event)
{
    if (!event || !KesIntentionFilter::applyToEvent(event))
        return;
    if (m_currentToken)
        m_currentToken->cancel();
    m_currentToken = std::make_shared<KesCancellationToken>();
    m_currentEvent = event;
    m_presentation = Presentation{};
    if (!eventPassesSitePolicy(event)) {
        finishWithoutPresenting(event);
        return;
    }
    // The gate's wait runs beside discovery rather than after it: on a click it counts from the release,
    // so waiting for it only once the menu is built would add the two together.
    startMovementGate(event);
    if (!isCurrentEvent(event))
        return;
    const std::weak_ptr<KesEventPipeline *> weakSelf = m_self;
    m_discovery->discoverForEvent(event, m_currentToken, [weakSelf, event](bool allow) {
        const std::shared_ptr<KesEventPipeline *> self = weakSelf.lock();
        if (!self || !(*self)->isCurrentEvent(event))
            return;
        if (allow && (*self)->m_seams.analyzeEvent(event))
            (*self)->buildAndPresentMenuForEvent(event);
        else
            (*self)->finishWithoutPresenting(event);
    });
}

void KesEventPipeline::abandonCurrentEvent()
{
    if (m_currentToken)
        m_currentToken->cancel();
    m_currentToken.reset();
    m_currentEvent.reset();
    m_presentation = Presentation{};
}

bool KesEventPipeline::isCurrentEvent(const KesEventPtr &event) const
{
    return event && m_currentEvent == event;
}

void KesEventPipeline::finishWithoutPresenting(const KesEventPtr &event)
{
    if (isCurrentEvent(event))
        m_currentEvent.reset();
}

bool KesEventPipeline::eventPassesSitePolicy(const KesEventPtr &event)
{
    if (event->synthetic() || event->isBrowserAddressBar() || !m_seams.hasWebsiteRules())
        return true;
    KesLogger *log = event->log().get();
    event->captureBrowserInfo();
    log->logString(KesBrowserHelper::redactedUrlDescription(event->browserUrl().value_or(QString())),
                   QStringLiteral("siteGate.url"));
    const bool verdict = event->checkPolicy(QStringLiteral("site"), true);
    log->logString(verdict ? QStringLiteral("allow") : QStringLiteral("decline"),
                   QStringLiteral("siteGate.decision"));
    if (!verdict)
        log->setFailReason(QStringLiteral("Excluded by site policy check"),
                           KesPolicy::sharedInstance()->lastDecidingRule());
    log->flush(QStringLiteral("SiteGate"));
    return verdict;
}

void KesEventPipeline::buildAndPresentMenuForEvent(const KesEventPtr &event)
{
    if (isCurrentEvent(event) && !m_presentation.gateStarted)
        startMovementGate(event);
    const std::weak_ptr<KesEventPipeline *> weakSelf = m_self;
    const KesMenuBuilder::Completion built = [weakSelf, event](const KesResolvedMenuNodeList &builtNodes) {
        const std::shared_ptr<KesEventPipeline *> self = weakSelf.lock();
        if (!self || !(*self)->isCurrentEvent(event))
            return;
        const KesResolvedMenuNodeList nodes = (*self)->transformedResolvedMenuNodes(builtNodes, event);
        if (nodes.isEmpty()) {
            (*self)->finishWithoutPresenting(event);
            return;
        }
        (*self)->m_presentation.nodes = nodes;
        (*self)->presentWhenReady(event);
    };
    if (m_seams.buildMenu)
        m_seams.buildMenu(event, built);
    else if (m_menuBuilder)
        m_menuBuilder->buildMenuForEvent(event, built);
    else
        finishWithoutPresenting(event);
}

void KesEventPipeline::startMovementGate(const KesEventPtr &event)
{
    m_presentation.gateStarted = true;
    const std::weak_ptr<KesEventPipeline *> weakSelf = m_self;
    // The wait is a timer, not a sleep of the main thread; an event superseded meanwhile is dropped.
    KesMovementGate::checkEvent(
        event,
        [weakSelf, event] {
            const std::shared_ptr<KesEventPipeline *> self = weakSelf.lock();
            return self && (*self)->isCurrentEvent(event);
        },
        [weakSelf, event](bool passes) {
            const std::shared_ptr<KesEventPipeline *> self = weakSelf.lock();
            if (!self)
                return;
            if (!passes) {
                // The user moved on: whatever discovery and the builder still bring finds the event gone.
                (*self)->finishWithoutPresenting(event);
                return;
            }
            (*self)->m_presentation.gatePassed = true;
            (*self)->presentWhenReady(event);
        });
}

void KesEventPipeline::presentWhenReady(const KesEventPtr &event)
{
    if (!isCurrentEvent(event) || !m_presentation.gatePassed || !m_presentation.nodes)
        return;
    const KesResolvedMenuNodeList nodes = *std::exchange(m_presentation.nodes, std::nullopt);
    if (m_display)
        m_display->presentResolvedMenuNodes(nodes, event);
    else
        finishWithoutPresenting(event);
}

KesResolvedMenuNodeList KesEventPipeline::transformedResolvedMenuNodes(const KesResolvedMenuNodeList &nodes,
                                                                       const KesEventPtr &event) const
{
    return KesApplyMenuTransformers(m_menuTransformers, nodes, event);
}
