// An action function that calls `kestrix.copyText`, from the press to the result, in one process: the
// frame and invocation, the call on the runtime queue with its log line and guard, the copy on the main
// thread through the clipboard helper and its queue, the promise settled on the runtime queue and the
// result on the main queue. The clipboard is the in-memory one, so no display is needed and the figure is
// the program's own path.

#include "Kes/capture/KesEvent.h"
#include "Kes/capture/KesPasteboardHelper.h"
#include "Kes/runtime/KesHarnessRuntimeHost.h"
#include "Kes/runtime/KesJSContexts.h"
#include "Kes/runtime/KesJSCore.h"
#include "Kes/runtime/KesJSFunctionExecutor.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/runtime/api/KesEventScriptObjects.h"
#include "Kes/runtime/api/KesExtensionPasteboard.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/dispatch/MainThreadExecutor.h"
#include "Platform/dispatch/linux/QtMainThreadExecutor.h"
#include "Platform/pasteboard/fake/FakePasteboard.h"
#include "XVKit/XVDefaults.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Loaded {
    std::unique_ptr<QTemporaryDir> folder;
    KesRuntimeHostPtr host;
    std::shared_ptr<KesJSRef> exports;
};

const Loaded &loaded()
{
    static const Loaded *module = [] {
        auto *result = new Loaded;
        result->folder = std::make_unique<QTemporaryDir>();
        QFile file(result->folder->filePath(QStringLiteral("bench.js")));
        file.open(QIODevice::WriteOnly);
        file.write("exports.copy = () => kestrix.copyText('copied by the benchmark', {notify: false});\n");
        file.close();
        KesJSRuntime::sharedInstance();
        KesEventScriptObjects::install();
        auto pasteboard = std::make_shared<platform::FakePasteboard>();
        KesPasteboardHelperPtr helper = KesPasteboardHelper::create(pasteboard);
        helper->setArchivePolicy([](const QString &, bool) { return false; });
        KesExtensionPasteboard::setHelper(helper);
        result->host = std::make_shared<KesHarnessRuntimeHost>(QUrl::fromLocalFile(result->folder->path()));
        result->exports = KesJSQueues::runSyncOnJSQueue([&] {
            KesErrorPtr error;
            return KesJSRef::refWithValue(
                KesJSCore::require(QStringLiteral("bench.js"), QString(), result->host, &error));
        });
        return result;
    }();
    return *module;
}

void BM_ActionCallingCopyText(benchmark::State &state)
{
    const Loaded &module = loaded();
    for (auto _ : state) {
        QEventLoop loop;
        KesJSFunctionExecutor::Call call;
        call.functionName = QStringLiteral("copy");
        call.container = module.exports;
        call.event = KesEvent::mockEvent();
        call.phase = KesRuntimePhase::Action;
        call.debugName = call.functionName;
        call.host = module.host;
        bool succeeded = false;
        call.completion = [&](const KesExecutionResultPtr &result) {
            succeeded = result->status() == KesExecutionStatusSuccess;
            loop.quit();
        };
        KesJSFunctionExecutor::execute(std::move(call));
        loop.exec();
        if (!succeeded) {
            state.SkipWithError("the action did not succeed");
            return;
        }
    }
}
BENCHMARK(BM_ActionCallingCopyText)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    platform::setMainThreadExecutor(std::make_shared<platform::QtMainThreadExecutor>());
    XVDefaults::setDefaultsForTesting(
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
