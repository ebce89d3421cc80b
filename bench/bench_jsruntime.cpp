// Making a context in the runtime virtual machine as the runtime does for every unsigned extension's load:
// the engine context with the program's global class, the inspection setting and the script globals
// (util, pasteboard, the timers, the shim script, $, XMLHttpRequest, RichString), then its first
// evaluation.

#include "Kes/runtime/KesJSContexts.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesRuntimeHost.h"
#include "Kes/runtime/api/KesEventScriptObjects.h"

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

// An unsigned extension's host: its own context on every load.
class UnsignedHost : public KesRuntimeHost {
public:
    QString identifier() const override { return QStringLiteral("com.example.unsigned"); }
    QString localizedName() const override { return QStringLiteral("Unsigned"); }
    qint64 requiredSoftwareVersion() const override { return 0; }
    bool trustedForSharedJSContext() const override { return false; }
    bool hasNetworkEntitlement() const override { return false; }
    bool hasScriptEntitlement() const override { return false; }
    KesPackageReadingPtr packageReader() const override { return nullptr; }
    QList<KesRuntimeOptionPtr> runtimeOptions() const override { return {}; }
    QVariant currentValueForOption(const KesRuntimeOptionPtr &) const override { return {}; }
    void printMessage(const QString &) const override {}
    void logMessage(const QString &) const override {}
    void logMessageFormat(const QString &, const QVariantList &) const override {}
};

// Warm: the shim script has been read (once per process) and the engine has seen it before the timing.
void BM_NewUnsignedExtensionContextWithAllGlobals(benchmark::State &state)
{
    useMemoryDefaults();
    KesEventScriptObjects::install();
    const auto host = std::make_shared<UnsignedHost>();
    KesJSQueues::runSyncOnJSQueue([&state, &host] {
        const QString probe = QStringLiteral("typeof URL + typeof pasteboard + typeof $ + typeof RichString");
        const QString expected = QStringLiteral("functionobjectfunctionfunction");
        if (KesJSContexts::contextForHost(host)->evaluateScript(probe).toString() != expected) {
            state.SkipWithError("the context lacks a global (is the shim resource built?)");
            return;
        }
        // URL and its kin are set up on first use (see js/src/_shims): a load that never touches them
        // does not pay for them.
        for (auto _ : state) {
            platform::JSContextPtr context = KesJSContexts::contextForHost(host);
            benchmark::DoNotOptimize(context->evaluateScript(QStringLiteral("typeof RichString")).isString());
        }
    });
}
BENCHMARK(BM_NewUnsignedExtensionContextWithAllGlobals)->Unit(benchmark::kMillisecond);

// The same context whose script then uses URL once: the lazily evaluated part of the shims.
void BM_NewUnsignedExtensionContextUsingURL(benchmark::State &state)
{
    useMemoryDefaults();
    KesEventScriptObjects::install();
    const auto host = std::make_shared<UnsignedHost>();
    KesJSQueues::runSyncOnJSQueue([&state, &host] {
        const QString script = QStringLiteral("new URL('https://example.com/a?b=1').searchParams.get('b')");
        for (auto _ : state) {
            platform::JSContextPtr context = KesJSContexts::contextForHost(host);
            benchmark::DoNotOptimize(context->evaluateScript(script).isString());
        }
    });
}
BENCHMARK(BM_NewUnsignedExtensionContextUsingURL)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
