/*
 * Implements the engine interface without an engine behind it: both loaders return the same result
 * from one helper, both run methods return the same message, and no method reads its arguments or
 * keeps state.
 */
#include "ScriptRunner/KesLinuxScriptEngine.h"

#include "ScriptRunner/protocol/KesScriptRunnerResponse.h"

namespace {

KesScriptEngine::LoadResult unavailable()
{
    KesScriptEngine::LoadResult result;
    // LoadResult starts out as Failed, which callers report as a script that did not load, so the
    // status must be set here.
    result.status = KesScriptEngine::LoadStatus::Unavailable;
    result.error.message = QString::fromLatin1(kKesScriptEngineUnavailableMessage);
    return result;
}

} // namespace

KesScriptEngine::LoadResult KesLinuxScriptEngine::loadCompiledScript(const QString &)
{
    return unavailable();
}

KesScriptEngine::LoadResult KesLinuxScriptEngine::createScript(const QString &)
{
    return unavailable();
}

// Never reached: no script is ever loaded.
KesScriptEngine::RunResult KesLinuxScriptEngine::run(Script &)
{
    return {std::nullopt, {std::nullopt, QString::fromLatin1(kKesScriptEngineUnavailableMessage)}};
}

KesScriptEngine::RunResult KesLinuxScriptEngine::executeEvent(Script &, const KesAppleEvent &)
{
    return {std::nullopt, {std::nullopt, QString::fromLatin1(kKesScriptEngineUnavailableMessage)}};
}

// Each call makes a new engine.
std::shared_ptr<KesScriptEngine> KesScriptEngine::platformEngine()
{
    return std::make_shared<KesLinuxScriptEngine>();
}
