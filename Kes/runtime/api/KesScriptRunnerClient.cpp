/*
 * Passes a script request to the executor installed last, or completes it as failed before
 * returning when there is none.
 */
#include "Kes/runtime/api/KesScriptRunnerClient.h"

#include <mutex>

namespace {
std::mutex g_mutex;
KesScriptRunnerClient::Executor &executor()
{
    // Never deleted, so its destructor cannot run at program exit under a late request.
    static auto *installed = new KesScriptRunnerClient::Executor;
    return *installed;
}
} // namespace

void KesScriptRunnerClient::setExecutor(Executor installed)
{
    std::lock_guard lock(g_mutex);
    executor() = std::move(installed);
}

void KesScriptRunnerClient::executeRequest(const KesScriptRunnerRequestPtr &request,
                                           const KesCancellationTokenPtr &stopToken, Completion completion)
{
    Executor run;
    {
        std::lock_guard lock(g_mutex);
        // The copy runs outside the lock, so an executor may itself call setExecutor or
        // executeRequest without deadlock.
        run = executor();
    }
    if (!run) {
        completion(nullptr, Status::Failed, QString::fromLatin1(kKesScriptEngineUnavailableMessage));
        return;
    }
    run(request, stopToken, std::move(completion));
}
