#pragma once

// Runs an extension's action inside a runtime frame of the action phase, so that the script or service
// sees the selection, the match of the action's regular expression, the modifier keys held at the press,
// the option values and a stop token. The preparation checks for missing applications, captures the
// clipboard's rich formats when the flags ask, makes the run's own invocation state and frame and runs
// the before step in it; the action itself is a synchronous block here (the asynchronous performer adds
// the feedback around a running action).
//
// Each perform makes a new state, stop token and frame: a performer pressed twice runs twice, each run in
// its own frame. Main thread.

#include "Kes/actions/core/KesActionPerformer.h"
#include "Kes/actions/provider/KesActionProviderFlags.h"
#include "Kes/runtime/KesRuntimeFrame.h"
#include "Kes/runtime/KesRuntimeHost.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class KesActionFlags;
class KesEvent;

class KesRuntimeActionPerformer : public KesActionPerformer,
                                  public std::enable_shared_from_this<KesRuntimeActionPerformer> {
public:
    using ExecutionBlock = std::function<void(const std::shared_ptr<KesEvent> &event)>;
    /// False when the action must not run; the frame of the run otherwise.
    using PreparationCompletion = std::function<void(bool prepared, const KesRuntimeFramePtr &frame)>;

    /// A null host means the shared application host. The event is held weakly.
    KesRuntimeActionPerformer(KesRuntimeHostPtr host, const std::shared_ptr<KesEvent> &event,
                              KesActionProviderFlagsPtr flags, ExecutionBlock block);
    ~KesRuntimeActionPerformer() override;

    const KesRuntimeHostPtr &runtimeHost() const { return m_runtimeHost; }
    void setRuntimeHost(KesRuntimeHostPtr host);
    std::shared_ptr<KesEvent> event() const { return m_event.lock(); }
    void setEvent(const std::shared_ptr<KesEvent> &event) { m_event = event; }
    const KesActionProviderFlagsPtr &flags() const { return m_flags; }
    void setFlags(KesActionProviderFlagsPtr flags) { m_flags = std::move(flags); }
    /// The flags as action flags; null when they are another kind (or none).
    const KesActionFlags *actionFlags() const;
    const ExecutionBlock &executionBlock() const { return m_executionBlock; }
    void setExecutionBlock(ExecutionBlock block) { m_executionBlock = std::move(block); }
    /// The frame made by the last preparation.
    KesRuntimeFramePtr performFrame() const;

    /// The host's debug output.
    const KesDebugOutputLogging *debugOutputLogger() const { return m_runtimeHost.get(); }
    /// The host's localized name.
    QString logName() const;

    bool isPerformable() const override;
    /// Prepares and then runs the action; nothing when not performable.
    void perform() override;
    void prepareToPerform(PreparationCompletion completion);
    /// Logs the start of the action and runs the block inside the frame.
    void performBlock(const KesRuntimeFramePtr &frame, const std::function<void()> &block) const;

private:
    KesRuntimeHostPtr m_runtimeHost;
    std::weak_ptr<KesEvent> m_event;
    KesActionProviderFlagsPtr m_flags;
    ExecutionBlock m_executionBlock;
    mutable std::mutex m_frameMutex;
    KesRuntimeFramePtr m_performFrame;
};
