#pragma once

#include "ScriptRunner/KesScriptEngine.h"

/// One loaded script in a connection's cache.
struct KesScriptRunnerCacheEntry {
    /// The key is a compiled script's path (true) or source text (false).
    bool fromPath = false;
    KesScriptEngine::ScriptPtr script;
    /// The cache clock at the entry's last use.
    quint64 lastUsed = 0;
};
