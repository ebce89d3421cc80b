/*
 * Turns a phase into a fixed set of permissions and carries them, with the host, methods object,
 * invocation and state, to the callbacks of the same run. The constructor derives the permissions
 * once; a continuation copies whatever they are by then, including changes made through setters.
 * Before script runs under a frame, applyMethodsToContext puts that frame's methods object into
 * the context. One mutex guards the properties, each accessor holding it for a single read or
 * write, so two getter calls in a row may see different moments.
 */
#include "Kes/runtime/KesRuntimeFrame.h"

#include "Kes/runtime/KesJSRef.h"

namespace {

QString nameOrPlaceholder(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("?") : name;
}

} // namespace

KesRuntimeFramePtr KesRuntimeFrame::frameWithHost(KesRuntimeHostPtr host, KesRuntimePhase phase,
                                                  const QString &debugName, std::shared_ptr<KesJSRef> methods)
{
    return std::make_shared<KesRuntimeFrame>(std::move(host), phase, debugName, std::move(methods));
}

KesRuntimeFrame::KesRuntimeFrame(KesRuntimeHostPtr host, KesRuntimePhase phase, const QString &debugName,
                                 std::shared_ptr<KesJSRef> methods)
    : m_host(std::move(host)), m_phase(phase), m_debugName(nameOrPlaceholder(debugName))
{
    // Members not set in a case keep the header's defaults: permissions false and exposure Public.
    bool keepsMethods = false;
    switch (phase) {
    // Keeps the methods object while m_enablesMethods stays false, so the object's presence does
    // not mean that its methods are enabled.
    case KesRuntimePhase::Population:
        keepsMethods = true;
        break;
    case KesRuntimePhase::Action:
        m_allowsAsyncGlobals = true;
        // Entitlements are asked of the host once, here. A null host counts as having none, so the
        // result is false rather than a crash.
        m_allowsNetworkRequests = m_host && m_host->hasNetworkEntitlement();
        m_allowsExternalScripts = m_host && m_host->hasScriptEntitlement();
        m_enablesMethods = true;
        m_optionsExposure = KesOptionsExposure::All;
        keepsMethods = true;
        break;
    case KesRuntimePhase::Auth:
        m_allowsAsyncGlobals = true;
        m_allowsNetworkRequests = m_host && m_host->hasNetworkEntitlement();
        m_optionsExposure = KesOptionsExposure::All;
        break;
    // Grants everything without asking the host, so even a null host gets network and external
    // scripts.
    case KesRuntimePhase::Harness:
        m_allowsAsyncGlobals = true;
        m_allowsNetworkRequests = true;
        m_allowsExternalScripts = true;
        m_enablesMethods = true;
        m_optionsExposure = KesOptionsExposure::All;
        keepsMethods = true;
        break;
    default:
        // None, config loading and unknown values grant nothing.
        break;
    }
    if (keepsMethods)
        m_methods = std::move(methods);
}

KesRuntimeFramePtr KesRuntimeFrame::continuationFrameWithDebugName(const QString &debugName) const
{
    // Holds this frame's lock for the whole copy, so the new frame gets one consistent set of
    // values. The new frame needs no lock yet, since no other thread can know it.
    std::lock_guard lock(m_mutex);
    // Constructed with phase None and no methods so that the constructor grants nothing; each
    // value is then copied below, and a new member has to be added there too. The test is isNull,
    // not isEmpty: QString() inherits this frame's name, while "" becomes "?".
    auto frame = std::make_shared<KesRuntimeFrame>(m_host, KesRuntimePhase::None,
                                                   debugName.isNull() ? m_debugName : debugName, nullptr);
    frame->m_phase = m_phase;
    frame->m_allowsAsyncGlobals = m_allowsAsyncGlobals;
    frame->m_allowsNetworkRequests = m_allowsNetworkRequests;
    frame->m_allowsExternalScripts = m_allowsExternalScripts;
    frame->m_enablesMethods = m_enablesMethods;
    frame->m_optionsExposure = m_optionsExposure;
    frame->m_invocation = m_invocation;
    frame->m_methods = m_methods;
    frame->m_state = m_state;
    return frame;
}

void KesRuntimeFrame::applyMethodsToContext(const platform::JSContextPtr &context) const
{
    if (!context)
        return;
    // The getter takes the lock and releases it before the script engine is entered, so script
    // work never runs under m_mutex.
    const std::shared_ptr<KesJSRef> methods = this->methods();
    platform::JSValue value = methods ? methods->valueInContext(context) : platform::JSValue();
    // Undefined is written explicitly, so an object left in the context's global by an earlier
    // frame does not remain visible to this one.
    if (value.isEmpty())
        value = context->undefinedValue();
    context->globalObject().setProperty(QStringLiteral("kestrix"), value);
}

// Getters return copies, so a shared pointer obtained here keeps its object alive even if another
// thread replaces the member right afterwards.
#define KES_FRAME_PROPERTY(Type, getter, setter, member)                                                     \
    Type KesRuntimeFrame::getter() const                                                                     \
    {                                                                                                        \
        std::lock_guard lock(m_mutex);                                                                       \
        return member;                                                                                       \
    }                                                                                                        \
    void KesRuntimeFrame::setter(Type value)                                                                 \
    {                                                                                                        \
        std::lock_guard lock(m_mutex);                                                                       \
        member = std::move(value);                                                                           \
    }

// setPhase changes the phase alone: the permissions and methods chosen in the constructor stay as
// they were.
KES_FRAME_PROPERTY(KesRuntimeHostPtr, host, setHost, m_host)
KES_FRAME_PROPERTY(KesRuntimePhase, phase, setPhase, m_phase)
KES_FRAME_PROPERTY(bool, allowsAsyncGlobals, setAllowsAsyncGlobals, m_allowsAsyncGlobals)
KES_FRAME_PROPERTY(bool, allowsNetworkRequests, setAllowsNetworkRequests, m_allowsNetworkRequests)
KES_FRAME_PROPERTY(bool, allowsExternalScripts, setAllowsExternalScripts, m_allowsExternalScripts)
KES_FRAME_PROPERTY(bool, enablesMethods, setEnablesMethods, m_enablesMethods)
KES_FRAME_PROPERTY(KesOptionsExposure, optionsExposure, setOptionsExposure, m_optionsExposure)
KES_FRAME_PROPERTY(std::shared_ptr<KesJSRef>, methods, setMethods, m_methods)
KES_FRAME_PROPERTY(KesRuntimeInvocationPtr, invocation, setInvocation, m_invocation)
KES_FRAME_PROPERTY(KesRuntimeInvocationStatePtr, state, setState, m_state)

#undef KES_FRAME_PROPERTY

QString KesRuntimeFrame::debugName() const
{
    std::lock_guard lock(m_mutex);
    return m_debugName;
}

void KesRuntimeFrame::setDebugName(const QString &debugName)
{
    std::lock_guard lock(m_mutex);
    m_debugName = nameOrPlaceholder(debugName);
}
