#pragma once

// The runner process's side of its one connection: reads the frames of the inherited socket on a
// reader thread, answers pings there, hands requests to the service, whose work runs on the process's
// main queue (the thread that called run()), and writes each answer back. A protocol violation or the
// application's end of the socket closing ends the process.

#include "ScriptRunner/KesScriptEngine.h"

#include <QString>

#include <functional>

class KesScriptRunnerListener {
public:
    using LogSink = std::function<void(const QString &line)>;

    /// The process entry: runs until the connection ends; answers the process's exit status.
    static int run(int socketFd, KesScriptEnginePtr engine, LogSink debugLog, LogSink errorLog);
};

/// The runner executable's main: checks how it was started (the socket, the parent), sets up the log and
/// serves the connection with the engine.
int KesScriptRunnerMain(int argc, char **argv, KesScriptEnginePtr engine);
