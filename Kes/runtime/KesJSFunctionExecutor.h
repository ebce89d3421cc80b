#pragma once

// Runs a script function of a phase: wraps the call in a runtime frame (what the script may do) and an
// invocation (which completes exactly once, when the function and everything it started are done),
// prepares the arguments and `options`, calls the function on the runtime queue, follows a returned
// promise and classifies the outcome into a KesExecutionResult.
//
// Usage guide
// -----------
//   KesJSFunctionExecutor::Call call;
//   call.functionName = QStringLiteral("greet");     // null: call the container itself
//   call.container = KesJSRef::refWithValue(exports); // on the runtime queue
//   call.event = KesEvent::mockEvent();
//   call.phase = KesRuntimePhase::Harness;
//   call.debugName = QStringLiteral("greet");
//   call.host = host;
//   call.completion = [](const KesExecutionResultPtr &result) { ... };   // main queue, once
//   KesJSFunctionExecutor::execute(std::move(call));
//
// A call with a frame and no completion continues the frame's run (timer and request callbacks).

#include "Kes/actions/core/KesExecutionResult.h"
#include "Kes/runtime/KesScriptEvent.h"
#include "Kes/runtime/KesOptionsSnapshot.h"
#include "Kes/runtime/KesRuntimeFrame.h"
#include "Kes/runtime/KesRuntimeHost.h"
#include "Kes/runtime/KesRuntimeInvocation.h"
#include "Kes/runtime/KesRuntimePhase.h"
#include "Platform/foundation/KesError.h"
#include "Platform/javascript/JSContext.h"
#include "Platform/javascript/JSValue.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class KesJSRef;

class KesJSFunctionExecutor {
public:
    struct Call {
        /// Null calls the container itself.
        QString functionName;
        /// The object that owns the function, or the function.
        std::shared_ptr<KesJSRef> container;
        KesScriptEventPtr event;
        KesRuntimePhase phase = KesRuntimePhase::None;
        /// A script array of arguments; null when none are given.
        std::shared_ptr<KesJSRef> arguments;
        QString debugName;
        KesRuntimeHostPtr host;
        KesRuntimeFramePtr frame;
        KesRuntimeInvocation::Completion completion;
        /// Main queue, at most once, before the completion: the root function's value settled while the run
        /// still waits for other work (a live interval, say); with what is still pending.
        std::function<void(const KesExecutionResultPtr &result, const QStringList &pending)> settled;
        /// Asked on the runtime queue just before the call; false drops it (an interval cleared after this
        /// tick was queued).
        std::function<bool()> shouldRun;
    };

    KesJSFunctionExecutor() = delete;

    /// Takes the ambient frame and the options snapshot on the calling thread, then starts the call.
    static void execute(Call call);
    /// For callers whose container is only a reference they may not read here: takes the ambient frame and
    /// the options snapshot on the calling thread, then always later, on the runtime queue, reads the
    /// container and starts the call there. An empty reference is logged ("executeFunction: no container for
    /// <debug name>") and, given a completion, answered on the main queue with a general failure "Internal
    /// error: no function container"; no invocation is begun, so a continuation's run goes on.
    static void executeWithContainerRef(Call call);
    /// The full form: checks, frame, invocation and state on the calling thread; the call itself always
    /// later on the runtime queue. Every path, a refused call included ("Internal error: no runtime
    /// host", "Internal error: no event"), completes once, on the main queue, after this has returned.
    static void execute(Call call, const KesRuntimeFramePtr &ambientFrame,
                        const KesOptionsSnapshotPtr &snapshot);

    /// Null for continuations, phases other than population and action, no host, or on the runtime queue.
    static KesOptionsSnapshotPtr optionsSnapshotForPhase(KesRuntimePhase phase, const KesRuntimeHostPtr &host,
                                                         const KesRuntimeFramePtr &frame, bool hasCompletion);
    /// input, options, context for hosts written for builds above 3748; input, context, options otherwise.
    static QList<platform::JSValue> argsForEvent(const KesScriptEventPtr &event,
                                                 const KesRuntimeHostPtr &host,
                                                 const platform::JSValue &options,
                                                 const platform::JSContextPtr &context);
    /// The text after the last " for " of the debug name of the function running now; null between calls.
    static QString currentRootDebugName();

    /// Builds a state's script `options` object from its snapshot at the frame's exposure; the script API
    /// installs the builder of the `kestrix` global. Without one, a plain object of the exposed values.
    using OptionsValueBuilder =
        std::function<platform::JSValue(const KesOptionsSnapshotPtr &snapshot, KesOptionsExposure exposure,
                                        const platform::JSContextPtr &context)>;
    static void setOptionsValueBuilder(OptionsValueBuilder builder);

    /// Loads the extension's main module in a config loading frame, on the runtime queue (waiting for it);
    /// only a script object is returned, otherwise null.
    static std::shared_ptr<KesJSRef>
    extensionObjectFromPath(const QString &path, const KesRuntimeHostPtr &host, KesErrorPtr *error);
    static std::shared_ptr<KesJSRef> extensionObjectFromScript(const QString &script,
                                                               const KesRuntimeHostPtr &host,
                                                               const QString &debugName, KesErrorPtr *error);

    /// Classifies a thrown or rejected value (on the runtime queue).
    static KesExecutionResultPtr resultForError(const platform::JSValue &error);
};
