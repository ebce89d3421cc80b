#pragma once

// What the script runner serves, in this order: its process id, running one request, and aborting (a
// crash test). The service implements it; the application reaches it through KesScriptRunnerInterface.

#include "ScriptRunner/protocol/KesScriptRunnerRequest.h"
#include "ScriptRunner/protocol/KesScriptRunnerResponse.h"

#include <functional>

class KesScriptRunning {
public:
    virtual ~KesScriptRunning() = default;
    virtual void pingWithReply(std::function<void(qint32 pid)> reply) = 0;
    virtual void executeRequest(const KesScriptRunnerRequestPtr &request,
                                std::function<void(KesScriptRunnerResponsePtr)> reply) = 0;
    virtual void crashPlease() = 0;
};
