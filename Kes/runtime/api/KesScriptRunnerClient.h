#pragma once

// How the script API reaches the script runner: the program installs the client of the runner process
// (KesScriptRunnerConnection, two layers up) at start-up, tests install their own. Until one is installed,
// every request fails at once with "AppleScript is not available on this system".

#include "Kes/actions/core/KesCancellationToken.h"
#include "ScriptRunner/protocol/KesScriptRunnerRequest.h"
#include "ScriptRunner/protocol/KesScriptRunnerResponse.h"

#include <QString>

#include <functional>

class KesScriptRunnerClient {
public:
    /// How a request ended; the numbers are the client's: 0 answered (the response holds the result or
    /// the script's own error), 1 stopped, 2 failed, 3 timed out.
    enum class Status : int { Answered = 0, Stopped = 1, Failed = 2, TimedOut = 3 };
    /// Called exactly once, on any thread.
    using Completion =
        std::function<void(KesScriptRunnerResponsePtr response, Status status, const QString &reason)>;
    using Executor = std::function<void(const KesScriptRunnerRequestPtr &request,
                                        const KesCancellationTokenPtr &stopToken, Completion completion)>;

    KesScriptRunnerClient() = delete;

    /// Any thread; null goes back to refusing every request.
    static void setExecutor(Executor executor);
    static void executeRequest(const KesScriptRunnerRequestPtr &request,
                               const KesCancellationTokenPtr &stopToken, Completion completion);
};
