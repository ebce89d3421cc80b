#include "Kes/actions/perform/KesAsyncRuntimeActionPerformer.h"

#include "Kes/actions/perform/KesActionFlags.h"
#include "Kes/actions/perform/KesAutomationPermission.h"
#include "Kes/actions/perform/KesPerformingDelegate.h"
#include "Kes/capture/KesEvent.h"
#include "Kes/capture/KesKeyPresser.h"
#include "Kes/extensions/KesResolvedActionItem.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/runtime/api/KesMethodsWrapper.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"

#include <atomic>

struct KesAsyncRuntimeActionPerformer::Run {
    KesRuntimeFramePtr frame;
    KesCancellationTokenPtr stopToken;
    // What handling the result needs, taken at the press: the result is handled even when the menu
    // that held the performer has gone meanwhile.
    KesRuntimeHostPtr host;
    KesActionProviderFlagsPtr flags;
    std::weak_ptr<KesEvent> event;
    QString logName;
    QString actionName;
    /// The delegate of the press: the run's mark begins and ends on the same one.
    std::shared_ptr<KesPerformingDelegate> delegate;
    /// The work called its completion.
    std::atomic<bool> completed{false};
    /// The run's ending was shown and its mark ended (main thread).
    bool ended = false;
};

KesAsyncRuntimeActionPerformer::KesAsyncRuntimeActionPerformer(KesRuntimeHostPtr host,
                                                               const std::shared_ptr<KesEvent> &event,
                                                               KesActionProviderFlagsPtr flags,
                                                               AsyncBlock block,
                                                               std::function<void()> onCancel)
    : KesRuntimeActionPerformer(std::move(host), event, std::move(flags), ExecutionBlock()),
      m_asyncExecutionBlock(std::move(block)), m_onCancelBlock(std::move(onCancel))
{}

KesActionPerformerPtr
KesAsyncRuntimeActionPerformer::performerForProvidedNode(const KesProvidedMenuNodePtr &node)
{
    if (!node || !node->isPerformable())
        return nullptr;
    return std::make_shared<KesAsyncRuntimeActionPerformer>(
        node->item, node->event, node->flags,
        [execute = node->execute](const std::shared_ptr<KesEvent> &event, Completion completion) {
            execute(event, std::move(completion));
        });
}

bool KesAsyncRuntimeActionPerformer::isPerformable() const
{
    return static_cast<bool>(m_asyncExecutionBlock);
}

QString KesAsyncRuntimeActionPerformer::actionName() const
{
    if (const auto item = std::dynamic_pointer_cast<const KesResolvedActionItem>(runtimeHost());
        item && item->provider())
        return item->provider()->localizedName();
    return logName();
}

void KesAsyncRuntimeActionPerformer::perform()
{
    if (!isPerformable())
        return;
    const auto self = std::static_pointer_cast<KesAsyncRuntimeActionPerformer>(shared_from_this());
    prepareToPerform([self](bool prepared, const KesRuntimeFramePtr &frame) {
        if (!prepared)
            return;
        const KesRuntimeInvocationStatePtr state = frame ? frame->state() : nullptr;
        if (self->m_onCancelBlock && state)
            state->stopToken()->onCancel(self->m_onCancelBlock);
        self->performPreparedAction(frame);
    });
}

void KesAsyncRuntimeActionPerformer::performPreparedAction(const KesRuntimeFramePtr &frame)
{
    auto run = std::make_shared<Run>();
    run->frame = frame;
    run->stopToken = frame && frame->state() ? frame->state()->stopToken() : nullptr;
    run->host = runtimeHost();
    run->flags = flags();
    run->event = event();
    run->logName = logName();
    run->actionName = actionName();
    run->delegate = KesPerformingDelegate::shared();

    performBlock(frame, [&] {
        if (const std::shared_ptr<KesPerformingDelegate> &delegate = run->delegate) {
            delegate->beginServicesWorkInBackground();
            delegate->startSpinnerWithDelay(true);
            delegate->setOnSpinnerClickBlock([token = run->stopToken] {
                if (token)
                    token->cancel();
            });
        }
        if (run->stopToken) {
            // Work that never answers its stop must not keep the program busy.
            run->stopToken->onCancel([weakRun = std::weak_ptr<Run>(run)] {
                XVWarpToMain([weakRun] {
                    if (const RunPtr strong = weakRun.lock())
                        endStoppedRun(strong);
                });
            });
        }
        m_asyncExecutionBlock(event(), [run](const KesExecutionResultPtr &result) {
            if (run->completed.exchange(true)) {
                XVLogError(QStringLiteral("[%@] the action completed more than once; ignoring %@"),
                           run->logName, result ? result->description() : QStringLiteral("(no result)"));
                return;
            }
            KesKeyPresser::afterQueuedPresses(
                [run, result] { XVWarpToMain([run, result] { handleResult(run, result); }); });
        });
    });
}

void KesAsyncRuntimeActionPerformer::endStoppedRun(const RunPtr &run)
{
    if (run->ended)
        return;
    run->ended = true;
    XVLogInfo(QStringLiteral("[%@] stopped; its work may still be running"), run->logName);
    if (const std::shared_ptr<KesPerformingDelegate> &delegate = run->delegate) {
        delegate->cancelSpinnerWithMessage(QStringLiteral("Canceled"));
        delegate->endServicesWorkInBackground();
    }
}

void KesAsyncRuntimeActionPerformer::handleResult(const RunPtr &run, const KesExecutionResultPtr &given)
{
    const KesExecutionResultPtr result = given ? given : KesExecutionResult::unknown();
    if (run->ended) {
        XVLogInfo(QStringLiteral("[%@] result after the stop: %@"), run->logName, result->description());
        return;
    }
    run->ended = true;
    const std::shared_ptr<KesPerformingDelegate> delegate = run->delegate;
    KesJSRuntime::sharedInstance().withFrame(run->frame, [&] {
        if (run->host)
            run->host->logMessage(platform::format(QStringLiteral("Result: %@"), result->description()));
        XVLogInfo(QStringLiteral("[%@] %@"), run->logName, result->description());
        const std::shared_ptr<KesEvent> event = run->event.lock();
        const KesExecutionStatus status = result->status();
        if (status == KesExecutionStatusStopped) {
            if (delegate)
                delegate->cancelSpinnerWithMessage(QStringLiteral("Canceled"));
        } else {
            bool afterFailed = false;
            if (const auto *flags = dynamic_cast<const KesActionFlags *>(run->flags.get()))
                flags->performAfterAction(event, result, &afterFailed);
            if (status == KesExecutionStatusSuccess && !afterFailed) {
                if (delegate)
                    delegate->cancelSpinner();
            } else if (status == KesExecutionStatusPermissionError) {
                KesShowPermissionAlert(run->actionName, result->permissionPane());
                if (delegate)
                    delegate->cancelSpinnerNow();
            } else if (delegate) {
                delegate->cancelSpinnerWithError();
            }
            if (status == KesExecutionStatusSettingsError) {
                const KesRuntimeHostPtr host = run->host;
                const auto item = std::dynamic_pointer_cast<const KesResolvedActionItem>(host);
                if (result->isNotSignedIn() && item && item->isSignedIn()) {
                    item->signOutWithCompletion([host, delegate] {
                        if (delegate)
                            delegate->showSettingsForRuntimeHost(host, true);
                    });
                } else {
                    KesMethodsWrapper(event).showSettings();
                }
            }
        }
        if (delegate)
            delegate->endServicesWorkInBackground();
    });
}
