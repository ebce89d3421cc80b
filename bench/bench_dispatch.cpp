// Latency of the dispatch primitives the UI leans on: a round trip from the main thread through a
// serial queue and back, and sync() onto an idle serial queue (its fast path).

#include "Platform/dispatch/DispatchQueue.h"
#include "Platform/dispatch/MainThreadExecutor.h"
#include "Platform/dispatch/fake/ManualMainThreadExecutor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using platform::DispatchQueue;

constexpr std::chrono::milliseconds kRoundTripGuardMs{10000};

// The benchmark thread plays the main thread: it pumps the fake executor until the hop is back.
void BM_AsyncHopToSerialQueueAndBackToMain(benchmark::State &state)
{
    auto executor = std::make_shared<platform::ManualMainThreadExecutor>();
    platform::setMainThreadExecutor(executor);
    const auto queue = DispatchQueue::create("bench.hop");
    const auto main = DispatchQueue::main();
    for (auto _ : state) {
        bool back = false; // only touched on the main thread
        queue->async([&] { main->async([&] { back = true; }); });
        if (!executor->runUntil([&] { return back; }, kRoundTripGuardMs)) {
            state.SkipWithError("round trip did not come back");
            break;
        }
    }
    platform::setMainThreadExecutor(nullptr);
}
BENCHMARK(BM_AsyncHopToSerialQueueAndBackToMain)->UseRealTime();

void BM_SyncOntoIdleSerialQueue(benchmark::State &state)
{
    const auto queue = DispatchQueue::create("bench.sync");
    int counter = 0;
    for (auto _ : state) {
        queue->sync([&] { ++counter; });
        benchmark::DoNotOptimize(counter);
    }
}
BENCHMARK(BM_SyncOntoIdleSerialQueue);

} // namespace

BENCHMARK_MAIN();
