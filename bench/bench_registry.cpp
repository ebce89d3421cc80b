// Start-up to a ready built-in registry: the eight built-in actions loaded from their TypeScript
// resources into extension objects, as the program does at its "builtinsRegistry" step (on the main
// thread, which waits for the runtime queue). "Cold" is the first start on a machine: no transpiled text
// on disk, so each resource goes through the compiler; "cached" is every later start, answered from the
// disk cache. The compiler's own load (once per process) is kept out of both.

#include "Kes/extensions/KesBuiltinsRegistry.h"
#include "Kes/extensions/KesExtensionStaticConfigLoader.h"
#include "Kes/extensions/KesTamberStaticConfigLoader.h"
#include "Kes/runtime/KesJSHelper.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesJSTranspiler.h"
#include "Kes/shell/KesProgramExtensionServices.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "XVKit/XVDefaults.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

void setUpOnce()
{
    static const bool ready = [] {
        XVDefaults::setDefaultsForTesting(std::make_shared<platform::UserDefaults>(
            std::make_shared<platform::MemoryDefaultsPersistence>()));
        KesExtensionStaticConfigLoader::setShared(std::make_shared<KesTamberStaticConfigLoader>());
        auto services = std::make_shared<KesProgramExtensionServices>();
        services->useMenuModel();
        KesExtensionServices::setShared(services);
        const bool compiler =
            !KesJSHelper::callStringFunction(QStringLiteral("transpile"), {QStringLiteral("let a = 1;")})
                 .isNull();
        if (!compiler)
            std::fprintf(stderr, "bench_registry: the compiler did not load: %s\n",
                         qPrintable(KesJSHelper::lastError()));
        return compiler;
    }();
    benchmark::DoNotOptimize(ready);
}

bool loadRegistry(benchmark::State &state)
{
    const auto registry = std::make_shared<KesBuiltinsRegistry>();
    const qsizetype count = registry->allProviders().size();
    // Releases the registry's modules on the runtime queue before the next start.
    KesJSQueues::runSyncOnJSQueue([] {});
    if (count != 8) {
        state.SkipWithError("the registry did not load the eight built-ins");
        return false;
    }
    return true;
}

void BM_BuiltinsRegistryCold(benchmark::State &state)
{
    setUpOnce();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir empty;
        KesJSTranspiler::shared().setCacheFolder(empty.path());
        KesJSTranspiler::shared().forgetMemoryCache();
        state.ResumeTiming();
        if (!loadRegistry(state))
            break;
    }
    KesJSTranspiler::shared().setCacheFolder(QString());
}
BENCHMARK(BM_BuiltinsRegistryCold)->Unit(benchmark::kMillisecond);

void BM_BuiltinsRegistryCached(benchmark::State &state)
{
    setUpOnce();
    QTemporaryDir folder;
    KesJSTranspiler::shared().setCacheFolder(folder.path());
    KesJSTranspiler::shared().forgetMemoryCache();
    loadRegistry(state); // fills the disk cache
    for (auto _ : state) {
        state.PauseTiming();
        KesJSTranspiler::shared().forgetMemoryCache();
        state.ResumeTiming();
        if (!loadRegistry(state))
            break;
    }
    KesJSTranspiler::shared().setCacheFolder(QString());
}
BENCHMARK(BM_BuiltinsRegistryCached)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
