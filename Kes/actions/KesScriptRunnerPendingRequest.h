#pragma once

// The client's record of one request through the script runner, from acceptance to its one completion.
// Every field is guarded by the client's lock.

#include "ScriptRunner/protocol/KesScriptRunnerResponse.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

/// How a request ended: 0 the runner answered (the response holds the result or the script's own
/// error), 1 stopped by the user, 2 no answer from the runner, 3 timed out (synchronous wait only).
enum class KesScriptRunnerStatus : int { Answered = 0, Stopped = 1, NoAnswer = 2, TimedOut = 3 };

using KesScriptRunnerCompletion = std::function<void(KesScriptRunnerResponsePtr response,
                                                     KesScriptRunnerStatus status, const QString &reason)>;

enum class KesScriptRunnerPendingRequestState : qint64 { InFlight = 0, CancelRequested = 1, Finished = 2 };

struct KesScriptRunnerPendingRequest {
    bool sent = false;
    KesScriptRunnerPendingRequestState state = KesScriptRunnerPendingRequestState::InFlight;
    quint64 requestId = 0;
    QDateTime createdAt;
    QDateTime readyAt;
    /// The handler name, else the compiled script's file name, else "source <n chars>"; for log lines.
    QString label;
    /// The client's generation when the request was sent.
    quint64 generation = 0;
    /// Cleared when called.
    KesScriptRunnerCompletion completion;
};

using KesScriptRunnerPendingRequestPtr = std::shared_ptr<KesScriptRunnerPendingRequest>;
