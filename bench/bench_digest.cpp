// Digest throughput on the sizes package contents and blobs come in.

#include "XVKit/XVDigest.h"

#include <QByteArray>

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype kOneMiB = qsizetype(1) << 20;

void BM_SHA256_1MiB(benchmark::State &state)
{
    QByteArray data(kOneMiB, '\0');
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 31 + 7);
    for (auto _ : state)
        benchmark::DoNotOptimize(XVSHA256(data));
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_SHA256_1MiB);

} // namespace

BENCHMARK_MAIN();
