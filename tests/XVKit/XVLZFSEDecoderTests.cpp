/*
 * Checks the decoder against streams assembled block by block and against stored entropy-coded
 * ones. Small helpers put a magic and little-endian sizes in front of a payload, and the tests
 * join such blocks and close them with the end marker. Valid streams must give the exact bytes,
 * while malformed ones and those over the output limit must give nullopt rather than partial
 * output. The helpers do not check what they are given, which lets the same code build both good
 * and broken input.
 */
#include "XVKit/XVLZFSEDecoder.h"

#include "XVKit/XVDataEncoding.h"
#include "XVKit/XVDigest.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The largest int, 2147483647, is far above the size of any output expected here, so tests that
// pass it exercise the format and not the limit.
constexpr qsizetype kNoLimit = std::numeric_limits<int>::max();

// The lowest byte comes first whatever the byte order of the host: 300 is 0x12c and becomes 2c 01
// 00 00.
QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xff);
    return bytes;
}

// The length field is taken from the bytes themselves, so this always builds a consistent block; a
// case that needs a wrong length writes the header by hand. Empty input gives a bare 8-byte
// header.
QByteArray rawBlock(const QByteArray &bytes)
{
    return "bvx-" + le32(quint32(bytes.size())) + bytes;
}

// Only the payload size is computed. The raw size is whatever the caller claims, so a test can
// state one that disagrees with what the payload decodes to. The payload starts at offset 12,
// which the tests that patch single bytes rely on.
QByteArray lzvnBlock(quint32 rawBytes, const QByteArray &payload)
{
    return "bvxn" + le32(rawBytes) + le32(quint32(payload.size())) + payload;
}

const QByteArray kEnd = "bvx$";
// The LZVN end opcode and its seven padding bytes.
const QByteArray kLzvnEnd = QByteArray::fromHex("0600000000000000");

// "abc" then matches at distance 3 (its first opcode) repeated by the later match-only opcodes.
QByteArray abcTimes100()
{
    // The lengths add up to the 300 declared below: 3 literals, then matches of 4, 271 and 21 make
    // 299 bytes, and the single literal "c" completes the last "abc". Changing an opcode here
    // means adjusting that total and the patched offsets in RefusesMalformedStreams.
    const QByteArray payload = QByteArray::fromHex("c8") + QByteArray::fromHex("03") + "abc" // L3 M4 D3
                               + QByteArray::fromHex("f0ff")                                 // match 271
                               + QByteArray::fromHex("f005")                                 // match 21
                               + QByteArray::fromHex("e1") + "c"                             // literal 1
                               + kLzvnEnd;
    return lzvnBlock(300, payload) + kEnd;
}

std::string hexDigest(const QByteArray &bytes)
{
    return XVDataEncoding::xv_hexString(XVSHA256(bytes)).toStdString();
}

// Made by the reference LZFSE encoder: one packed-tables block (entropy-coded literals and L, M, D).
const QByteArray kPackedTablesStream =
    QByteArray::fromHex("62767832df360000a401200e000d0030b92c8bef56220070a50000003984"
                        "70085f00b0000000383e59c0f1090000005fc027710c0000fc031c1f03c7"
                        "700cc70000000000000000006c00003600000000005f07000000e7000000"
                        "00100060418004120000e06338f9061e8067629dacdf013e836fe041f807"
                        "be80fd14fc0e3fc29f704700000000000000000000000000000000000000"
                        "000000000000000000000000000000000000101288d24318d9f446277ac6"
                        "885a4b5dea360854e4c4616262d667f9f1ff53187e598fe2f5ddf7b768f4"
                        "bcc1f6441b9e55e0d1be84b4b91544337f11c4d0d615068c79817f5d19f2"
                        "09c83975cf9669b7f3d1024d9cc795e8ac449090696a7660585fac1a891c"
                        "40557bb46c1b62a35ab2608d574e82ba9f3956d0f811370c78d69b24240f"
                        "fd80ec4eccb6dc1e7f1c6f2f276a71e9c73183844c3dce83088eeed6c77c"
                        "3e35316f414db430fcd2e22d0c07998d601addd5907f852df080386fe69e"
                        "b78675198704b4bf5361caaf482e9333c6de0d46fbf87b4387fc6ac57116"
                        "0300000000000000000066b7fffffff3fffa3ff7ff1fd2273e1f85c5f04f"
                        "0f4945ab8462767824");
const char *const kPackedTablesDigest = "73d3dd96ca2e2f0144a117019256d770ee7c6febeaee09b24956c723ae22b529";

// A packed-tables block of "Kusjes, van SRT!\n" twice, after its first 16 header bytes (magic, raw size
// and the first packed field, which holds the literal and match counts).
const QByteArray kTwiceTextTail = QByteArray::fromHex(
    "9f81ee37bb0900609700000000000000000000008f0200000000f0280000003c3a00000000000000000000000000f0870000f01b"
    "0000"
    "000000f04dfc060000f01b00000000000000c06f0000bfc16ff01b000000fc06c06f00f01b00bf01c037c16ff01b000000000000"
    "0000"
    "0000000000000000000000000000000000000000000000000000000044042b473d693f320200000000000000002562767824");

TEST(XVLZFSEDecoderTest, DecodesRawBlocksAndTheEmptyStream)
{
    // The empty block in the middle must add nothing and must not end the stream, or "world" would
    // be lost.
    EXPECT_EQ(XVLZFSEDecoder::decode(rawBlock("hello, ") + rawBlock("") + rawBlock("world") + kEnd, kNoLimit),
              std::optional<QByteArray>("hello, world"));
    // An end marker alone is a valid stream: the result holds an empty array, which is distinct
    // from the nullopt of a refused one.
    const std::optional<QByteArray> empty = XVLZFSEDecoder::decode(kEnd, kNoLimit);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
}

TEST(XVLZFSEDecoderTest, DecodesLzvnBlocks)
{
    const std::optional<QByteArray> abc = XVLZFSEDecoder::decode(abcTimes100(), kNoLimit);
    ASSERT_TRUE(abc.has_value());
    EXPECT_EQ(*abc, QByteArray("abc").repeated(100));

    // Every opcode kind; the first matches reach back into the raw block before.
    const QByteArray payload = QByteArray::fromHex("e004") + "ABCDEFGHIJKLMNOPQRST" // large literal, 20
                               + QByteArray::fromHex("a86600") + "x"                // medium: L1 M5 D25
                               + QByteArray::fromHex("4e") + "y"                    // previous: L1 M4
                               + QByteArray::fromHex("172800")                      // large: M5 D40
                               + QByteArray::fromHex("0e")                          // nop
                               + QByteArray::fromHex("f3")                          // small match 3
                               + QByteArray::fromHex("f000")                        // large match 16
                               + QByteArray::fromHex("4001") + "z"                  // small: L1 M3 D1
                               + kLzvnEnd;
    // The declared 59 is the sum of what the opcodes produce: 20, 1+5, 1+4, 5, 0 for the nop, 3,
    // 16 and 1+3.
    const std::optional<QByteArray> mixed =
        XVLZFSEDecoder::decode(rawBlock("0123456789") + lzvnBlock(59, payload) + kEnd, kNoLimit);
    ASSERT_TRUE(mixed.has_value());
    // Distances count back over the whole output, raw block included. After "x" there are 31
    // bytes, so distance 25 copies from index 6 and gives "6789A". After "y" there are 37, so the
    // same distance copies "CDEF" from index 12. The final distance 1 overlaps its own output and
    // repeats "z" three times.
    EXPECT_EQ(*mixed, QByteArray("0123456789ABCDEFGHIJKLMNOPQRSTx6789AyCDEF123456789ABCDEFGHIJKLMNOzzzz"));
}

TEST(XVLZFSEDecoderTest, DecodesEntropyCodedBlocksOfTheReferenceEncoder)
{
    const std::optional<QByteArray> large = XVLZFSEDecoder::decode(kPackedTablesStream, kNoLimit);
    ASSERT_TRUE(large.has_value());
    // The output is 14047 bytes long, so its content is compared by SHA-256 instead of being
    // spelled out.
    EXPECT_EQ(large->size(), 0x36df);
    EXPECT_EQ(hexDigest(*large), kPackedTablesDigest);

    // These are the 16 bytes that the tail lacks. The raw size in them is 0x22, or 34, which is
    // two lines of 17 bytes. The limit cases in RefusesMalformedStreams vary only the packed field
    // that follows it.
    const QByteArray twice = QByteArray::fromHex("62767832220000001400a00000010020") + kTwiceTextTail;
    EXPECT_EQ(XVLZFSEDecoder::decode(twice, kNoLimit), std::optional<QByteArray>("Kusjes, van SRT!\n"
                                                                                 "Kusjes, van SRT!\n"));
}

TEST(XVLZFSEDecoderTest, RefusesMalformedStreams)
{
    const QByteArray abc = abcTimes100();
    QByteArray wrongDistance = abc;
    // Offset 13 is the second payload byte, the distance of the first opcode. Only the three
    // literals of "abc" have been written when that match runs, so 9 points before the output.
    wrongDistance[13] = char(0x09); // the first match reaches 9 bytes back, past the start
    QByteArray undefinedOpcode = abc;
    // Offset 17 follows the opcode, its distance and "abc", so this replaces the first byte of the
    // 271-byte match and leaves everything before it valid.
    undefinedOpcode[17] = char(0x70);
    // The raw size cases share one payload that yields 3 bytes and claim 4 or 2, so the total must
    // match exactly in both directions. Keeping 12 bytes of the LZVN stream leaves a whole header
    // that promises 19 payload bytes, with only the end marker behind it.
    const struct {
        const char *name;
        QByteArray stream;
    } cases[] = {
        {"empty input", QByteArray()},
        {"garbage", "this is not compressed at all"},
        {"unknown block magic", "bvxZ" + kEnd},
        {"no end block", rawBlock("abc")},
        {"bytes after the end block", rawBlock("abc") + kEnd + "x"},
        {"raw block longer than its input", "bvx-" + le32(100) + "abc" + kEnd},
        {"lzvn payload longer than its input", abc.left(12) + kEnd},
        {"lzvn without its end opcode", lzvnBlock(3, QByteArray::fromHex("e3") + "abc") + kEnd},
        {"lzvn raw size larger than decoded",
         lzvnBlock(4, QByteArray::fromHex("e3") + "abc" + kLzvnEnd) + kEnd},
        {"lzvn raw size smaller than decoded",
         lzvnBlock(2, QByteArray::fromHex("e3") + "abc" + kLzvnEnd) + kEnd},
        {"lzvn match before any output", lzvnBlock(3, QByteArray::fromHex("f3") + kLzvnEnd) + kEnd},
        {"lzvn previous distance never set", lzvnBlock(4, QByteArray::fromHex("4e") + "a" + kLzvnEnd) + kEnd},
        {"lzvn distance past the start", wrongDistance},
        {"lzvn undefined opcode", undefinedOpcode},
        {"packed tables cut short", kPackedTablesStream.left(kPackedTablesStream.size() - 40) + kEnd},
        {"packed header smaller than its fixed part", "bvx2" + le32(0) + QByteArray(24, '\0') + kEnd},
        // The same block as above with 10001 matches, then with 40004 literals: both past a block's limit.
        {"too many matches", QByteArray::fromHex("62767832220000001400a00000112720") + kTwiceTextTail},
        {"too many literals", QByteArray::fromHex("6276783222000000449ca00000010020") + kTwiceTextTail},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(XVLZFSEDecoder::decode(c.stream, kNoLimit), std::nullopt);
    }
}

TEST(XVLZFSEDecoderTest, NeverGrowsPastTheLimit)
{
    // The limit is inclusive: 300 bytes of output pass with a limit of 300 and are refused with
    // 299.
    EXPECT_EQ(XVLZFSEDecoder::decode(abcTimes100(), 299), std::nullopt);
    EXPECT_TRUE(XVLZFSEDecoder::decode(abcTimes100(), 300).has_value());
    // The same boundary is checked for the other block kinds, each with a limit one byte below its
    // output.
    EXPECT_EQ(XVLZFSEDecoder::decode(kPackedTablesStream, 0x36df - 1), std::nullopt);
    EXPECT_EQ(XVLZFSEDecoder::decode(rawBlock("abcd") + kEnd, 3), std::nullopt);
    // A header that claims 4 GiB is refused by its input size, before anything is reserved for it.
    EXPECT_EQ(XVLZFSEDecoder::decode("bvx-" + le32(0xffffffff) + kEnd, kNoLimit), std::nullopt);
    // Here the payload is present in full, but the claimed 4294967295 bytes are above even
    // kNoLimit.
    EXPECT_EQ(
        XVLZFSEDecoder::decode(lzvnBlock(0xffffffff, QByteArray::fromHex("f3") + kLzvnEnd) + kEnd, kNoLimit),
        std::nullopt);
}

} // namespace
