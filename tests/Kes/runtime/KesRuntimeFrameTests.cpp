/*
 * Checks how a frame turns its phase and its host's entitlements into permissions, and what
 * happens to them once the frame is in use. Permissions are fixed when the frame is made and
 * copied into continuation frames, while the invocation state is attached afterwards with
 * setState(). State copies have their own modifier flags but share one stop token. The runtime
 * keeps nested frames, and the current host, phase and modifier keys are read from the innermost
 * one. The live modifier provider is static, so the test that sets it has to clear it again.
 */
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/runtime/KesRuntimeCurrent.h"
#include "Kes/runtime/KesRuntimeFrame.h"
#include "Kes/runtime/KesRuntimeInvocationState.h"

#include "Kes/runtime/KesJSContexts.h"
#include "RuntimeTestSupport.h"
#include "TestHosts.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Host with chosen entitlements. The network one can be changed later, which shows whether a frame
// asks its host again after creation.
class EntitledHost : public runtimetest::TestHost {
public:
    EntitledHost(bool network, bool script)
        : TestHost(QStringLiteral("entitled")), m_network(network), m_script(script)
    {}
    bool hasNetworkEntitlement() const override { return m_network; }
    bool hasScriptEntitlement() const override { return m_script; }
    void setNetwork(bool network) { m_network = network; }

private:
    std::atomic<bool> m_network;
    bool m_script;
};

// One row of the permission table: phase, network and script are the input, and the rest is what
// the frame must answer.
struct PhaseCase {
    // A plain number and not the enum, so that a value such as 9, which has no phase name, can be
    // tried as well.
    quint32 phase;
    bool network;
    bool script;
    bool asyncGlobals;
    bool networkRequests;
    bool externalScripts;
    bool methods;
    KesOptionsExposure exposure;
    // Whether the frame holds on to the methods object it was given. This is separate from
    // enabling methods: phase 2 keeps the object but does not enable it.
    bool keepsMethods;
};

} // namespace

// Phases 0, 1, 2 and the unnamed 9 refuse network, scripts and async globals even to a host with
// both entitlements. Phase 3 grants network and scripts according to the matching entitlement.
// Phase 4 follows the network entitlement but refuses scripts even when the host has that
// entitlement. Phase 5 grants both to a host that has neither.
TEST(KesRuntimeFrameTests, PermissionsFollowThePhaseTable)
{
    const PhaseCase cases[] = {
        {0, true, true, false, false, false, false, KesOptionsExposure::Public, false},
        {1, true, true, false, false, false, false, KesOptionsExposure::Public, false},
        {2, true, true, false, false, false, false, KesOptionsExposure::Public, true},
        {3, false, true, true, false, true, true, KesOptionsExposure::All, true},
        {3, true, false, true, true, false, true, KesOptionsExposure::All, true},
        {4, true, true, true, true, false, false, KesOptionsExposure::All, false},
        {4, false, true, true, false, false, false, KesOptionsExposure::All, false},
        {5, false, false, true, true, true, true, KesOptionsExposure::All, true},
        {9, true, true, false, false, false, false, KesOptionsExposure::Public, false},
    };
    // Only compared by pointer: the frame never reads a dropped or kept methods object off the queue.
    const std::shared_ptr<KesJSRef> methods = KesJSQueues::runSyncOnJSQueue(
        [] { return KesJSRef::refWithValue(KesJSContexts::serviceShimsContext()->makeObject()); });
    for (const PhaseCase &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "phase " << c.phase << " network " << c.network << " script " << c.script);
        auto host = std::make_shared<EntitledHost>(c.network, c.script);
        auto frame =
            KesRuntimeFrame::frameWithHost(host, static_cast<KesRuntimePhase>(c.phase), QString(), methods);
        EXPECT_EQ(frame->allowsAsyncGlobals(), c.asyncGlobals);
        EXPECT_EQ(frame->allowsNetworkRequests(), c.networkRequests);
        EXPECT_EQ(frame->allowsExternalScripts(), c.externalScripts);
        EXPECT_EQ(frame->enablesMethods(), c.methods);
        EXPECT_EQ(frame->optionsExposure(), c.exposure);
        EXPECT_EQ(frame->methods() == methods, c.keepsMethods);
        // The empty name passed above is shown as "?".
        EXPECT_EQ(frame->debugName(), QStringLiteral("?"));
        EXPECT_EQ(frame->invocation(), nullptr);
        // A new frame has no state until setState() is called, so callers must be ready for null.
        EXPECT_EQ(frame->state(), nullptr);
    }
    EXPECT_EQ(KesRuntimePhaseName(static_cast<KesRuntimePhase>(9)), QStringLiteral("unknown"));
    EXPECT_EQ(KesRuntimePhaseName(KesRuntimePhase::ConfigLoading), QStringLiteral("config loading"));
}

// A callback may run long after its frame was made, so its frame has to carry the permissions the
// first one had at the time of copying. Here the host has lost network and never had scripts:
// deriving the permissions again would make both checks below fail.
TEST(KesRuntimeFrameTests, ContinuationCopiesPermissionsNotDerivedAgain)
{
    auto host = std::make_shared<EntitledHost>(true, false);
    auto frame = KesRuntimeFrame::frameWithHost(host, KesRuntimePhase::Action, QStringLiteral("root"));
    frame->setState(KesRuntimeInvocationState::stateWithMethodsEnabled(true, 0));
    host->setNetwork(false);
    frame->setAllowsExternalScripts(true); // changed after creation: the copy must keep it too

    auto named = frame->continuationFrameWithDebugName(QStringLiteral("callback"));
    EXPECT_TRUE(named->allowsNetworkRequests());
    EXPECT_TRUE(named->allowsExternalScripts());
    EXPECT_EQ(named->state(), frame->state());
    EXPECT_EQ(named->host(), frame->host());
    EXPECT_EQ(named->phase(), KesRuntimePhase::Action);
    EXPECT_EQ(named->debugName(), QStringLiteral("callback"));
    // An empty name keeps the name of the frame being continued.
    EXPECT_EQ(frame->continuationFrameWithDebugName(QString())->debugName(), QStringLiteral("root"));
}

TEST(KesRuntimeFrameTests, StateCopiesShareTheStopTokenAndMaskModifiers)
{
    auto state = KesRuntimeInvocationState::stateWithMethodsEnabled(true, 0);
    state->setMatchedText(QStringLiteral("match"));
    state->setRequestedContentTypes({QStringLiteral("public.html")});
    // Caps lock (0x10000) and function (0x800000) are dropped.
    auto copy =
        state->stateWithModifierFlags(0x10000 | 0x800000 | KesModifierFlagShift | KesModifierFlagCommand);
    EXPECT_EQ(copy->modifierKeys(), KesModifierFlagShift | KesModifierFlagCommand);
    const QVariantMap expected{{QStringLiteral("shift"), true},
                               {QStringLiteral("option"), false},
                               {QStringLiteral("command"), true},
                               {QStringLiteral("control"), false}};
    // The map lists all four keys, with false for those not pressed, and does not leave them out.
    EXPECT_EQ(copy->modifiers(), expected);
    EXPECT_TRUE(copy->methodsEnabled());
    EXPECT_EQ(copy->matchedText(), QStringLiteral("match"));
    EXPECT_EQ(copy->requestedContentTypes(), QSet<QString>{QStringLiteral("public.html")});
    // The flags went into a new state; the one copied from still has 0.
    EXPECT_EQ(state->modifierKeys(), 0u);

    // Cancelling through the copy must reach the original, as both stand for the same piece of
    // work. A state made from scratch has its own token and stays uncancelled.
    copy->stopToken()->cancel();
    EXPECT_TRUE(state->stopToken()->isCancelled());
    EXPECT_FALSE(KesRuntimeInvocationState::stateWithMethodsEnabled(true, 0)->stopToken()->isCancelled());
}

// With no frame, or a frame without state, the modifier keys come from the live provider; a frame
// with state answers from that state instead.
TEST(KesRuntimeFrameTests, CurrentModifierKeysAndHostFollowTheInnermostFrame)
{
    // All bits are set, so a result equal to the mask proves that live flags are masked too.
    KesRuntimeInvocationState::setLiveModifierFlagsProvider([] { return quint32(0xFFFFFFFF); });
    EXPECT_EQ(KesCurrentModifierKeys(), KesModifierFlagsMask);
    EXPECT_EQ(KesCurrentRuntimeHost(), nullptr);

    auto host = std::make_shared<runtimetest::TestHost>(QStringLiteral("outer"));
    auto outer = KesRuntimeFrame::frameWithHost(host, KesRuntimePhase::Action, QStringLiteral("outer"));
    auto inner = KesRuntimeFrame::frameWithHost(host, KesRuntimePhase::Auth, QStringLiteral("inner"));
    inner->setState(KesRuntimeInvocationState::stateWithMethodsEnabled(false, KesModifierFlagOption));
    KesJSRuntime &runtime = KesJSRuntime::sharedInstance();
    runtime.withFrame(outer, [&] {
        EXPECT_EQ(KesCurrentRuntimeHost(), host);
        EXPECT_EQ(KesCurrentModifierKeys(), KesModifierFlagsMask); // no state: live flags
        // The exception must pass through withFrame() and the inner frame must still be taken off.
        // Otherwise code running later in the outer frame would see the Auth phase and the Option
        // key.
        EXPECT_THROW(runtime.withFrame(inner,
                                       [&] {
                                           EXPECT_EQ(KesCurrentModifierKeys(), KesModifierFlagOption);
                                           EXPECT_EQ(runtime.currentRuntimePhase(), KesRuntimePhase::Auth);
                                           throw std::runtime_error("inner");
                                       }),
                     std::runtime_error);
        EXPECT_EQ(runtime.currentFrame(), outer);
    });
    EXPECT_EQ(runtime.currentFrame(), nullptr);
    EXPECT_EQ(runtime.currentRuntimePhase(), KesRuntimePhase::None);
    // The provider outlives this test, so it is removed before others read modifier keys.
    KesRuntimeInvocationState::setLiveModifierFlagsProvider(nullptr);
}
