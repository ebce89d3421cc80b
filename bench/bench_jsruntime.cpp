// Making a context in the runtime virtual machine as the runtime does for every unsigned extension's load:
// the engine context with the program's global class, the inspection setting and whatever the installed
// context extender adds (the script globals, once they are installed), then its first evaluation.

#include "Kes/runtime/KesJSContexts.h"
#include "Kes/runtime/KesJSQueues.h"

#include "Platform/defaults/UserDefaults.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "XVKit/XVDefaults.h"

#include <benchmark/benchmark.h>

namespace {

void useMemoryDefaults()
{
    static const bool installed = [] {
        XVDefaults::setDefaultsForTesting(std::make_shared<platform::UserDefaults>(
            std::make_shared<platform::MemoryDefaultsPersistence>()));
        return true;
    }();
    benchmark::DoNotOptimize(installed);
}

void BM_CreateRuntimeContext(benchmark::State &state)
{
    useMemoryDefaults();
    KesJSQueues::runSyncOnJSQueue([&state] {
        const platform::JSVirtualMachinePtr &machine = KesJSContexts::runtimeVirtualMachine();
        for (auto _ : state) {
            platform::JSContextPtr context = KesJSContexts::createContextInVirtualMachine(machine);
            benchmark::DoNotOptimize(context.get());
        }
    });
}
BENCHMARK(BM_CreateRuntimeContext);

void BM_CreateRuntimeContextAndEvaluate(benchmark::State &state)
{
    useMemoryDefaults();
    KesJSQueues::runSyncOnJSQueue([&state] {
        const platform::JSVirtualMachinePtr &machine = KesJSContexts::runtimeVirtualMachine();
        const QString script = QStringLiteral("var answer = [1, 2, 3].map(x => x * 2).join(); answer");
        for (auto _ : state) {
            platform::JSContextPtr context = KesJSContexts::createContextInVirtualMachine(machine);
            context->setName(QStringLiteral("JS Host: bench"));
            benchmark::DoNotOptimize(context->evaluateScript(script).isString());
        }
    });
}
BENCHMARK(BM_CreateRuntimeContextAndEvaluate);

} // namespace

BENCHMARK_MAIN();
