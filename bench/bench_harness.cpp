// One call of a harness function inside one process, as the command-line harness makes it (frame,
// invocation, runtime queue, completion on the main queue), without process start and module load: a
// trivial synchronous function, and one that awaits a 0 ms timeout.

#include "Kes/capture/KesEvent.h"
#include "Kes/runtime/KesHarnessRuntimeHost.h"
#include "Kes/runtime/KesJSContexts.h"
#include "Kes/runtime/KesJSCore.h"
#include "Kes/runtime/KesJSFunctionExecutor.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/dispatch/MainThreadExecutor.h"
#include "Platform/dispatch/linux/QtMainThreadExecutor.h"
#include "XVKit/XVDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

namespace {

// What the calls share: the host that the module was loaded with, and the module's exports, in
// which each call names its function.
struct Loaded {
    KesRuntimeHostPtr host;
    std::shared_ptr<KesJSRef> exports;
};

// Built by the first call and then reused, so later calls time no file writing or module load. The
// object and its temporary folder are never deleted: the folder would be removed with its
// QTemporaryDir, and the host keeps pointing at its path.
const Loaded &loaded()
{
    static const Loaded *module = [] {
        auto *folder = new QTemporaryDir;
        QFile file(folder->filePath(QStringLiteral("bench.js")));
        file.open(QIODevice::WriteOnly);
        file.write(
            "exports.trivial = () => 1;\n"
            "exports.awaitsTimer = async () => { await new Promise(r => setTimeout(r, 0)); return 2; };\n");
        file.close();
        KesJSRuntime::sharedInstance();
        // Installed before the module is required, so that the context extender is already in
        // place when the load needs a context; awaitsTimer depends on setTimeout being there.
        KesJSContexts::setContextExtender(
            [](const platform::JSContextPtr &context) { KesJSRuntime::installTimerGlobals(context); });
        auto *result = new Loaded;
        result->host = std::make_shared<KesHarnessRuntimeHost>(QUrl::fromLocalFile(folder->path()));
        // The load runs on the JS queue, and the call waits for it, so exports is set before the
        // pointer is published.
        result->exports = KesJSQueues::runSyncOnJSQueue([&] {
            KesErrorPtr error;
            return KesJSRef::refWithValue(
                KesJSCore::require(QStringLiteral("bench.js"), QString(), result->host, &error));
        });
        return result;
    }();
    return *module;
}

void callOnce(const QString &name)
{
    // The loop turns the asynchronous call into a blocking one. The completion may capture it by
    // reference because this function returns only after quit(). The completion has to arrive
    // while exec() runs: a quit() made earlier would be lost, and exec() would then wait forever.
    QEventLoop loop;
    KesJSFunctionExecutor::Call call;
    call.functionName = name;
    call.container = loaded().exports;
    call.event = KesEvent::mockEvent();
    call.phase = KesRuntimePhase::Harness;
    call.debugName = name;
    call.host = loaded().host;
    call.completion = [&loop](const KesExecutionResultPtr &result) {
        benchmark::DoNotOptimize(result->status());
        loop.quit();
    };
    KesJSFunctionExecutor::execute(std::move(call));
    loop.exec();
}

void BM_HarnessCallTrivial(benchmark::State &state)
{
    for (auto _ : state)
        callOnce(QStringLiteral("trivial"));
}
BENCHMARK(BM_HarnessCallTrivial);

// The completion comes only after the promise settles, so this row adds a timer turn and the
// resumption of the async function to the cost of the trivial one.
void BM_HarnessCallAwaitingZeroTimeout(benchmark::State &state)
{
    for (auto _ : state)
        callOnce(QStringLiteral("awaitsTimer"));
}
BENCHMARK(BM_HarnessCallAwaitingZeroTimeout);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The executor and the in-memory defaults are put in place before any benchmark runs: the
    // completion that ends callOnce's loop comes through the main queue, and the user's stored
    // settings stay out of the run.
    platform::setMainThreadExecutor(std::make_shared<platform::QtMainThreadExecutor>());
    XVDefaults::setDefaultsForTesting(
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
