// The module loader and the built-in modules: require of a small TypeScript module of a package, cold
// (its text never transpiled before) and warm (the transpiled text cached), and a trivial built-in module
// function called from native code through KesJSHelper (a synchronous hop to the internal queue).

#include "Kes/runtime/KesJSCore.h"
#include "Kes/runtime/KesJSHelper.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesRuntimeHost.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "XVKit/XVDefaults.h"

#include <QMap>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

class MemoryPackage : public KesPackageReading {
public:
    explicit MemoryPackage(QMap<QString, QByteArray> files) : m_files(std::move(files)) {}
    KesPackageFilePtr packageFileWithPath(const QString &path) const override
    {
        return m_files.contains(path) ? std::make_shared<KesPackageFile>(path, m_files.value(path), false)
                                      : nullptr;
    }
    bool containsFileWithPath(const QString &path) const override { return m_files.contains(path); }
    std::optional<QByteArray> contentsOfFileWithPath(const QString &path) const override
    {
        if (!m_files.contains(path))
            return std::nullopt;
        return m_files.value(path);
    }

private:
    QMap<QString, QByteArray> m_files;
};

// A trusted host: its loads share the extensions context, as built-in and signed extensions do.
class BenchHost : public KesRuntimeHost {
public:
    explicit BenchHost(QMap<QString, QByteArray> files)
        : m_package(std::make_shared<MemoryPackage>(std::move(files)))
    {}
    QString identifier() const override { return QStringLiteral("bench.host"); }
    QString localizedName() const override { return QStringLiteral("Bench"); }
    qint64 requiredSoftwareVersion() const override { return 3942; }
    bool trustedForSharedJSContext() const override { return true; }
    bool hasNetworkEntitlement() const override { return false; }
    bool hasScriptEntitlement() const override { return false; }
    KesPackageReadingPtr packageReader() const override { return m_package; }
    QList<KesRuntimeOptionPtr> runtimeOptions() const override { return {}; }
    QVariant currentValueForOption(const KesRuntimeOptionPtr &) const override { return {}; }
    void printMessage(const QString &) const override {}
    void logMessage(const QString &) const override {}
    void logMessageFormat(const QString &, const QVariantList &) const override {}

private:
    KesPackageReadingPtr m_package;
};

QByteArray smallModule(int variant)
{
    return QStringLiteral("interface Item { title: string; weight?: number }\n"
                          "const items: Item[] = [{ title: 'a' }, { title: 'b', weight: %1 }];\n"
                          "export function total(list: Item[] = items): number {\n"
                          "    return list.reduce((sum, item) => sum + (item.weight ?? 1), 0);\n"
                          "}\n"
                          "export default { items, total };\n")
        .arg(variant)
        .toUtf8();
}

/// One top-level load on the runtime queue; its cache entry is dropped again, as the runtime does when
/// the loaded extension object goes away, so the shared context does not grow over the run.
bool requireOnce(const KesRuntimeHostPtr &host)
{
    return KesJSQueues::runSyncOnJSQueue([&] {
        KesErrorPtr error;
        const platform::JSValue exports =
            KesJSCore::require(QStringLiteral("Item.ts"), QString(), host, &error);
        if (exports.isUndefined())
            return false;
        const QString key = exports.property(QStringLiteral("_moduleCacheKey")).toString();
        exports.context()->globalObject().property(QStringLiteral("_moduleCache")).deleteProperty(key);
        return true;
    });
}

void warmUp()
{
    // Settings in memory: the shared context reads the inspection setting when it is made.
    static const bool defaults = [] {
        XVDefaults::setDefaultsForTesting(std::make_shared<platform::UserDefaults>(
            std::make_shared<platform::MemoryDefaultsPersistence>()));
        return true;
    }();
    benchmark::DoNotOptimize(defaults);
    // Loading the compiler into the internal context happens once per process; keep it out of the numbers.
    static const bool ready =
        !KesJSHelper::callStringFunction(QStringLiteral("transpile"), {QStringLiteral("let a = 1;")})
             .isNull();
    if (!ready)
        std::fprintf(stderr, "bench_jsmodules: the transpiler did not load: %s\n",
                     qPrintable(KesJSHelper::lastError()));
}

void BM_RequireTypeScriptCold(benchmark::State &state)
{
    warmUp();
    int variant = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto host = std::make_shared<BenchHost>(
            QMap<QString, QByteArray>{{QStringLiteral("Item.ts"), smallModule(++variant)}});
        state.ResumeTiming();
        if (!requireOnce(host)) {
            state.SkipWithError("require failed");
            break;
        }
    }
}
BENCHMARK(BM_RequireTypeScriptCold)->Unit(benchmark::kMicrosecond);

void BM_RequireTypeScriptWarm(benchmark::State &state)
{
    warmUp();
    const auto host =
        std::make_shared<BenchHost>(QMap<QString, QByteArray>{{QStringLiteral("Item.ts"), smallModule(0)}});
    requireOnce(host);
    for (auto _ : state) {
        if (!requireOnce(host)) {
            state.SkipWithError("require failed");
            break;
        }
    }
}
BENCHMARK(BM_RequireTypeScriptWarm)->Unit(benchmark::kMicrosecond);

void BM_HelperTrivialFunctionCall(benchmark::State &state)
{
    warmUp();
    const QVariantList arguments{QStringLiteral("Hello")};
    if (KesJSHelper::callStringFunction(QString(), QStringLiteral("rot13-cipher"), arguments) !=
        QLatin1String("Uryyb"))
        state.SkipWithError("rot13-cipher did not answer");
    for (auto _ : state)
        benchmark::DoNotOptimize(
            KesJSHelper::callStringFunction(QString(), QStringLiteral("rot13-cipher"), arguments));
}
BENCHMARK(BM_HelperTrivialFunctionCall)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
