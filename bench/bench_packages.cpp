// Loading a package at its limits (100 files, 2 MiB in all) from zip bytes, and its package digest.

#include "Kes/extensions/KesPackage.h"
#include "Kes/extensions/KesPackageLoadResult.h"

#include <QByteArray>
#include <QList>

#include <benchmark/benchmark.h>
#include <zip.h>

#include <cstdlib>

namespace {

constexpr int kFileCount = 100;
// Integer division drops the remainder: 2097152 / 100 gives 20971 bytes, so the files total
// 2097100 bytes, 52 short of 2 MiB, and the set stays within the limit.
constexpr qsizetype kFileSize = (qsizetype(2) << 20) / kFileCount; // bytes

/// A deflated archive of one Demo.kestrixext folder holding kFileCount files of pseudo-random text.
QByteArray makeArchive()
{
    QList<QByteArray> contents;
    for (int i = 0; i < kFileCount; ++i) {
        QByteArray data(kFileSize, '\0');
        // i * 13 is 0 or 13 modulo 26, so even files share one text and odd files another: file 0
        // starts with 'a', file 1 with 'n'. The j >> 5 term shifts the pattern every 32 bytes.
        for (qsizetype j = 0; j < data.size(); ++j)
            data[j] = static_cast<char>('a' + (j * 7 + i * 13 + (j >> 5)) % 26);
        contents.append(data);
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t *archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!archive)
        std::abort();
    // zip_close drops the archive's reference to the source; this extra one keeps the finished
    // bytes readable until zip_source_free.
    zip_source_keep(source);
    for (int i = 0; i < kFileCount; ++i) {
        const QByteArray name = "Demo.kestrixext/lib/file" + QByteArray::number(i) + ".js";
        // The last argument, 0, leaves the buffer with the caller. libzip reads it only in
        // zip_close, so contents must live until then.
        zip_source_t *data = zip_source_buffer(archive, contents[i].constData(), contents[i].size(), 0);
        if (zip_file_add(archive, name.constData(), data, ZIP_FL_ENC_UTF_8) < 0)
            std::abort();
    }
    if (zip_close(archive) != 0)
        std::abort();
    zip_stat_t stat;
    QByteArray bytes;
    if (zip_source_stat(source, &stat) == 0 && zip_source_open(source) == 0) {
        bytes.resize(static_cast<qsizetype>(stat.size));
        zip_source_read(source, bytes.data(), stat.size);
        zip_source_close(source);
    }
    zip_source_free(source);
    return bytes;
}

void BM_LoadZipAndDigest_100Files_2MiB(benchmark::State &state)
{
    const QByteArray archive = makeArchive();
    for (auto _ : state) {
        const KesPackageLoadResultPtr result = KesPackage::loadFromZipData(archive);
        if (!result || result->package()->count() != kFileCount) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(result->package()->packageDigest());
    }
    // Counts uncompressed bytes, so the rate does not depend on how well the text deflates.
    state.SetBytesProcessed(state.iterations() * kFileCount * kFileSize);
}
BENCHMARK(BM_LoadZipAndDigest_100Files_2MiB)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
