// A read of a registered key: the path every setting lookup of the program takes.

#include "Platform/defaults/UserDefaults.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"

#include <benchmark/benchmark.h>

namespace {

void BM_DefaultsReadRegisteredKey(benchmark::State &state)
{
    platform::UserDefaults defaults(std::make_shared<platform::MemoryDefaultsPersistence>());
    QVariantMap registered;
    // A hundred entries make the read search a filled set; the key read below, Setting57, was
    // registered with 57.
    for (int i = 0; i < 100; ++i)
        registered.insert(QStringLiteral("Setting%1").arg(i), i);
    defaults.registerDefaults(registered);
    // Built before the loop, so that making the string is not timed.
    const QString key = QStringLiteral("Setting57");
    for (auto _ : state)
        benchmark::DoNotOptimize(defaults.integerForKey(key));
}
BENCHMARK(BM_DefaultsReadRegisteredKey);

void BM_DefaultsReadPersistentKey(benchmark::State &state)
{
    platform::UserDefaults defaults(std::make_shared<platform::MemoryDefaultsPersistence>());
    // Set rather than registered: nothing is registered here, so the read has to find the value
    // written on this line.
    defaults.setBool(true, QStringLiteral("Enabled"));
    const QString key = QStringLiteral("Enabled");
    for (auto _ : state)
        benchmark::DoNotOptimize(defaults.boolForKey(key));
}
BENCHMARK(BM_DefaultsReadPersistentKey);

} // namespace

BENCHMARK_MAIN();
