#include "XVKit/XVSuperFastHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Paul Hsieh's published SuperFastHash, kept as close to the original text as C++ allows.
#define get16bits(d) ((((uint32_t)(((const uint8_t *)(d))[1])) << 8) + (uint32_t)(((const uint8_t *)(d))[0]))

template <bool SignedTail> uint32_t referenceHash(const char *data, int len)
{
    uint32_t hash = len, tmp;
    int rem;

    if (len <= 0 || data == NULL)
        return 0;

    rem = len & 3;
    len >>= 2;

    for (; len > 0; len--) {
        hash += get16bits(data);
        tmp = (get16bits(data + 2) << 11) ^ hash;
        hash = (hash << 16) ^ tmp;
        data += 2 * sizeof(uint16_t);
        hash += hash >> 11;
    }

    // The published code reads the tail bytes as signed char; the unsigned variant exists only to show
    // that a tail byte of 0x80 or more tells the two apart.
    const auto tail = [](char c) -> uint32_t {
        return SignedTail ? (uint32_t)(int32_t)(signed char)c : (uint32_t)(unsigned char)c;
    };
    switch (rem) {
    case 3:
        hash += get16bits(data);
        hash ^= hash << 16;
        hash ^= tail(data[sizeof(uint16_t)]) << 18;
        hash += hash >> 11;
        break;
    case 2:
        hash += get16bits(data);
        hash ^= hash << 11;
        hash += hash >> 17;
        break;
    case 1:
        hash += tail(*data);
        hash ^= hash << 10;
        hash += hash >> 1;
    }

    hash ^= hash << 3;
    hash += hash >> 5;
    hash ^= hash << 4;
    hash += hash >> 17;
    hash ^= hash << 25;
    hash += hash >> 6;

    return hash;
}
#undef get16bits

TEST(XVSuperFastHashTest, NoBytesGiveZero)
{
    const char byte = 'x';
    EXPECT_EQ(XVSuperFastHash(nullptr, 4), 0u);
    EXPECT_EQ(XVSuperFastHash(&byte, 0), 0u);
}

TEST(XVSuperFastHashTest, MatchesThePublishedAlgorithm)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int length = 1; length <= 67; ++length) {
        std::vector<char> data(static_cast<size_t>(length));
        for (char &b : data)
            b = static_cast<char>(byte(random));
        SCOPED_TRACE(length);
        EXPECT_EQ(XVSuperFastHash(data.data(), static_cast<quint32>(length)),
                  referenceHash<true>(data.data(), length));
    }
}

TEST(XVSuperFastHashTest, TailBytesAreReadAsSigned)
{
    // Five bytes: one group of four and a one-byte tail; seven: a three-byte tail, whose last byte is signed.
    const std::vector<std::vector<unsigned char>> cases = {
        {'a', 'b', 'c', 'd', 0x80},
        {'a', 'b', 'c', 'd', 0xff},
        {0x10, 0x20, 0x30, 0x40, 0x01, 0x02, 0x80},
        {0xff},
        {0x00, 0x00, 0xfe},
        {0x7f},
        {'a', 'b', 'c', 'd', 0x7f},
    };
    for (const auto &bytes : cases) {
        const auto *data = reinterpret_cast<const char *>(bytes.data());
        const int length = static_cast<int>(bytes.size());
        SCOPED_TRACE(::testing::PrintToString(bytes));
        const quint32 hash = XVSuperFastHash(data, static_cast<quint32>(length));
        EXPECT_EQ(hash, referenceHash<true>(data, length));
        const bool highTail = bytes.back() >= 0x80;
        EXPECT_EQ(hash != referenceHash<false>(data, length), highTail);
    }
}

} // namespace
