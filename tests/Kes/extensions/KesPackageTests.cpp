/*
 * Pins the rules a package applies as entries are added, and the digests computed from its
 * contents. Tests fill a KesPackage in memory through addEntryWithPath; canAddEntryWithPath runs
 * the checks without adding, and a helper turns its error into text to compare. Paths are
 * normalized and compared for duplicates on entry, and listed in sorted order. Insertion order
 * must affect neither that listing nor the digest.
 */
#include "Kes/extensions/KesPackage.h"
#include "Kes/extensions/model/KesPackageDigest.h"
#include "Kes/extensions/KesPackagePathOrder.h"
#include "Kes/shell/core/KesErrors.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"
#include "XVKit/XVDataEncoding.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

QString hex(const QByteArray &bytes)
{
    return XVDataEncoding::xv_hexString(bytes);
}

QStringList pathsOf(const KesPackage &package)
{
    QStringList paths;
    for (const KesPackageFilePtr &file : package.sortedPackageFiles()) {
        paths.append(file->path());
    }
    return paths;
}

// Asks without adding, so the package keeps its state between calls. If the entry is wrongly
// accepted, the expectation here fails, and with no error set the null string returned makes the
// caller's comparison fail too.
QString refusal(const KesPackage &package, const QString &path, quint64 size)
{
    KesErrorPtr error;
    EXPECT_FALSE(package.canAddEntryWithPath(path, size, &error));
    return error ? error->localizedDescription() : QString();
}

} // namespace

TEST(KesPackageDigestTests, BlobAndPackageDigestVectors)
{
    EXPECT_EQ(hex(KesBlobDigest("abc")), "c1cf6e465077930e88dc5136641d402f72a229ddd996f627d60e9639eaba35a6");
    EXPECT_EQ(hex(KesBlobDigest(QByteArray())),
              "473a0f4c3be8a93681a267e3b1e9a7dcda1185436fe141f7749120a303721813");

    // Both rows hold the same path and bytes and differ only in the executable flag. The blob
    // digest is the same for both while the package digest changes, so the flag enters at package
    // level.
    for (const auto &[executable, expected] :
         {std::pair{false, "44d6459b76f358f2b0530556052024889d64db2d519398ff48b463d6f7e3a1ee"},
          std::pair{true, "e6474c9852b9400d68c59c39c56c576d002d5c417dae5ee65e8494151127b737"}}) {
        SCOPED_TRACE(executable);
        KesPackage package;
        ASSERT_TRUE(package.addEntryWithPath("a.js", "abc", executable));
        EXPECT_EQ(hex(package.sortedPackageFiles().first()->blobDigest()),
                  "c1cf6e465077930e88dc5136641d402f72a229ddd996f627d60e9639eaba35a6");
        const std::optional<QByteArray> digest = package.packageDigest();
        ASSERT_TRUE(digest);
        EXPECT_EQ(hex(*digest), expected);
    }
    // The recorder has to be in place before the call to capture the error line. An empty package
    // gives no digest at all, not a digest of nothing.
    platform::ScopedRecordingSystemLog log;
    EXPECT_FALSE(KesPackage().packageDigest());
    EXPECT_EQ(log.lines(), QStringList{"[ERROR] KesPackageDigest: No files for digest"});
}

TEST(KesPackageDigestTests, DigestDependsOnOrderPathAndBytes)
{
    KesPackage first;
    ASSERT_TRUE(first.addEntryWithPath("b.js", "1", false));
    ASSERT_TRUE(first.addEntryWithPath("a.js", "2", false));
    KesPackage second;
    ASSERT_TRUE(second.addEntryWithPath("a.js", "2", false));
    ASSERT_TRUE(second.addEntryWithPath("b.js", "1", false));
    EXPECT_EQ(first.packageDigest(), second.packageDigest()); // insertion order does not matter

    // The same two paths and the same two contents, paired the other way round: the digest must
    // tie each content to its path.
    KesPackage swapped;
    ASSERT_TRUE(swapped.addEntryWithPath("a.js", "1", false));
    ASSERT_TRUE(swapped.addEntryWithPath("b.js", "2", false));
    EXPECT_NE(first.packageDigest(), swapped.packageDigest());

    // Moving bytes from the path into the data must not give the same body.
    KesPackage shifted;
    // a.j with s2 and a.js with 2 both join to a.js2, so the digests can differ only if the
    // boundary between path and data counts.
    ASSERT_TRUE(shifted.addEntryWithPath("a.j", "s2", false));
    ASSERT_TRUE(shifted.addEntryWithPath("b.js", "1", false));
    EXPECT_NE(first.packageDigest(), shifted.packageDigest());
}

TEST(KesPackageTests, LimitsAtTheirBoundaries)
{
    {
        KesPackage package;
        EXPECT_TRUE(package.canAddEntryWithPath("big.bin", KesPackage::MaxFileSize));
        EXPECT_EQ(refusal(package, "big.bin", KesPackage::MaxFileSize + 1),
                  "File is too large (1048577 bytes, max 1048576): big.bin");
        ASSERT_TRUE(package.addEntryWithPath("one.bin", QByteArray(KesPackage::MaxFileSize, 'a'), false));
        // Both limits are broken here: 1048576 stored plus 1048577 is 2097153, over the total of
        // 2097152. The message shows that the single file's size is checked first.
        EXPECT_EQ(refusal(package, "two.bin", KesPackage::MaxFileSize + 1),
                  "File is too large (1048577 bytes, max 1048576): two.bin");
        // 1048576 + 1048575 + 1 = 2097152, so three.bin lands exactly on the total, which is still
        // allowed; one more byte is refused.
        ASSERT_TRUE(package.addEntryWithPath("two.bin", QByteArray(KesPackage::MaxFileSize - 1, 'b'), false));
        ASSERT_TRUE(package.addEntryWithPath("three.bin", QByteArray(1, 'c'), false));
        EXPECT_EQ(package.totalSize(), KesPackage::MaxTotalSize);
        EXPECT_EQ(refusal(package, "four.bin", 1), "Total size of files is too large (max 2097152 bytes)");
        KesErrorPtr error;
        EXPECT_FALSE(package.addEntryWithPath("four.bin", "x", false, &error));
        EXPECT_EQ(package.count(), 3);
        EXPECT_EQ(package.totalSize(), KesPackage::MaxTotalSize);
    }
    {
        KesPackage package;
        // One-byte files keep the total at 100 bytes, far from the size limit, so only the count
        // can cause the refusal.
        for (int i = 0; i < KesPackage::MaxFileCount; ++i) {
            ASSERT_TRUE(package.addEntryWithPath(QStringLiteral("f%1.js").arg(i), "x", false)) << i;
        }
        EXPECT_EQ(refusal(package, "extra.js", 1), "Too many files (max 100)");
        EXPECT_EQ(package.count(), 100);
    }
}

TEST(KesPackageTests, ChecksRunInOrder)
{
    KesPackage package;
    ASSERT_TRUE(package.addEntryWithPath("Config.js", "a", false));
    KesErrorPtr error;
    // Paths that differ only in case collide. The message quotes the new spelling, and the first
    // entry keeps its path and data.
    EXPECT_FALSE(package.addEntryWithPath("config.JS", "b", false, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), "Duplicate path: config.JS");
    EXPECT_EQ(error->code(), KesGenericErrorCode);
    EXPECT_EQ(error->domain(), KestrixErrorDomain);
    EXPECT_EQ(package.count(), 1);
    EXPECT_EQ(package.contentsOfFileWithPath("Config.js"), QByteArray("a"));

    // Duplicate wins over too large; a missing path over everything.
    EXPECT_EQ(refusal(package, "CONFIG.js", KesPackage::MaxFileSize + 1), "Duplicate path: CONFIG.js");
    // A null QString counts as missing and a non-null empty one as empty, so the two give
    // different messages.
    EXPECT_EQ(refusal(package, QString(), KesPackage::MaxFileSize + 1), "Missing path");
    EXPECT_EQ(refusal(package, "", 1), "Empty path");
    EXPECT_FALSE(package.addEntryWithPath("data.bin", QByteArray(), false, &error));
    EXPECT_EQ(error->localizedDescription(), "Missing data");
}

TEST(KesPackageTests, RefusesUnsafePaths)
{
    KesPackage package;
    // Covers an absolute path, dot components, empty components including a trailing slash,
    // control characters and an unpaired surrogate. In the tab row C++ reads \t as the tab,
    // leaving here.js after it.
    for (const QString &path : {QStringLiteral("/abs.js"), QStringLiteral("a/../b.js"),
                                QStringLiteral("./a.js"), QStringLiteral("a//b.js"), QStringLiteral("dir/"),
                                QStringLiteral("tab\there.js"), QStringLiteral("del\x7f.js"),
                                QString(QChar(0xD800)) + "x.js", QString::fromUtf16(u"rs\u001e.js")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(refusal(package, path, 1).startsWith("Unsafe path: "));
    }
    // U+1F600 is a surrogate pair in UTF-16, so surrogates are refused only when unpaired.
    EXPECT_TRUE(package.canAddEntryWithPath(QString::fromUtf16(u"emoji\U0001F600/n\u00e4me.js"), 1));
}

TEST(KesPackageTests, NormalizesAndLooksUpExactly)
{
    KesPackage package;
    const QString decomposed = QString::fromUtf16(u"Cafe\u0301.js");
    const QString composed = QString::fromUtf16(u"Caf\u00e9.js");
    // The e followed by U+0301 is stored as the single U+00E9, and lookups normalize their
    // argument too, so either form finds the entry.
    ASSERT_TRUE(package.addEntryWithPath(decomposed, "x", true));
    ASSERT_EQ(pathsOf(package), QStringList{composed});
    EXPECT_TRUE(package.containsFileWithPath(composed));
    EXPECT_TRUE(package.containsFileWithPath(decomposed));
    EXPECT_TRUE(package.packageFileWithPath(decomposed)->isExecutable());
    // Lookup respects case although the duplicate check does not: this spelling is not found, yet
    // adding it would be refused.
    EXPECT_FALSE(package.containsFileWithPath(QString::fromUtf16(u"caf\u00e9.js")));
    EXPECT_FALSE(package.contentsOfFileWithPath("missing.js"));
    // The decomposed form is a duplicate of the composed one.
    EXPECT_EQ(refusal(package, QString::fromUtf16(u"cafe\u0301.JS"), 1),
              QString::fromUtf16(u"Duplicate path: caf\u00e9.JS"));
}

TEST(KesPackageTests, SortsCaseInsensitivelyWithExactTieBreak)
{
    KesPackage package;
    for (const char *path : {"b.js", "a/x.js", "A.js", "9.js", "10.js"}) {
        ASSERT_TRUE(package.addEntryWithPath(path, "x", false)) << path;
    }
    // Digits are compared as characters, not as numbers: 1 comes before 9, so 10.js precedes 9.js.
    // A.js and a/x.js agree on the folded a, then the dot (0x2E) comes before the slash (0x2F).
    EXPECT_EQ(pathsOf(package), (QStringList{"10.js", "9.js", "A.js", "a/x.js", "b.js"}));

    // Final and medial sigma fold alike but lower-case differently: both are allowed, and their order must
    // not depend on which came first.
    const QString finalSigma = QString::fromUtf16(u"\u03c2.js");
    const QString sigma = QString::fromUtf16(u"\u03c3.js");
    KesPackage forward;
    ASSERT_TRUE(forward.addEntryWithPath(finalSigma, "1", false));
    ASSERT_TRUE(forward.addEntryWithPath(sigma, "2", false));
    KesPackage backward;
    ASSERT_TRUE(backward.addEntryWithPath(sigma, "2", false));
    ASSERT_TRUE(backward.addEntryWithPath(finalSigma, "1", false));
    EXPECT_EQ(pathsOf(forward), pathsOf(backward));
    EXPECT_EQ(forward.packageDigest(), backward.packageDigest());
    // A zero here would leave the two paths tied and let insertion order decide. The next check
    // wants swapped arguments to give the exact negative, not just the opposite sign.
    EXPECT_NE(KesComparePackagePaths(finalSigma, sigma), 0);
    EXPECT_EQ(KesComparePackagePaths(finalSigma, sigma), -KesComparePackagePaths(sigma, finalSigma));
}
