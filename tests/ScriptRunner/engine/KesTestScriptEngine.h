#pragma once

// A small deterministic script engine for the tests, built only into them. A script is lines of
//   sleep MS                 wait (a long script to stop)
//   return text WORDS        a text result        return list A|B|C   a list of texts
//   return int N             an integer           return params       the handler's parameters as a list
//   return empty             the empty value
//   error N MESSAGE          fail with number N   error none MESSAGE  fail without number
//   error                    fail without number or message
//   throw REASON             throw an exception
//   on NAME ... end          a handler, run by a call of NAME
// The top level runs the lines outside handlers; running past the last line gives the empty value. A
// source starting with "!uncompilable" cannot be created; a compiled script file holds a source.

#include "ScriptRunner/KesScriptEngine.h"

#include <QStringList>

#include <atomic>

class KesTestScriptEngine final : public KesScriptEngine {
public:
    LoadResult loadCompiledScript(const QString &path) override;
    LoadResult createScript(const QString &source) override;
    RunResult run(Script &script) override;
    RunResult executeEvent(Script &script, const KesAppleEvent &event) override;

    /// Scripts created or loaded so far (cache hits create none).
    int loadCount() const { return m_loads.load(); }
    /// Events executed so far, and the last one.
    int eventCount() const { return m_events.load(); }
    KesAppleEvent lastEvent() const { return m_lastEvent; }

private:
    std::atomic<int> m_loads{0};
    std::atomic<int> m_events{0};
    KesAppleEvent m_lastEvent;
};
