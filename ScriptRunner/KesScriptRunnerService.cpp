#include "ScriptRunner/KesScriptRunnerService.h"

#include "ScriptRunner/protocol/KesRedactedUrlDescription.h"

#include <QFileInfo>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <unistd.h>

namespace {

std::atomic<quint64> g_requestCounter{0};

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

KesScriptRunnerService::KesScriptRunnerService(KesScriptEnginePtr engine, MainQueue mainQueue,
                                               LogSink debugLog, LogSink errorLog)
    : m_engine(std::move(engine)), m_mainQueue(std::move(mainQueue)), m_debugLog(std::move(debugLog)),
      m_errorLog(std::move(errorLog))
{
    log(QStringLiteral("Runner service ready"));
}

void KesScriptRunnerService::resetRequestCounterForTesting()
{
    g_requestCounter = 0;
}

void KesScriptRunnerService::log(const QString &line) const
{
    if (m_debugLog)
        m_debugLog(line);
}

void KesScriptRunnerService::pingWithReply(std::function<void(qint32)> reply)
{
    reply(qint32(::getpid()));
}

void KesScriptRunnerService::crashPlease()
{
    log(QStringLiteral("crash test requested \u2014 aborting"));
    std::abort();
}

QString KesScriptRunnerService::describeRequest(const KesScriptRunnerRequest &request)
{
    const QString path = request.compiledScriptPath();
    QString description = !path.isNull() ? QStringLiteral("scpt '%1'").arg(QFileInfo(path).fileName())
                                         : QStringLiteral("source <%1 chars>").arg(request.source().size());
    const QString handler = request.handlerName();
    if (!handler.isNull()) {
        const auto parameters = request.parameters();
        description = QStringLiteral("%1, handler '%2' (%3 params)")
                          .arg(description, handler, QString::number(parameters ? parameters->size() : 0));
    }
    return description;
}

void KesScriptRunnerService::executeRequest(const KesScriptRunnerRequestPtr &request,
                                            std::function<void(KesScriptRunnerResponsePtr)> reply)
{
    const quint64 n = ++g_requestCounter;
    const auto received = Clock::now();
    log(QStringLiteral("#%1 (app req %2) received: %3")
            .arg(n)
            .arg(request->requestId())
            .arg(describeRequest(*request)));
    m_mainQueue([this, n, received, request, reply = std::move(reply)] {
        log(QStringLiteral("#%1 executing after %2s queued").arg(n).arg(secondsSince(received), 0, 'f', 2));
        const auto started = Clock::now();
        const auto response = executeNow(*request);
        log(QStringLiteral("#%1 finished in %2s: %3")
                .arg(n)
                .arg(secondsSince(started), 0, 'f', 2)
                .arg(renderResponse(*response)));
        reply(response);
    });
}

KesScriptRunnerResponsePtr KesScriptRunnerService::executeNow(const KesScriptRunnerRequest &request)
{
    try {
        KesScriptRunnerResponsePtr failure;
        const auto script = scriptForRequest(request, &failure);
        if (!script)
            return failure;
        const QString handler = request.handlerName();
        const auto outcome =
            handler.isNull() ? m_engine->run(*script)
                             : callHandler(*script, handler,
                                           request.parameters().value_or(QList<KesAppleEventDescriptor>()));
        if (outcome.result)
            return KesScriptRunnerResponse::responseWithResultDescriptor(outcome.result);
        const QString message =
            outcome.error.message.isEmpty()
                ? QStringLiteral("AppleScript execution failed without reporting a reason")
                : outcome.error.message;
        return KesScriptRunnerResponse::responseWithErrorNumber(outcome.error.number, message);
    } catch (const std::exception &exception) {
        const QString reason = QString::fromUtf8(exception.what());
        if (m_errorLog)
            m_errorLog(QStringLiteral("Exception executing script: %1").arg(reason));
        return KesScriptRunnerResponse::responseWithErrorNumber(
            std::nullopt, QStringLiteral("Exception executing AppleScript: %1")
                              .arg(reason.isEmpty() ? QStringLiteral("std::exception") : reason));
    } catch (...) {
        if (m_errorLog)
            m_errorLog(QStringLiteral("Exception executing script: unknown exception"));
        return KesScriptRunnerResponse::responseWithErrorNumber(
            std::nullopt, QStringLiteral("Exception executing AppleScript: unknown exception"));
    }
}

KesScriptEngine::RunResult
KesScriptRunnerService::callHandler(KesScriptEngine::Script &script, const QString &handlerName,
                                    const QList<KesAppleEventDescriptor> &parameters)
{
    const auto event = KesAppleEvent::subroutineCall(handlerName, parameters, qint32(::getpid()));
    return m_engine->executeEvent(script, event);
}

KesScriptEngine::ScriptPtr KesScriptRunnerService::scriptForRequest(const KesScriptRunnerRequest &request,
                                                                    KesScriptRunnerResponsePtr *failure)
{
    const QString path = request.compiledScriptPath();
    const QString source = request.source();
    if (path.isNull() && source.isNull()) {
        *failure = KesScriptRunnerResponse::responseWithErrorNumber(
            std::nullopt, QStringLiteral("Request carried neither source nor a script path"));
        return nullptr;
    }
    const bool fromPath = !path.isNull();
    const QString key = fromPath ? path : source;
    if (auto cached = cachedScriptForKey(key, fromPath))
        return cached;

    const auto loaded = fromPath ? m_engine->loadCompiledScript(path) : m_engine->createScript(source);
    if (loaded.status == KesScriptEngine::LoadStatus::Loaded && loaded.script) {
        cacheScript(loaded.script, key, fromPath);
        return loaded.script;
    }
    if (loaded.status == KesScriptEngine::LoadStatus::Unavailable)
        *failure = KesScriptRunnerResponse::responseWithErrorNumber(
            std::nullopt, QString::fromLatin1(kKesScriptEngineUnavailableMessage));
    else if (fromPath)
        *failure = KesScriptRunnerResponse::responseWithErrorNumber(
            loaded.error.number, loaded.error.message.isEmpty()
                                     ? QStringLiteral("Could not load compiled script")
                                     : loaded.error.message);
    else
        *failure = KesScriptRunnerResponse::responseWithErrorNumber(
            std::nullopt, QStringLiteral("Could not create script from source"));
    return nullptr;
}

KesScriptEngine::ScriptPtr KesScriptRunnerService::cachedScriptForKey(const QString &key, bool fromPath)
{
    const auto it = m_scriptCache.find(key);
    if (it == m_scriptCache.end() || it->fromPath != fromPath)
        return nullptr;
    it->lastUsed = ++m_cacheClock;
    return it->script;
}

void KesScriptRunnerService::cacheScript(const KesScriptEngine::ScriptPtr &script, const QString &key,
                                         bool fromPath)
{
    if (m_scriptCache.size() >= kMaxCachedScripts) {
        auto oldest = m_scriptCache.begin();
        for (auto it = m_scriptCache.begin(); it != m_scriptCache.end(); ++it)
            if (it->lastUsed < oldest->lastUsed)
                oldest = it;
        m_scriptCache.erase(oldest);
    }
    m_scriptCache.insert(key, KesScriptRunnerCacheEntry{fromPath, script, ++m_cacheClock});
}

bool KesScriptRunnerService::hasCachedScript(const QString &key, bool fromPath) const
{
    const auto it = m_scriptCache.constFind(key);
    return it != m_scriptCache.cend() && it->fromPath == fromPath;
}

QString KesScriptRunnerService::renderDescriptor(const KesAppleEventDescriptor &descriptor)
{
    const auto text = descriptor.stringValue();
    if (!text)
        return QStringLiteral("<%1>").arg(descriptor.typeCodeString());
    if (text->startsWith(QLatin1String("http")))
        return KesRedactedUrlDescription(*text);
    return QStringLiteral("<%1 chars>").arg(text->size());
}

QString KesScriptRunnerService::renderResponse(const KesScriptRunnerResponse &response)
{
    if (!response.isSuccess())
        return QStringLiteral("error %1: %2")
            .arg(response.errorNumber() ? QString::number(*response.errorNumber()) : QStringLiteral("(none)"),
                 response.errorMessage());
    const auto &result = response.resultDescriptor();
    if (!result)
        return QStringLiteral("success, no result");
    if (result->typeCode() == KesAppleEventDescriptor::kTypeList) {
        QStringList items;
        for (int i = 1; i <= result->numberOfItems(); ++i)
            items << renderDescriptor(result->itemAtIndex(i));
        return QStringLiteral("success, list of %1: [%2]")
            .arg(result->numberOfItems())
            .arg(items.join(QStringLiteral(", ")));
    }
    return QStringLiteral("success, result %1").arg(renderDescriptor(*result));
}
