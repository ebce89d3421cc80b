/*
 * Routes each request that reaches the script API's runner client to the shared connection, and
 * carries the connection's response, status and reason back to that request's completion.
 */
#include "Kes/shell/KesScriptRunnerClientInstall.h"

#include "Kes/actions/KesScriptRunnerConnection.h"
#include "Kes/runtime/api/KesScriptRunnerClient.h"

void KesInstallScriptRunnerClient()
{
    KesScriptRunnerClient::setExecutor([](const KesScriptRunnerRequestPtr &request,
                                          const KesCancellationTokenPtr &stopToken,
                                          KesScriptRunnerClient::Completion completion) {
        KesScriptRunnerConnection::sharedInstance().executeRequest(
            request, stopToken,
            [completion = std::move(completion)](KesScriptRunnerResponsePtr response,
                                                 KesScriptRunnerStatus status, const QString &reason) {
                // The status passes from one type to the other by number, so equal meanings must
                // keep equal numbers in both.
                completion(std::move(response), KesScriptRunnerClient::Status(int(status)), reason);
            });
    });
}
