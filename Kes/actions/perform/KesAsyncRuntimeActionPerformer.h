#pragma once

// The runtime performer of actions whose work completes later (scripts, config-declared services): what
// the user sees around a running action (the background-work mark, the feedback window's spinner, a
// click on it stopping the action) and the handling of its result: after the key presses queued so far,
// on the main thread inside the run's frame, the after step and then the ending (no mark for a success,
// "Canceled" for a stop, the permission alert, the action's settings, else the cross).
//
// Every run keeps its own frame, state and stop token, so a stay-visible action pressed twice handles
// each result in the frame of its own run. The work must complete once; a second completion is ignored
// and logged. Work that ignores its stop token does not keep the program busy: once stopped, the run ends
// at once (mark ended, "Canceled" shown) and a late result is only logged. Every run ends the mark exactly
// once. Main thread.

#include "Kes/actions/core/KesExecutionResult.h"
#include "Kes/actions/perform/KesRuntimeActionPerformer.h"
#include "Kes/actions/provider/KesProvidedMenuNode.h"

#include <functional>
#include <memory>

class KesAsyncRuntimeActionPerformer : public KesRuntimeActionPerformer {
public:
    using Completion = std::function<void(const KesExecutionResultPtr &result)>;
    /// Must call the completion exactly once, on any queue.
    using AsyncBlock = std::function<void(const std::shared_ptr<KesEvent> &event, Completion completion)>;

    KesAsyncRuntimeActionPerformer(KesRuntimeHostPtr host, const std::shared_ptr<KesEvent> &event,
                                   KesActionProviderFlagsPtr flags, AsyncBlock block,
                                   std::function<void()> onCancel = {});

    /// The performer of a provided action node: its item as host, its event, flags and execution; null
    /// for a node that cannot be performed. What the menu model's node conversion installs.
    static KesActionPerformerPtr performerForProvidedNode(const KesProvidedMenuNodePtr &node);

    const AsyncBlock &asyncExecutionBlock() const { return m_asyncExecutionBlock; }
    void setAsyncExecutionBlock(AsyncBlock block) { m_asyncExecutionBlock = std::move(block); }
    const std::function<void()> &onCancelBlock() const { return m_onCancelBlock; }

    bool isPerformable() const override;
    void perform() override;
    /// The asynchronous run after a successful preparation.
    void performPreparedAction(const KesRuntimeFramePtr &frame);
    /// The name the permission alert shows: the provider's for a resolved action item, else the host's.
    QString actionName() const;

private:
    struct Run;
    using RunPtr = std::shared_ptr<Run>;

    static void handleResult(const RunPtr &run, const KesExecutionResultPtr &result);
    static void endStoppedRun(const RunPtr &run);

    AsyncBlock m_asyncExecutionBlock;
    std::function<void()> m_onCancelBlock;
};
