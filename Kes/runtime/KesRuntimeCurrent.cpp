/*
 * Answers from the shared runtime's current frame and state, and copes with their absence: a null
 * host, the live keyboard flags, or no log line.
 */
#include "Kes/runtime/KesRuntimeCurrent.h"

#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/runtime/KesRuntimeInvocationState.h"
#include "Platform/javascript/JSContext.h"

KesRuntimeHostPtr KesCurrentRuntimeHost()
{
    return KesJSRuntime::sharedInstance().currentRuntimeHost();
}

quint32 KesCurrentModifierKeys()
{
    if (KesRuntimeInvocationStatePtr state = KesJSRuntime::sharedInstance().currentState())
        return state->modifierKeys();
    return KesRuntimeInvocationState::liveModifierFlags() & KesModifierFlagsMask;
}

void KesJSThrowErrorText(bool throwError, const QString &message)
{
    // Throwing and logging are independent: with throwError false, or without a current context,
    // the message still reaches the host.
    if (throwError) {
        if (platform::JSContextPtr context = platform::JSContext::current())
            context->throwError(message);
    }
    if (KesRuntimeHostPtr host = KesCurrentRuntimeHost())
        host->logMessage(message);
}
