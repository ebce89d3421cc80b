/*
 * Feeds archives built in memory to KesPackage and checks which it turns into a package and how it
 * words each refusal. For accepted archives the package's paths, contents and flags are read back;
 * refused ones mostly go through loadError, which flattens the error chain into one string to
 * compare with Prefix plus the specific reason. The file and folder helpers shorten the entry
 * lists handed to makeZip. Where a header must disagree with its entry, the finished bytes are
 * patched after makeZip returns, because libzip itself writes matching headers.
 */
#include "Kes/extensions/KesPackage.h"
#include "Kes/extensions/KesPackageLoadResult.h"
#include "Kes/extensions/KesZipLoader.h"
#include "Kes/shell/core/KesErrors.h"
#include "ZipFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

using kestest::makeZip;
using kestest::ZipEntry;
using Kind = ZipEntry::Kind;

namespace {

// A mode of std::nullopt is not the same as 0: makeZip then writes DOS attributes with no Unix
// bits at all. The entry keeps the ZipEntry defaults, so its name is flagged as code page 437 and
// its data is stored uncompressed, which the tests that patch bytes rely on.
ZipEntry file(const QByteArray &name, const QByteArray &data = "x", std::optional<quint32> mode = 0644)
{
    return ZipEntry{name, data, Kind::File, mode};
}

ZipEntry folder(const QByteArray &name)
{
    return ZipEntry{name, {}, Kind::Folder, 0755};
}

// Returns the whole chain, outermost error first, joined by "; ". A duplicate therefore reads as
// Prefix, then "Cannot add entry config.JS.", then "Duplicate path: config.JS". If the archive
// loads after all, the expectation fails but the test goes on.
QString loadError(const QByteArray &zip)
{
    KesErrorPtr error;
    const KesPackageLoadResultPtr result = KesPackage::loadFromZipData(zip, &error);
    EXPECT_FALSE(result);
    return KesErrorChainDescription(error);
}

QStringList pathsOf(const KesPackageLoadResultPtr &result)
{
    QStringList paths;
    for (const KesPackageFilePtr &entry : result->package()->sortedPackageFiles()) {
        paths.append(entry->path());
    }
    return paths;
}

// The outermost error with the separator that follows it. Empty input is refused without this
// wrapper, so the test for it compares the bare message.
const QString Prefix = QStringLiteral("Failed to load extension from ZIP data.; ");

struct RefusedCase {
    const char *label;
    QList<ZipEntry> entries;
    QString message; // after Prefix
};

} // namespace

TEST(KesZipLoaderTests, LoadsOneTopLevelFolder)
{
    // The __MACOSX tree beside the package must neither count as a second top-level folder nor add
    // files, while the .DS_Store inside the package is an ordinary file and stays.
    const QByteArray good = makeZip({
        folder("Demo.kestrixext/"),
        file("Demo.kestrixext/Config.json", "{}"),
        file("Demo.kestrixext/bin/run.sh", "#!/bin/sh\n", 0755),
        file("Demo.kestrixext/no-mode.txt", "plain", std::nullopt),
        file("Demo.kestrixext/.DS_Store", "junk"),
        folder("__MACOSX/"),
        file("__MACOSX/Demo.kestrixext/._Config.json", "resource fork"),
    });
    KesErrorPtr error;
    const KesPackageLoadResultPtr result = KesPackage::loadFromZipData(good, &error);
    ASSERT_TRUE(result) << KesErrorChainDescription(error).toStdString();
    EXPECT_EQ(result->packageName(), "Demo.kestrixext");
    // Folder entries yield no paths, and the order ignores case: by plain character codes
    // "Config.json" would come before "bin/run.sh".
    EXPECT_EQ(pathsOf(result), (QStringList{".DS_Store", "bin/run.sh", "Config.json", "no-mode.txt"}));
    const KesPackage &package = *result->package();
    EXPECT_EQ(package.contentsOfFileWithPath("Config.json"), QByteArray("{}"));
    EXPECT_TRUE(package.packageFileWithPath("bin/run.sh")->isExecutable());
    EXPECT_FALSE(package.packageFileWithPath("Config.json")->isExecutable());
    EXPECT_FALSE(package.packageFileWithPath("no-mode.txt")->isExecutable());
}

TEST(KesZipLoaderTests, DecodesNamesByTheirFlag)
{
    // 0x82 is "é" in code page 437; the same bytes with the UTF-8 flag are a different, valid name.
    const QByteArray zip = makeZip({
        file("Demo.kestrixext/caf\x82.js"),
        ZipEntry{"Demo.kestrixext/na\xc3\xafve.js", "y", Kind::File, 0644, true},
    });
    KesErrorPtr error;
    const KesPackageLoadResultPtr result = KesPackage::loadFromZipData(zip, &error);
    ASSERT_TRUE(result) << KesErrorChainDescription(error).toStdString();
    // No single decoding gives both names: a lone 0x82 is malformed UTF-8, and C3 AF read as code
    // page 437 would become two characters instead of one.
    EXPECT_EQ(pathsOf(result),
              (QStringList{QString::fromUtf16(u"caf\u00e9.js"), QString::fromUtf16(u"na\u00efve.js")}));
}

TEST(KesZipLoaderTests, RefusesUnsafeOrMalformedArchives)
{
    // One byte over the limit, 1048576 + 1 = 1048577, so the check is tried right at its edge and
    // the message can quote the exact size.
    const QByteArray big(KesPackage::MaxFileSize + 1, 'b');
    // The rows pin the wording and also which check speaks first. A leading ".." is reported as a
    // wrong top-level folder, not as an unsafe component. Checks on the archive's layout quote the
    // full entry name, while refusals on adding a file quote the path inside the package, as in
    // "config.JS".
    const QList<RefusedCase> cases = {
        {"file at the top",
         {file("readme.txt"), file("Demo.kestrixext/a.js")},
         "Archive does not contain a .kestrixext package (found \"readme.txt\")."},
        {"extension case-sensitive",
         {file("Demo.KestrixExt/a.js")},
         "Archive does not contain a .kestrixext package (found \"Demo.KestrixExt\")."},
        {"two top-level folders",
         {file("A.kestrixext/a.js"), file("B.kestrixext/b.js")},
         "Archive contains multiple top-level folders."},
        {"absolute name",
         {file("/Demo.kestrixext/a.js")},
         "Archive contains absolute path: /Demo.kestrixext/a.js"},
        {"dot-dot",
         {file("Demo.kestrixext/../../etc/passwd")},
         "Archive contains unsafe path components. (Demo.kestrixext/../../etc/passwd)"},
        {"dot",
         {file("Demo.kestrixext/./a.js")},
         "Archive contains unsafe path components. (Demo.kestrixext/./a.js)"},
        {"dot-dot as top",
         {file("../Demo.kestrixext/a.js")},
         "Archive does not contain a .kestrixext package (found \"..\")."},
        {"symbolic link",
         {file("Demo.kestrixext/a.js"), ZipEntry{"Demo.kestrixext/link", "a.js", Kind::SymbolicLink, 0777}},
         "Symlinks are not allowed in extensions. (Demo.kestrixext/link)"},
        {"file beside the folder",
         {folder("Demo.kestrixext/"), file("Demo.kestrixext")},
         "Archive contains files directly in the package root. (Demo.kestrixext)"},
        {"only folders",
         {folder("Demo.kestrixext/"), folder("Demo.kestrixext/sub/"), file("__MACOSX/x")},
         "ZIP archive did not contain any files."},
        {"no entries", {}, "ZIP archive did not contain any files."},
        {"duplicate by case",
         {file("Demo.kestrixext/Config.js"), file("Demo.kestrixext/config.JS")},
         "Cannot add entry config.JS.; Duplicate path: config.JS"},
        {"too large",
         {file("Demo.kestrixext/big.bin", big)},
         "Cannot add entry big.bin.; File is too large (1048577 bytes, max 1048576): big.bin"},
        {"control character",
         {ZipEntry{"Demo.kestrixext/a\tb.js", "x", Kind::File, 0644, true}},
         "Cannot add entry a\tb.js.; Unsafe path: a\tb.js"},
    };
    for (const RefusedCase &refused : cases) {
        SCOPED_TRACE(refused.label);
        // libzip writes nothing for an archive without entries; the bare end record is one.
        const QByteArray zip = refused.entries.isEmpty()
                                   ? QByteArray("PK\x05\x06").append(QByteArray(18, '\0'))
                                   : makeZip(refused.entries);
        // makeZip returns no bytes when it fails, and the loader would refuse those with a
        // different message; stopping here keeps a broken fixture from looking like a loader
        // result.
        ASSERT_FALSE(zip.isEmpty());
        EXPECT_EQ(loadError(zip), Prefix + refused.message);
    }
}

TEST(KesZipLoaderTests, EnforcesCountAndTotalLimitsBeforeExtracting)
{
    QList<ZipEntry> hundredAndOne;
    // The <= is deliberate: i runs from 0 to 100, which makes 101 files, and f100.js is the first
    // one past the limit.
    for (int i = 0; i <= KesPackage::MaxFileCount; ++i) {
        hundredAndOne.append(file(QStringLiteral("Demo.kestrixext/f%1.js").arg(i).toUtf8()));
    }
    EXPECT_EQ(loadError(makeZip(hundredAndOne)),
              Prefix + "Cannot add entry f100.js.; Too many files (max 100)");
    // Without the last entry exactly 100 files remain, and that many must still load.
    hundredAndOne.removeLast();
    KesErrorPtr error;
    EXPECT_TRUE(KesPackage::loadFromZipData(makeZip(hundredAndOne), &error));

    const QByteArray half(KesPackage::MaxFileSize, 'h');
    // Each file is exactly at the per-file limit, and together they make 2 * 1048576 = 2097152,
    // exactly the total limit. Deflating keeps the archive itself small.
    QList<ZipEntry> exact = {ZipEntry{"Demo.kestrixext/a.bin", half, Kind::File, 0644, false, false},
                             ZipEntry{"Demo.kestrixext/b.bin", half, Kind::File, 0644, false, false}};
    const KesPackageLoadResultPtr result = KesPackage::loadFromZipData(makeZip(exact), &error);
    ASSERT_TRUE(result) << KesErrorChainDescription(error).toStdString();
    EXPECT_EQ(result->package()->totalSize(), KesPackage::MaxTotalSize);
    // A single further byte crosses the total, while the file count and the size of each file stay
    // within their limits.
    exact.append(file("Demo.kestrixext/c.bin", "1"));
    EXPECT_EQ(loadError(makeZip(exact)),
              Prefix + "Cannot add entry c.bin.; Total size of files is too large (max 2097152 bytes)");
}

TEST(KesZipLoaderTests, StopsAtBytesBeyondTheDeclaredSize)
{
    // A deflated entry that inflates far past the size its headers declare: extraction must stop at the
    // first chunk that overshoots, not inflate the whole stream.
    QByteArray bomb = makeZip({ZipEntry{"Demo.kestrixext/bomb.bin", QByteArray(KesPackage::MaxFileSize, '\0'),
                                        Kind::File, 0644, false, false}});
    ASSERT_FALSE(bomb.isEmpty());
    // Offset 22 is the uncompressed size: the headers now promise 10 bytes for a stream that
    // inflates to 1048576.
    kestest::patchFirstEntryField(bomb, 22, 10);
    EXPECT_EQ(loadError(bomb), Prefix + "File size mismatch while extracting Demo.kestrixext/bomb.bin.");

    // A stored entry whose declared size is smaller than the bytes stored.
    QByteArray stored = makeZip({file("Demo.kestrixext/a.js", "0123456789")});
    // The headers claim 4 bytes while the entry still holds 10; the compressed size at offset 18
    // is left alone.
    kestest::patchFirstEntryField(stored, 22, 4);
    EXPECT_EQ(loadError(stored), Prefix + "File size mismatch while extracting Demo.kestrixext/a.js.");

    // And one that declares more bytes than it holds: libzip notices the short stream itself.
    QByteArray shortEntry = makeZip({file("Demo.kestrixext/a.js", "0123456789")});
    // Now 20 bytes are claimed and 10 exist. Only the start of the message is compared below,
    // because the rest comes from libzip.
    kestest::patchFirstEntryField(shortEntry, 22, 20);
    const QString message = loadError(shortEntry);
    EXPECT_TRUE(message.startsWith(Prefix + "Failed to extract Demo.kestrixext/a.js.; "))
        << message.toStdString();
}

TEST(KesZipLoaderTests, ChecksCRC)
{
    QByteArray zip = makeZip({file("Demo.kestrixext/a.js", "0123456789")});
    // The entry is stored, not deflated, so its text can be found as it is in the archive. The
    // local header comes before it, hence an offset above 0.
    const qsizetype data = zip.indexOf("0123456789");
    ASSERT_GT(data, 0);
    // Swapping one byte for another keeps every size right, so the checksum alone can give the
    // change away.
    zip[data] = 'X';
    const QString message = loadError(zip);
    EXPECT_TRUE(message.startsWith(Prefix + "Failed to extract Demo.kestrixext/a.js.; "))
        << message.toStdString();
    EXPECT_TRUE(message.contains("CRC")) << message.toStdString();
}

TEST(KesZipLoaderTests, ReportsUnreadableInput)
{
    EXPECT_EQ(loadError(QByteArray()), "ZIP archive is empty.");
    KesErrorPtr error;
    EXPECT_FALSE(KesPackage::loadFromZipData("not a zip archive", &error));
    ASSERT_TRUE(error);
    // Walks the chain link by link to check domain and code, which the flattened text does not
    // show. The loader's own error sits below the outer one and has a cause of its own.
    const KesErrorPtr underlying = error->underlyingError();
    ASSERT_TRUE(underlying);
    EXPECT_EQ(underlying->domain(), KesZipLoaderErrorDomain);
    EXPECT_EQ(underlying->code(), KesZipLoaderErrorCode);
    EXPECT_EQ(underlying->localizedDescription(), "Failed to open ZIP archive.");
    EXPECT_TRUE(underlying->underlyingError());

    // The error variable still holds the previous failure, so the text below matches only if this
    // call replaces it.
    EXPECT_FALSE(KesPackage::loadFromZipURL(
        QUrl::fromLocalFile(kestest::makeTempDir() + "/missing.kestrixextz"), &error));
    EXPECT_TRUE(error->localizedDescription().startsWith("Failed to read ZIP file: "));
}

TEST(KesZipLoaderTests, LoadsFromFile)
{
    const QString path = kestest::makeTempDir() + "/Demo.kestrixextz";
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(makeZip({file("Demo.kestrixext/Config.json", "{}")}));
    // Closing flushes QFile's buffer; the loader opens the path separately and could otherwise see
    // a short file.
    out.close();
    KesErrorPtr error;
    const KesPackageLoadResultPtr result = KesPackage::loadFromZipURL(QUrl::fromLocalFile(path), &error);
    ASSERT_TRUE(result) << KesErrorChainDescription(error).toStdString();
    EXPECT_EQ(result->packageName(), "Demo.kestrixext");
    EXPECT_EQ(result->package()->contentsOfFileWithPath("Config.json"), QByteArray("{}"));
}
