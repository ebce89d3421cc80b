#pragma once

// The application's one client of the script runner (ScriptRunner/): sends requests to a runner process
// it starts on first use, pings a runner before trusting it, keeps a record of every request in flight,
// turns a runner that died or was replaced into orderly failures of the requests it held, and stops a
// running script by killing the runner it spawned. A runner that keeps ending right after its launch is
// started again only after a growing delay (XVRelaunchBackoff); meanwhile requests fail at once. With
// the setting DisableScriptRunnerXPC scripts run in this process instead (executeInProcess).
//
// Calls come from any thread. One lock guards the fields and the pending records; completions, pings,
// sends and kills run outside it, so a completion may start another request. Completions run on the
// connection's reader thread, on a global queue, or synchronously on the caller's thread when the stop
// token is already cancelled.

#include "Kes/actions/KesScriptRunnerChannel.h"
#include "Kes/actions/KesScriptRunnerPendingRequest.h"
#include "Kes/actions/core/KesCancellationToken.h"
#include "ScriptRunner/KesScriptEngine.h"
#include "ScriptRunner/protocol/KesScriptRunnerRequest.h"
#include "XVKit/XVRelaunchBackoff.h"

#include <QSet>
#include <QString>

#include <chrono>
#include <memory>
#include <mutex>

class KesScriptRunnerConnection : public std::enable_shared_from_this<KesScriptRunnerConnection> {
public:
    static KesScriptRunnerConnection &sharedInstance();
    /// A client of its own (tests); the program uses sharedInstance().
    static std::shared_ptr<KesScriptRunnerConnection> create();

    /// Runs the request; the completion is called exactly once.
    void executeRequest(const KesScriptRunnerRequestPtr &request, const KesCancellationTokenPtr &stopToken,
                        KesScriptRunnerCompletion completion);
    /// Runs the request and blocks until it completes or timeoutSeconds pass (0 or less: no limit).
    /// Returns the status, TimedOut on time-out with a null response; the request runs on and its late
    /// completion is dropped. Never call it on a thread a completion needs.
    KesScriptRunnerStatus executeRequestAndWait(const KesScriptRunnerRequestPtr &request,
                                                double timeoutSeconds, KesScriptRunnerResponsePtr *response);
    /// Stops one request (the stop token calls it).
    void cancelRequest(const KesScriptRunnerPendingRequestPtr &record);
    /// Asks the runner to abort (diagnostic); nothing when the runner is disabled.
    void crashRunnerPlease();
    /// The setting DisableScriptRunnerXPC, read at every request.
    bool disabled() const;

    /// "Helper/KestrixScriptRunner" beside the main executable.
    static QString defaultRunnerExecutablePath();
    void setRunnerExecutablePath(const QString &path);
    void setRelaunchPolicy(const XVRelaunchPolicy &policy);
    /// The engine of the in-process path (default: this system's, KesScriptEngine::platformEngine()).
    void setInProcessEngine(KesScriptEnginePtr engine);

    qint32 runnerPid() const;
    bool runnerKnownGood() const;
    quint64 generation() const;
    int pendingCount() const;

private:
    KesScriptRunnerConnection();
    std::shared_ptr<KesScriptRunnerChannel> connectionLocked();
    void ensureRunnerGood(std::function<void(bool good)> completion);
    void pingConnection(std::shared_ptr<KesScriptRunnerChannel> connection, int attemptsLeft,
                        std::function<void(bool good)> completion);
    void send(const KesScriptRunnerRequestPtr &request, const KesScriptRunnerPendingRequestPtr &record);
    void finish(const KesScriptRunnerPendingRequestPtr &record, KesScriptRunnerStatus status,
                KesScriptRunnerResponsePtr response, const QString &reason);
    void runnerWentAway(KesScriptRunnerChannel *channel, const QString &reason, bool invalidate);
    void executeInProcess(const KesScriptRunnerRequestPtr &request, const KesCancellationTokenPtr &stopToken,
                          KesScriptRunnerCompletion completion);

    mutable std::mutex m_lock;
    bool m_runnerKnownGood = false;
    qint32 m_runnerPid = 0;
    std::shared_ptr<KesScriptRunnerChannel> m_connection;
    QSet<KesScriptRunnerPendingRequestPtr> m_pending;
    quint64 m_generation = 0;
    bool m_connectionAnsweredPing = false;
    XVRelaunchBackoff m_backoff;
    std::chrono::steady_clock::time_point m_noLaunchBefore{};
    QString m_executablePath;
    KesScriptEnginePtr m_inProcessEngine;
};
