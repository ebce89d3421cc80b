#pragma once

// The scope script work runs in: on whose behalf (host), in which phase, what the phase allows, the
// object the global `kestrix` denotes, and the run (invocation and state) it belongs to. Frames travel
// between the script queue, the main thread and callback threads, so every property is guarded.

#include "Kes/runtime/KesOptionsExposure.h"
#include "Kes/runtime/KesRuntimeHost.h"
#include "Kes/runtime/KesRuntimeInvocationState.h"
#include "Kes/runtime/KesRuntimePhase.h"
#include "Platform/javascript/JSContext.h"

#include <QString>

#include <memory>
#include <mutex>

class KesJSRef;
class KesRuntimeInvocation;
class KesRuntimeFrame;
using KesRuntimeFramePtr = std::shared_ptr<KesRuntimeFrame>;
using KesRuntimeInvocationPtr = std::shared_ptr<KesRuntimeInvocation>;

class KesRuntimeFrame {
public:
    /// A frame whose permissions follow from the phase; phases that do not offer `kestrix` drop the
    /// methods object. Invocation and state start null.
    static KesRuntimeFramePtr frameWithHost(KesRuntimeHostPtr host, KesRuntimePhase phase,
                                            const QString &debugName,
                                            std::shared_ptr<KesJSRef> methods = nullptr);

    KesRuntimeFrame(KesRuntimeHostPtr host, KesRuntimePhase phase, const QString &debugName,
                    std::shared_ptr<KesJSRef> methods);
    KesRuntimeFrame(const KesRuntimeFrame &) = delete;
    KesRuntimeFrame &operator=(const KesRuntimeFrame &) = delete;

    /// A frame of the same run for a callback: host, phase, permissions (copied, not derived again),
    /// exposure, invocation, methods and state; the debug name given, or this frame's when null.
    KesRuntimeFramePtr continuationFrameWithDebugName(const QString &debugName) const;

    /// Sets the context's global `kestrix` to the methods object, or to undefined without one. On the
    /// context's queue.
    void applyMethodsToContext(const platform::JSContextPtr &context) const;

    KesRuntimeHostPtr host() const;
    void setHost(KesRuntimeHostPtr host);
    KesRuntimePhase phase() const;
    void setPhase(KesRuntimePhase phase);
    /// "?" when none was given.
    QString debugName() const;
    void setDebugName(const QString &debugName);
    bool allowsAsyncGlobals() const;
    void setAllowsAsyncGlobals(bool allows);
    bool allowsNetworkRequests() const;
    void setAllowsNetworkRequests(bool allows);
    bool allowsExternalScripts() const;
    void setAllowsExternalScripts(bool allows);
    bool enablesMethods() const;
    void setEnablesMethods(bool enables);
    KesOptionsExposure optionsExposure() const;
    void setOptionsExposure(KesOptionsExposure exposure);
    std::shared_ptr<KesJSRef> methods() const;
    void setMethods(std::shared_ptr<KesJSRef> methods);
    KesRuntimeInvocationPtr invocation() const;
    void setInvocation(KesRuntimeInvocationPtr invocation);
    KesRuntimeInvocationStatePtr state() const;
    void setState(KesRuntimeInvocationStatePtr state);

private:
    mutable std::mutex m_mutex;
    KesRuntimeHostPtr m_host;
    KesRuntimePhase m_phase;
    QString m_debugName;
    bool m_allowsAsyncGlobals = false;
    bool m_allowsNetworkRequests = false;
    bool m_allowsExternalScripts = false;
    bool m_enablesMethods = false;
    KesOptionsExposure m_optionsExposure = KesOptionsExposure::Public;
    std::shared_ptr<KesJSRef> m_methods;
    KesRuntimeInvocationPtr m_invocation;
    KesRuntimeInvocationStatePtr m_state;
};
