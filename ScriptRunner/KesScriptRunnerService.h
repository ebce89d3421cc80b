#pragma once

// The runner's service object, one per connection: numbers and logs every request, runs it on the
// main queue (one at a time, in arrival order, for all connections) and answers with a response. It
// keeps up to 16 loaded scripts, keyed by source text or path, evicting the least recently used.
//
// Log lines never show a script's text or results: only lengths, type codes and redacted addresses.

#include "ScriptRunner/KesScriptEngine.h"
#include "ScriptRunner/KesScriptRunnerCacheEntry.h"
#include "ScriptRunner/protocol/KesScriptRunning.h"

#include <QHash>
#include <QString>

#include <functional>

class KesScriptRunnerService final : public KesScriptRunning {
public:
    using LogSink = std::function<void(const QString &line)>;
    using MainQueue = std::function<void(std::function<void()>)>;
    static constexpr int kMaxCachedScripts = 16;

    /// debugLog gets every step's line, errorLog the exceptions; mainQueue runs the requests in order.
    KesScriptRunnerService(KesScriptEnginePtr engine, MainQueue mainQueue, LogSink debugLog,
                           LogSink errorLog);

    void pingWithReply(std::function<void(qint32 pid)> reply) override;
    void executeRequest(const KesScriptRunnerRequestPtr &request,
                        std::function<void(KesScriptRunnerResponsePtr)> reply) override;
    /// Logs and aborts the process.
    void crashPlease() override;

    /// Runs one request now, on the calling thread (the main queue's).
    KesScriptRunnerResponsePtr executeNow(const KesScriptRunnerRequest &request);

    int cachedScriptCount() const { return int(m_scriptCache.size()); }
    bool hasCachedScript(const QString &key, bool fromPath) const;

    static QString describeRequest(const KesScriptRunnerRequest &request);
    static QString renderResponse(const KesScriptRunnerResponse &response);
    static QString renderDescriptor(const KesAppleEventDescriptor &descriptor);
    /// The process-wide request counter back to 0, for tests that check the numbering.
    static void resetRequestCounterForTesting();

private:
    KesScriptEngine::ScriptPtr scriptForRequest(const KesScriptRunnerRequest &request,
                                                KesScriptRunnerResponsePtr *failure);
    KesScriptEngine::ScriptPtr cachedScriptForKey(const QString &key, bool fromPath);
    void cacheScript(const KesScriptEngine::ScriptPtr &script, const QString &key, bool fromPath);
    KesScriptEngine::RunResult callHandler(KesScriptEngine::Script &script, const QString &handlerName,
                                           const QList<KesAppleEventDescriptor> &parameters);
    void log(const QString &line) const;

    QHash<QString, KesScriptRunnerCacheEntry> m_scriptCache;
    quint64 m_cacheClock = 0;
    KesScriptEnginePtr m_engine;
    MainQueue m_mainQueue;
    LogSink m_debugLog;
    LogSink m_errorLog;
};
