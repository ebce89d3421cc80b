// Feeds arbitrary bytes to the zip loader as an archive. A package it accepts must keep the package
// rules whatever the archive claimed: within the limits, sorted in the package order, every path safe and
// found again by its own name, and a digest. A broken rule aborts, so the fuzzer reports it.

#include "Kes/extensions/KesPackagePathOrder.h"
#include "Kes/extensions/KesZipLoader.h"

#include "tests/fuzz/FuzzRequire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    KesErrorPtr error;
    const KesPackageLoadResultPtr result = KesZipLoader::loadResultFromZipData(bytes, &error);
    if (!result) {
        require(error != nullptr);
        return 0;
    }
    const KesPackagePtr &package = result->package();
    require(package && result->packageName().endsWith(QStringLiteral(".kestrixext")));
    const QList<KesPackageFilePtr> files = package->sortedPackageFiles();
    require(!files.isEmpty() && files.size() <= KesPackage::MaxFileCount);
    quint64 total = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const KesPackageFilePtr &file = files.at(i);
        require(!file->data().isNull() && quint64(file->data().size()) <= KesPackage::MaxFileSize);
        require(KesIsSafePackagePath(file->path()));
        require(package->packageFileWithPath(file->path()) == file);
        require(i == 0 || KesComparePackagePaths(files.at(i - 1)->path(), file->path()) < 0);
        total += quint64(file->data().size());
    }
    require(total == package->totalSize() && total <= KesPackage::MaxTotalSize);
    require(package->packageDigest().has_value());
    return 0;
}
