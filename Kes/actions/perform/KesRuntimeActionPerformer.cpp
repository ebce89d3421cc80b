#include "Kes/actions/perform/KesRuntimeActionPerformer.h"

#include "Kes/actions/perform/KesActionFlags.h"
#include "Kes/capture/KesEvent.h"
#include "Kes/capture/KesIntel.h"
#include "Kes/runtime/KesAppRuntimeHostObject.h"
#include "Kes/runtime/KesJSContexts.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/runtime/KesRuntimeInvocationState.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"

namespace {

/// Hands the match to the run's state; a string expression's captures become a script array first (on
/// the runtime queue), since scripts read `regexResult` as one.
void takeMatch(const KesActionFlags *flags, const KesRuntimeInvocationStatePtr &state,
               std::function<void()> then)
{
    if (!flags) {
        then();
        return;
    }
    state->setRequestedContentTypes(flags->requestedContentTypes());
    const std::optional<KesActionFlags::Match> &match = flags->match();
    if (!match) {
        then();
        return;
    }
    state->setMatchedText(match->matchedText);
    if (match->regexResult || match->captures.isEmpty()) {
        state->setRegexResult(match->regexResult);
        then();
        return;
    }
    KesJSQueues::jsQueue()->async([state, captures = match->captures, then = std::move(then)]() mutable {
        const platform::JSContextPtr context = KesJSContexts::serviceShimsContext();
        QList<platform::JSValue> elements;
        for (const QString &capture : captures)
            elements.append(context->makeString(capture));
        state->setRegexResult(KesJSRef::refWithValue(context->makeArray(elements)));
        XVDispatchMainAsync(std::move(then));
    });
}

} // namespace

KesRuntimeActionPerformer::KesRuntimeActionPerformer(KesRuntimeHostPtr host,
                                                     const std::shared_ptr<KesEvent> &event,
                                                     KesActionProviderFlagsPtr flags, ExecutionBlock block)
    : m_runtimeHost(host ? std::move(host) : KesRuntimeHostPtr(KesAppRuntimeHost())), m_event(event),
      m_flags(std::move(flags)), m_executionBlock(std::move(block))
{}

KesRuntimeActionPerformer::~KesRuntimeActionPerformer() = default;

void KesRuntimeActionPerformer::setRuntimeHost(KesRuntimeHostPtr host)
{
    m_runtimeHost = host ? std::move(host) : KesRuntimeHostPtr(KesAppRuntimeHost());
}

const KesActionFlags *KesRuntimeActionPerformer::actionFlags() const
{
    return dynamic_cast<const KesActionFlags *>(m_flags.get());
}

KesRuntimeFramePtr KesRuntimeActionPerformer::performFrame() const
{
    std::lock_guard lock(m_frameMutex);
    return m_performFrame;
}

QString KesRuntimeActionPerformer::logName() const
{
    return m_runtimeHost ? m_runtimeHost->localizedName() : QString();
}

bool KesRuntimeActionPerformer::isPerformable() const
{
    return static_cast<bool>(m_executionBlock);
}

void KesRuntimeActionPerformer::perform()
{
    if (!isPerformable())
        return;
    prepareToPerform([self = shared_from_this()](bool prepared, const KesRuntimeFramePtr &frame) {
        if (!prepared)
            return;
        self->performBlock(frame, [&self] {
            if (self->m_executionBlock)
                self->m_executionBlock(self->event());
        });
    });
}

void KesRuntimeActionPerformer::prepareToPerform(PreparationCompletion completion)
{
    const KesActionFlags *flags = actionFlags();
    if (flags && flags->missingAssociatedApp()) {
        completion(false, nullptr);
        return;
    }
    const quint32 modifiers = KesRuntimeInvocationState::liveModifierFlags() & KesModifierFlagsMask;
    const std::shared_ptr<KesEvent> event = this->event();
    auto captured = [self = shared_from_this(), weakEvent = m_event, modifiers,
                     completion = std::move(completion)]() mutable {
        const KesRuntimeInvocationStatePtr state =
            KesRuntimeInvocationState::stateWithMethodsEnabled(true, modifiers);
        takeMatch(self->actionFlags(), state, [self, weakEvent, state, completion = std::move(completion)] {
            const std::shared_ptr<KesEvent> event = weakEvent.lock();
            KesRuntimeFramePtr frame =
                KesRuntimeFrame::frameWithHost(self->m_runtimeHost, KesRuntimePhase::Action, self->logName(),
                                               event ? event->methods() : nullptr);
            frame->setState(state);
            {
                std::lock_guard lock(self->m_frameMutex);
                self->m_performFrame = frame;
            }
            if (const KesActionFlags *flags = self->actionFlags())
                KesJSRuntime::sharedInstance().withFrame(frame, [&] { flags->performBeforeAction(event); });
            completion(true, frame);
        });
    };
    if (!event || !flags || (!flags->captureHtml() && !flags->captureRtf())) {
        captured();
        return;
    }
    // The capture may complete on the clipboard's queue: the run goes on on the main thread.
    KesIntel::richCaptureForEvent(
        event, flags->captureHtml(), flags->captureRtf(),
        [captured = std::move(captured)]() mutable { XVWarpToMain(std::move(captured)); });
}

void KesRuntimeActionPerformer::performBlock(const KesRuntimeFramePtr &frame,
                                             const std::function<void()> &block) const
{
    const std::shared_ptr<KesEvent> event = this->event();
    const QString text = event ? event->selectedText() : QString();
    XVLogInfo(QStringLiteral("[%@] performing action %@"), logName(),
              text.isEmpty() ? QStringLiteral("with no input text")
                             : platform::format(QStringLiteral("with input text of length %@"),
                                                QString::number(text.size())));
    KesJSRuntime::sharedInstance().withFrame(frame, block);
}
