/*
 * Checks the SHA-1 and SHA-256 functions against known digests, from an empty message to one
 * longer than 32 bits can count. Raw digests are compared as hex text, so a failure prints
 * something readable, and the text variant is checked against the same values.
 */
#include "XVKit/XVDigest.h"

#include "XVKit/XVDataEncoding.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

namespace {

using XVDataEncoding::xv_hexString;

// One message with both digests in lowercase hex; name only labels the trace of a failure.
struct DigestVector {
    const char *name;
    QByteArray message;
    const char *sha1;
    const char *sha256;
};

// FIPS 180-4 examples (and the empty message).
const std::vector<DigestVector> kVectors = {
    {"empty", QByteArray(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    // Either side of the length where the digest changes implementation (sha1sum and sha256sum).
    {"64 KiB of a", QByteArray(65536, 'a'), "79db5888b5d38e10afbdbd14a19cd1caa9044c65",
     "bf718b6f653bebc184e1479f1935b8da974d701b893afcf49e701f3e2f9f9c5a"},
    {"64 KiB and one a", QByteArray(65537, 'a'), "586aaa528651947187cc00d1f6f6d46fd622d304",
     "008ffc88d3c96a9f307524eb361e47c5222a887fc45fa0c1fb8d429c5c23b430"},
    {"a million a", QByteArray(1'000'000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(XVDigestTest, MatchesTheStandardVectors)
{
    for (const DigestVector &v : kVectors) {
        SCOPED_TRACE(v.name);
        const QByteArray sha1 = XVSHA1(v.message);
        const QByteArray sha256 = XVSHA256(v.message);
        EXPECT_EQ(sha1.size(), 20);
        EXPECT_EQ(sha256.size(), 32);
        EXPECT_EQ(xv_hexString(sha1), QLatin1String(v.sha1));
        EXPECT_EQ(xv_hexString(sha256), QLatin1String(v.sha256));
    }
    // A null QByteArray has no data but must hash like the empty message.
    EXPECT_EQ(XVSHA256(QByteArray()), XVSHA256(QByteArray("")));
}

TEST(XVDigestTest, HexDigestOfUTF8Text)
{
    EXPECT_EQ(XVSHA256Hex(QStringLiteral("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(XVSHA256Hex(QString()),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    // The accented letter is one UTF-16 unit in the QString but two bytes in UTF-8, so five bytes
    // are hashed here.
    EXPECT_EQ(XVSHA256Hex(QStringLiteral("caf\u00e9")), xv_hexString(XVSHA256(QByteArray("caf\xc3\xa9"))));
}

// One byte past 4 GiB: a length cut to 32 bits would hash a single byte. The buffer is untouched
// anonymous memory, so it costs address space, not RAM.
TEST(XVDigestTest, HashesDataOver4GiBWhole)
{
    constexpr size_t kSize = (size_t(1) << 32) + 1;
    // Hashing only reads, so PROT_READ is enough; MAP_NORESERVE keeps the kernel from setting swap
    // aside for the range.
    void *memory = mmap(nullptr, kSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED)
        GTEST_SKIP() << "cannot reserve 4 GiB of address space";
    // fromRawData() neither copies nor owns the memory, so the mapping has to stay in place until
    // the digest is computed. That is why munmap() comes last.
    const QByteArray zeros =
        QByteArray::fromRawData(static_cast<const char *>(memory), static_cast<qsizetype>(kSize));
    // Computed independently (sha256sum of 4294967297 zero bytes).
    EXPECT_EQ(xv_hexString(XVSHA256(zeros)),
              QStringLiteral("fbb82f7b353676bb562eb82157fcf0ea42c36492ca13ee56dbf82c08b6802c5c"));
    munmap(memory, kSize);
}

} // namespace
