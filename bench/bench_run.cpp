// `Kestrix run` of a tiny script as a user starts it: process start, module load, one call, exit. A plain
// .js file needs no compiler; a .ts file needs it on its first run (cold: an empty cache folder each time)
// and takes its transpiled output from the cache folder after that (cached). Medians of five repetitions.
//
//   bench_run --benchmark_filter=Run     (beside the Kestrix executable: build the Kestrix target first)

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QString program()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Kestrix");
}

const QTemporaryDir &scripts()
{
    static const QTemporaryDir *folder = [] {
        auto *made = new QTemporaryDir;
        const auto write = [made](const char *name, const char *text) {
            QFile file(made->filePath(QString::fromLatin1(name)));
            if (file.open(QIODevice::WriteOnly))
                file.write(text);
        };
        write("tiny.js", "exports.f = () => 'hi';\n");
        write("tiny.ts", "export function f(): string { return 'hi'; }\n");
        return made;
    }();
    return *folder;
}

/// One run with its own settings and data folders and the given cache folder; false when it failed.
bool runOnce(const QString &script, const QString &cacheHome)
{
    const QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.remove(QStringLiteral("DISPLAY"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program(), {QStringLiteral("run"), scripts().filePath(script), QStringLiteral("f")});
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

void BM_Run(benchmark::State &state, const char *script, bool cached)
{
    const QString name = QString::fromLatin1(script);
    if (!QFile::exists(program())) {
        state.SkipWithError("no Kestrix executable beside the benchmark");
        return;
    }
    const QTemporaryDir warmCache;
    if (cached && !runOnce(name, warmCache.path())) {
        state.SkipWithError("the warming run failed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<QTemporaryDir> coldCache = cached ? nullptr : std::make_unique<QTemporaryDir>();
        state.ResumeTiming();
        if (!runOnce(name, cached ? warmCache.path() : coldCache->path())) {
            state.SkipWithError("Kestrix run failed");
            return;
        }
    }
}

void repeated(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK_CAPTURE(BM_Run, TinyJsCold, "tiny.js", false)->Apply(repeated);
BENCHMARK_CAPTURE(BM_Run, TinyJsCached, "tiny.js", true)->Apply(repeated);
BENCHMARK_CAPTURE(BM_Run, TinyTsCold, "tiny.ts", false)->Apply(repeated);
BENCHMARK_CAPTURE(BM_Run, TinyTsCached, "tiny.ts", true)->Apply(repeated);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
