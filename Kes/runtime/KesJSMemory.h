#pragma once

// Gives back to the system the memory that start-up work leaves behind once that work is done. The
// script compiler (the built-in module "typescript", a few MB of source and well over ten MB of heap once
// it has run) is needed only while extension sources are read or transpiled, which start-up does and
// little else; the engines collect only when allocation asks for it; and the C allocator keeps the pages
// of freed start-up buffers (file texts, module sources) unless told to return them.
//
// Usage guide
// -----------
//   KesJSMemory::releaseIdleMemory();                        // from any thread; returns at once
//   KesJSMemory::releaseIdleMemory([] { /* main queue */ }); // told when all of it is done
//
// The next use of the compiler loads it again (the transpiled-output caches make that rare). The work
// runs on the script queues in turn, so a script queued meanwhile waits for one collection at most.

#include <QString>

#include <functional>

class KesJSMemory {
public:
    KesJSMemory() = delete;

    /// The built-in module let go of: the script compiler.
    static const QString &compilerModuleName();

    /// Returns at once. On the internal queue the compiler is forgotten by the internal shared context
    /// and that machine is collected in full; then on the runtime queue the runtime machine is collected
    /// in full and the C allocator's free pages are returned (malloc_trim). done, if any, runs on the main
    /// queue afterwards.
    static void releaseIdleMemory(std::function<void()> done = nullptr);
};
