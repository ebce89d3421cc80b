#pragma once

// The engine that loads and runs scripts for the runner (and for the application's in-process path).
// Loading has three outcomes: a script, a failure with the engine's error information, or "this system
// has no engine" (unavailable), which callers report differently from a script that failed to load.

#include "ScriptRunner/KesAppleEvent.h"
#include "ScriptRunner/protocol/KesAppleEventDescriptor.h"

#include <QString>

#include <memory>
#include <optional>

class KesScriptEngine {
public:
    /// A loaded script; it keeps its compiled form after the first run.
    class Script {
    public:
        virtual ~Script() = default;
    };
    using ScriptPtr = std::shared_ptr<Script>;

    /// The engine's error information: its error number and message, either possibly missing.
    struct ErrorInfo {
        std::optional<qint64> number;
        QString message;
    };

    enum class LoadStatus { Loaded, Failed, Unavailable };
    struct LoadResult {
        LoadStatus status = LoadStatus::Failed;
        ScriptPtr script;
        ErrorInfo error;
    };

    /// A run's result descriptor, or none with the error information.
    struct RunResult {
        std::optional<KesAppleEventDescriptor> result;
        ErrorInfo error;
    };

    virtual ~KesScriptEngine() = default;

    virtual LoadResult loadCompiledScript(const QString &path) = 0;
    /// A script object for the source; it compiles when first run.
    virtual LoadResult createScript(const QString &source) = 0;
    /// Runs the script's top level. May throw: the runner answers with the exception's text.
    virtual RunResult run(Script &script) = 0;
    /// Executes an event (a handler call) in the script. May throw.
    virtual RunResult executeEvent(Script &script, const KesAppleEvent &event) = 0;

    /// The engine of this system (KesLinuxScriptEngine: none is available on Linux).
    static std::shared_ptr<KesScriptEngine> platformEngine();
};

using KesScriptEnginePtr = std::shared_ptr<KesScriptEngine>;
