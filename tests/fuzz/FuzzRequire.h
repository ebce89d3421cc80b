#pragma once

// A fuzz target's own checks: a broken rule aborts so the fuzzer keeps the input, and names the line so
// the input's fault can be found without a debugger.

#include <cstdio>
#include <cstdlib>

inline void kesFuzzRequire(bool condition, const char *file, int line, const char *text)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n", file, line, text);
    std::abort();
}

#define require(condition) kesFuzzRequire(bool(condition), __FILE__, __LINE__, #condition)
