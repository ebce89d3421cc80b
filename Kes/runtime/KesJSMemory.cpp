#include "Kes/runtime/KesJSMemory.h"

#include "Kes/runtime/KesJSContexts.h"
#include "Kes/runtime/KesJSModuleLoader.h"
#include "Kes/runtime/KesJSQueues.h"
#include "XVKit/XVProgramCode.h"

#include <malloc.h>

const QString &KesJSMemory::compilerModuleName()
{
    static const QString name = QStringLiteral("typescript");
    return name;
}

void KesJSMemory::releaseIdleMemory(std::function<void()> done)
{
    // Internal queue first: it never waits for the runtime queue, so the hop to the runtime queue is safe.
    KesJSQueues::internalQueue()->async([done = std::move(done)]() mutable {
        // The program's own modules ask the loader for the compiler at each use and never keep it, so
        // the cache entry is its last holder.
        KesJSModuleLoader::forgetBuiltInModule(KesJSContexts::contextForHost(nullptr), compilerModuleName());
        KesJSContexts::internalVirtualMachine()->collectGarbage();
        KesJSQueues::jsQueue()->async([done = std::move(done)]() mutable {
            KesJSContexts::runtimeVirtualMachine()->collectGarbage();
            // The collections freed what they could; the allocator keeps freed pages in its arenas (and
            // the heap top) until told otherwise.
            malloc_trim(0);
            // Start-up ran code from nearly every part of the program; little of it runs again.
            XVProgramCode::release();
            if (done)
                platform::DispatchQueue::main()->async(std::move(done));
        });
    });
}
