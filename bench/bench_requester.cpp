// One loopback GET of a small JSON answer, through the shared requester (network thread, response
// handling and content-type parsing on the requester's queue) and through a script's XMLHttpRequest in a
// harness run (frame, invocation, network thread, completion processing and handlers on the runtime
// queue, run completion on the main queue).

#include "Kes/runtime/KesEvent.h"
#include "Kes/runtime/KesDebugOutputLogger.h"
#include "Kes/runtime/KesRuntimeHost.h"
#include "Kes/runtime/KesJSContexts.h"
#include "Kes/runtime/KesJSFunctionExecutor.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/runtime/KesRequester.h"
#include "Kes/runtime/KesXHR.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/dispatch/MainThreadExecutor.h"
#include "Platform/dispatch/linux/QtMainThreadExecutor.h"
#include "XVKit/XVDefaults.h"
#include "tests/Kes/runtime/LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <future>

namespace {

// A host whose debug output is off, so the measured path formats no log lines.
class QuietHost : public KesDebugOutputLogger, public KesRuntimeHost {
public:
    QString identifier() const override { return QStringLiteral("bench"); }
    QString localizedName() const override { return QStringLiteral("bench"); }
    qint64 requiredSoftwareVersion() const override { return 0; }
    bool trustedForSharedJSContext() const override { return false; }
    bool hasNetworkEntitlement() const override { return true; }
    bool hasScriptEntitlement() const override { return false; }
    KesPackageReadingPtr packageReader() const override { return nullptr; }
    QList<KesRuntimeOptionPtr> runtimeOptions() const override { return {}; }
    QVariant currentValueForOption(const KesRuntimeOptionPtr &) const override { return {}; }
    bool debugOutputEnabled() const override { return false; }
    // The qualified name sends the message to the logger base's own version. An unqualified call
    // here would resolve to this override and recurse without end.
    void printMessage(const QString &message) const override { KesDebugOutputLogger::printMessage(message); }
};

// The server is built on the first call, and both benchmarks then share it, so they fetch the same
// body from the same route. It is deliberately left undeleted: a static object would be destroyed
// after main returns, when the QCoreApplication is already gone.
runtimetest::LoopbackHttpServer &server()
{
    static auto *instance = [] {
        auto *created = new runtimetest::LoopbackHttpServer;
        created->route("/item",
                       runtimetest::LoopbackResponse{200,
                                                     "OK",
                                                     {{"Content-Type", "application/json; charset=utf-8"}},
                                                     R"({"name":"item","tags":["a","b"],"size":42})"});
        return created;
    }();
    return *instance;
}

// The calling thread starts a request and blocks on a future until the handler delivers the
// status, so one iteration is one whole round trip with no overlap between requests.
void BM_RequesterLoopbackGet(benchmark::State &state)
{
    // Taking the address before the loop also creates the server if need be, which keeps its
    // start-up out of the timing.
    const QUrl url = server().url(QStringLiteral("/item"));
    for (auto _ : state) {
        // A promise can be fulfilled only once, so each pass needs a new one.
        std::promise<int> done;
        KesRequester::sharedInstance().get(
            url, [&done](const auto &, const QVariant &body, const auto &, int status, const auto &) {
                benchmark::DoNotOptimize(body);
                done.set_value(status);
            });
        if (done.get_future().get() != 200)
            state.SkipWithError("request failed");
    }
}
// The thread mostly sleeps while other threads work, so its CPU time would miss most of the cost;
// wall time counts it.
BENCHMARK(BM_RequesterLoopbackGet)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ScriptXHRLoopbackGet(benchmark::State &state)
{
    KesJSRuntime::sharedInstance();
    const KesRuntimeHostPtr host = std::make_shared<QuietHost>();
    // Evaluating this yields a function without calling it. For the served body, each call's
    // promise resolves to 42, the parsed "size"; a failed request rejects it.
    const QString source =
        QStringLiteral("(url) => new Promise((resolve, reject) => { const x = new XMLHttpRequest();"
                       "x.open('GET', url); x.onload = () => resolve(JSON.parse(x.responseText).size);"
                       "x.onerror = () => reject(new Error('failed')); x.send(); })");
    const std::shared_ptr<KesJSRef> function = KesJSQueues::runSyncOnJSQueue([&] {
        platform::JSContextPtr context = KesJSContexts::contextForHost(host);
        KesXHR::extend(context);
        return KesJSRef::refWithValue(context->evaluateScript(source));
    });
    // The array is made in the function's own context and holds one element, the address, for the
    // single `url` parameter.
    const std::shared_ptr<KesJSRef> arguments = KesJSQueues::runSyncOnJSQueue([&] {
        platform::JSContextPtr context = function->value().context();
        return KesJSRef::refWithValue(
            context->makeArray({context->makeString(server().url(QStringLiteral("/item")).toString())}));
    });
    for (auto _ : state) {
        QEventLoop loop;
        bool ok = false;
        KesJSFunctionExecutor::Call call;
        call.container = function;
        call.arguments = arguments;
        call.event = KesEvent::mockEvent();
        call.phase = KesRuntimePhase::Harness;
        call.debugName = QStringLiteral("xhr bench");
        call.host = host;
        // The locals are captured by reference and outlive the callback because exec() below holds
        // this pass until quit(). The result is stored before quitting, since it is read as soon
        // as the loop returns.
        call.completion = [&loop, &ok](const KesExecutionResultPtr &result) {
            ok = result->status() == KesExecutionStatusSuccess;
            loop.quit();
        };
        KesJSFunctionExecutor::execute(std::move(call));
        // The completion must be delivered from this loop: a quit() issued before exec() starts
        // has no effect, and the wait would not end.
        loop.exec();
        if (!ok)
            state.SkipWithError("request failed");
    }
}
BENCHMARK(BM_ScriptXHRLoopbackGet)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The application object comes first because event loops depend on it. The executor and the
    // in-memory defaults are in place before any benchmark runs.
    platform::setMainThreadExecutor(std::make_shared<platform::QtMainThreadExecutor>());
    XVDefaults::setDefaultsForTesting(
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
