#pragma once

// Linux has no engine for these scripts: every load and creation answers "unavailable", so every
// request ends with kKesScriptEngineUnavailableMessage.

#include "ScriptRunner/KesScriptEngine.h"

class KesLinuxScriptEngine final : public KesScriptEngine {
public:
    LoadResult loadCompiledScript(const QString &path) override;
    LoadResult createScript(const QString &source) override;
    RunResult run(Script &script) override;
    RunResult executeEvent(Script &script, const KesAppleEvent &event) override;
};
