#include "XVKit/XVLZFSEDecoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kEndOfStreamMagic = 0x24787662;  // "bvx$"
constexpr uint32_t kRawBlockMagic = 0x2d787662;     // "bvx-"
constexpr uint32_t kPlainTablesMagic = 0x31787662;  // "bvx1"
constexpr uint32_t kPackedTablesMagic = 0x32787662; // "bvx2"
constexpr uint32_t kLzvnBlockMagic = 0x6e787662;    // "bvxn"

constexpr int kLSymbols = 20;
constexpr int kMSymbols = 20;
constexpr int kDSymbols = 64;
constexpr int kLiteralSymbols = 256;
constexpr int kAllSymbols = kLSymbols + kMSymbols + kDSymbols + kLiteralSymbols;
constexpr int kLStates = 64;
constexpr int kMStates = 64;
constexpr int kDStates = 256;
constexpr int kLiteralStates = 1024;
constexpr uint32_t kMaxMatchesPerBlock = 10000;
constexpr uint32_t kMaxLiteralsPerBlock = 4 * kMaxMatchesPerBlock;

// The plain-tables header as the encoder writes it: its C struct, 770 bytes of fields padded to 772.
constexpr qsizetype kPlainTablesHeaderBytes = 772;
// Magic, raw size and three packed 64-bit fields; the packed frequency tables follow.
constexpr qsizetype kPackedTablesFixedBytes = 32;
constexpr qsizetype kLzvnHeaderBytes = 12;
constexpr qsizetype kRawHeaderBytes = 8;
constexpr qsizetype kLzvnEndOpcodeBytes = 8;

// L, M and D are coded as a symbol (entropy coded) plus raw low bits above the symbol's base.
constexpr std::array<uint8_t, kLSymbols> kLExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                        0, 0, 0, 0, 0, 0, 2, 3, 5, 8};
constexpr std::array<int32_t, kLSymbols> kLBase = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                   10, 11, 12, 13, 14, 15, 16, 20, 28, 60};
constexpr std::array<uint8_t, kMSymbols> kMExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                        0, 0, 0, 0, 0, 0, 3, 5, 8, 11};
constexpr std::array<int32_t, kMSymbols> kMBase = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                   10, 11, 12, 13, 14, 15, 16, 24, 56, 312};
constexpr std::array<uint8_t, kDSymbols> kDExtraBits = {
    0,  0,  0,  0,  1,  1,  1,  1,  2,  2,  2,  2,  3,  3,  3,  3,  4,  4,  4,  4,  5,  5,
    5,  5,  6,  6,  6,  6,  7,  7,  7,  7,  8,  8,  8,  8,  9,  9,  9,  9,  10, 10, 10, 10,
    11, 11, 11, 11, 12, 12, 12, 12, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15};
constexpr std::array<int32_t, kDSymbols> kDBase = {
    0,     1,     2,     3,     4,     6,     8,     10,     12,     16,     20,     24,    28,
    36,    44,    52,    60,    76,    92,    108,   124,    156,    188,    220,    252,   316,
    380,   444,   508,   636,   764,   892,   1020,  1276,   1532,   1788,   2044,   2556,  3068,
    3580,  4092,  5116,  6140,  7164,  8188,  10236, 12284,  14332,  16380,  20476,  24572, 28668,
    32764, 40956, 49148, 57340, 65532, 81916, 98300, 114684, 131068, 163836, 196604, 229372};

uint32_t load32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t load16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint64_t loadLittleEndian(const uint8_t *p, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= uint64_t(p[i]) << (8 * i);
    return value;
}

uint32_t field(uint64_t word, int offset, int bits)
{
    return uint32_t((word >> offset) & ((uint64_t(1) << bits) - 1));
}

uint64_t lowBits(uint64_t value, int bits)
{
    return bits >= 64 ? value : value & ((uint64_t(1) << bits) - 1);
}

// The decoded bytes so far, bounded by the caller's limit. Matches may reach back across blocks.
class Output {
public:
    explicit Output(qsizetype limit) : m_limit(limit) {}

    // Sizes in block headers are untrusted, so nothing is reserved from them; the array grows
    // geometrically as bytes arrive.
    qsizetype size() const { return m_bytes.size(); }
    bool append(const uint8_t *source, qsizetype count)
    {
        if (count > m_limit - size())
            return false;
        const qsizetype at = size();
        m_bytes.resize(at + count);
        std::memcpy(m_bytes.data() + at, source, size_t(count));
        return true;
    }
    // Copies count bytes from distance back, byte by byte where the two overlap (a distance of 1
    // repeats the last byte).
    bool copyMatch(qsizetype distance, qsizetype count)
    {
        if (distance <= 0 || distance > size() || count > m_limit - size())
            return false;
        const qsizetype at = size();
        m_bytes.resize(at + count);
        char *out = m_bytes.data() + at;
        const char *from = out - distance;
        if (distance >= count) {
            std::memcpy(out, from, size_t(count));
        } else {
            for (qsizetype i = 0; i < count; ++i)
                out[i] = from[i];
        }
        return true;
    }
    QByteArray take() { return std::move(m_bytes); }

private:
    QByteArray m_bytes;
    qsizetype m_limit;
};

// A bit stream read backwards from the end of its bytes, as the entropy coder writes it. The
// accumulator keeps 56 to 63 bits after every refill.
class BackwardBits {
public:
    // finalBits (-7 to 0) says how many bits of the last byte are padding.
    bool start(const uint8_t *begin, const uint8_t *end, int finalBits)
    {
        m_begin = begin;
        m_position = end;
        const int bytes = finalBits == 0 ? 7 : 8;
        if (finalBits < -7 || finalBits > 0 || end - begin < bytes)
            return false;
        m_position -= bytes;
        m_accumulator = loadLittleEndian(m_position, bytes);
        m_count = finalBits + (bytes == 7 ? 56 : 64);
        return m_count >= 56 && m_count < 64 && (m_accumulator >> m_count) == 0;
    }
    // Near the start of the stream fewer bytes may be left than the refill wants; the encoder's final
    // bits are then the last ones taken, so zeros stand in for the missing bytes below them.
    void refill()
    {
        const int bits = (63 - m_count) & ~7;
        const int bytes = std::min<int>(bits / 8, int(m_position - m_begin));
        m_position -= bytes;
        if (bits > 0)
            m_accumulator =
                (m_accumulator << bits) | (loadLittleEndian(m_position, bytes) << (bits - 8 * bytes));
        m_count += bits;
    }
    // Callers refill before every group of reads that together take at most 56 bits.
    uint64_t pull(int bits)
    {
        m_count -= bits;
        const uint64_t result = m_accumulator >> m_count;
        m_accumulator = lowBits(m_accumulator, m_count);
        return result;
    }

private:
    const uint8_t *m_begin = nullptr;
    const uint8_t *m_position = nullptr;
    uint64_t m_accumulator = 0;
    int m_count = 0;
};

struct SymbolEntry {
    uint8_t bits = 0;
    uint8_t symbol = 0;
    int16_t delta = 0;
};

struct ValueEntry {
    uint8_t totalBits = 0;
    uint8_t valueBits = 0;
    int16_t delta = 0;
    int32_t base = 0;
};

int leadingZeros(uint32_t value)
{
    return __builtin_clz(value);
}

// The states of each symbol get consecutive slots; the first j0 of them read k bits, the rest k - 1.
// Entries past the sum of the frequencies stay zero, so a corrupt state reads as symbol 0, never as
// memory it does not own.
template <typename Entry, typename Fill>
bool buildTable(int states, const uint16_t *frequencies, int symbols, std::vector<Entry> &table, Fill fill)
{
    table.assign(size_t(states), Entry{});
    int slot = 0;
    for (int symbol = 0; symbol < symbols; ++symbol) {
        const int f = frequencies[symbol];
        if (f == 0)
            continue;
        if (slot + f > states)
            return false;
        const int k = leadingZeros(uint32_t(f)) - leadingZeros(uint32_t(states));
        const int j0 = ((2 * states) >> k) - f;
        for (int j = 0; j < f; ++j, ++slot) {
            if (j < j0)
                fill(table[size_t(slot)], symbol, k, int16_t(((f + j) << k) - states));
            else
                fill(table[size_t(slot)], symbol, k - 1, int16_t((j - j0) << (k - 1)));
        }
    }
    return true;
}

bool buildSymbolTable(int states, const uint16_t *frequencies, int symbols, std::vector<SymbolEntry> &table)
{
    return buildTable(states, frequencies, symbols, table,
                      [](SymbolEntry &e, int symbol, int k, int16_t delta) {
                          e.bits = uint8_t(k);
                          e.symbol = uint8_t(symbol);
                          e.delta = delta;
                      });
}

template <size_t N>
bool buildValueTable(int states, const uint16_t *frequencies, const std::array<uint8_t, N> &extraBits,
                     const std::array<int32_t, N> &base, std::vector<ValueEntry> &table)
{
    return buildTable(states, frequencies, int(N), table,
                      [&](ValueEntry &e, int symbol, int k, int16_t delta) {
                          e.valueBits = extraBits[size_t(symbol)];
                          e.totalBits = uint8_t(k + e.valueBits);
                          e.delta = delta;
                          e.base = base[size_t(symbol)];
                      });
}

uint8_t decodeSymbol(uint16_t &state, const std::vector<SymbolEntry> &table, BackwardBits &in)
{
    const SymbolEntry &e = table[state];
    state = uint16_t(e.delta + int(in.pull(e.bits)));
    return e.symbol;
}

int32_t decodeValue(uint16_t &state, const std::vector<ValueEntry> &table, int states, BackwardBits &in,
                    bool &ok)
{
    const ValueEntry &e = table[state];
    const uint64_t bits = in.pull(e.totalBits);
    const int next = e.delta + int(bits >> e.valueBits);
    if (next < 0 || next >= states)
        ok = false;
    state = uint16_t(next);
    return e.base + int32_t(lowBits(bits, e.valueBits));
}

struct EntropyBlockHeader {
    uint32_t rawBytes = 0;
    uint32_t literals = 0;
    uint32_t matches = 0;
    uint32_t literalPayloadBytes = 0;
    uint32_t lmdPayloadBytes = 0;
    int32_t literalBits = 0;
    std::array<uint16_t, 4> literalStates{};
    int32_t lmdBits = 0;
    uint16_t lState = 0;
    uint16_t mState = 0;
    uint16_t dState = 0;
    std::array<uint16_t, kAllSymbols> frequencies{}; // L, M, D, then literal frequencies
    qsizetype headerBytes = 0;
};

// The packed frequency code: a 2 to 14 bit prefix code, read from the low bits.
int decodeFrequency(uint32_t bits, int &length)
{
    static constexpr std::array<int8_t, 32> kLengths = {2, 3, 2, 5, 2, 3, 2, 8, 2, 3, 2, 5, 2, 3, 2, 14,
                                                        2, 3, 2, 5, 2, 3, 2, 8, 2, 3, 2, 5, 2, 3, 2, 14};
    static constexpr std::array<int8_t, 32> kValues = {0, 2, 1, 4, 0, 3, 1, -1, 0, 2, 1, 5, 0, 3, 1, -1,
                                                       0, 2, 1, 6, 0, 3, 1, -1, 0, 2, 1, 7, 0, 3, 1, -1};
    const uint32_t b = bits & 31;
    length = kLengths[b];
    if (length == 8)
        return 8 + int((bits >> 4) & 0xf);
    if (length == 14)
        return 24 + int((bits >> 4) & 0x3ff);
    return kValues[b];
}

bool readPackedHeader(const uint8_t *p, qsizetype available, EntropyBlockHeader &h)
{
    if (available < kPackedTablesFixedBytes)
        return false;
    const uint64_t v0 = loadLittleEndian(p + 8, 8);
    const uint64_t v1 = loadLittleEndian(p + 16, 8);
    const uint64_t v2 = loadLittleEndian(p + 24, 8);
    h.rawBytes = load32(p + 4);
    h.literals = field(v0, 0, 20);
    h.literalPayloadBytes = field(v0, 20, 20);
    h.matches = field(v0, 40, 20);
    h.literalBits = int32_t(field(v0, 60, 3)) - 7;
    for (int i = 0; i < 4; ++i)
        h.literalStates[size_t(i)] = uint16_t(field(v1, 10 * i, 10));
    h.lmdPayloadBytes = field(v1, 40, 20);
    h.lmdBits = int32_t(field(v1, 60, 3)) - 7;
    h.headerBytes = qsizetype(field(v2, 0, 32));
    h.lState = uint16_t(field(v2, 32, 10));
    h.mState = uint16_t(field(v2, 42, 10));
    h.dState = uint16_t(field(v2, 52, 10));
    if (h.headerBytes < kPackedTablesFixedBytes || h.headerBytes > available)
        return false;

    const uint8_t *src = p + kPackedTablesFixedBytes;
    const uint8_t *end = p + h.headerBytes;
    if (src == end)
        return true; // all frequencies zero: the tables were left out
    uint32_t accumulator = 0;
    int count = 0;
    for (int i = 0; i < kAllSymbols; ++i) {
        while (src < end && count + 8 <= 32) {
            accumulator |= uint32_t(*src++) << count;
            count += 8;
        }
        int length = 0;
        h.frequencies[size_t(i)] = uint16_t(decodeFrequency(accumulator, length));
        if (length > count)
            return false;
        accumulator >>= length;
        count -= length;
    }
    // The tables must end exactly at the end of the header.
    return count < 8 && src == end;
}

bool readPlainHeader(const uint8_t *p, qsizetype available, EntropyBlockHeader &h)
{
    if (available < kPlainTablesHeaderBytes)
        return false;
    h.rawBytes = load32(p + 4);
    // p + 8 holds the payload size, which is the sum of the two payload sizes below.
    h.literals = load32(p + 12);
    h.matches = load32(p + 16);
    h.literalPayloadBytes = load32(p + 20);
    h.lmdPayloadBytes = load32(p + 24);
    h.literalBits = int32_t(load32(p + 28));
    for (int i = 0; i < 4; ++i)
        h.literalStates[size_t(i)] = load16(p + 32 + 2 * i);
    h.lmdBits = int32_t(load32(p + 40));
    h.lState = load16(p + 44);
    h.mState = load16(p + 46);
    h.dState = load16(p + 48);
    for (int i = 0; i < kAllSymbols; ++i)
        h.frequencies[size_t(i)] = load16(p + 50 + 2 * i);
    h.headerBytes = kPlainTablesHeaderBytes;
    return true;
}

bool frequenciesFit(const uint16_t *frequencies, int symbols, int states)
{
    int sum = 0;
    for (int i = 0; i < symbols; ++i)
        sum += frequencies[i];
    return sum <= states;
}

bool headerIsSane(const EntropyBlockHeader &h)
{
    const uint16_t *f = h.frequencies.data();
    for (uint16_t state : h.literalStates) {
        if (state >= kLiteralStates)
            return false;
    }
    return h.literals <= kMaxLiteralsPerBlock && h.matches <= kMaxMatchesPerBlock && h.lState < kLStates &&
           h.mState < kMStates && h.dState < kDStates && frequenciesFit(f, kLSymbols, kLStates) &&
           frequenciesFit(f + kLSymbols, kMSymbols, kMStates) &&
           frequenciesFit(f + kLSymbols + kMSymbols, kDSymbols, kDStates) &&
           frequenciesFit(f + kLSymbols + kMSymbols + kDSymbols, kLiteralSymbols, kLiteralStates);
}

// One entropy-coded block at p; returns the bytes it took from the input, or 0 when it is corrupt.
qsizetype decodeEntropyBlock(const uint8_t *p, qsizetype available, bool packed, Output &out)
{
    EntropyBlockHeader h;
    if (!(packed ? readPackedHeader(p, available, h) : readPlainHeader(p, available, h)))
        return 0;
    if (!headerIsSane(h))
        return 0;
    const qsizetype blockBytes =
        h.headerBytes + qsizetype(h.literalPayloadBytes) + qsizetype(h.lmdPayloadBytes);
    if (blockBytes > available)
        return 0;

    const uint16_t *f = h.frequencies.data();
    std::vector<SymbolEntry> literalTable;
    std::vector<ValueEntry> lTable, mTable, dTable;
    if (!buildValueTable(kLStates, f, kLExtraBits, kLBase, lTable) ||
        !buildValueTable(kMStates, f + kLSymbols, kMExtraBits, kMBase, mTable) ||
        !buildValueTable(kDStates, f + kLSymbols + kMSymbols, kDExtraBits, kDBase, dTable) ||
        !buildSymbolTable(kLiteralStates, f + kLSymbols + kMSymbols + kDSymbols, kLiteralSymbols,
                          literalTable))
        return 0;

    // Literals: four interleaved states over one backward stream, four at a time.
    const uint8_t *literalBegin = p + h.headerBytes;
    const uint8_t *literalEnd = literalBegin + h.literalPayloadBytes;
    std::vector<uint8_t> literals(size_t(h.literals) + 4);
    BackwardBits in;
    if (!in.start(literalBegin, literalEnd, h.literalBits))
        return 0;
    std::array<uint16_t, 4> states = h.literalStates;
    for (uint32_t i = 0; i < h.literals; i += 4) {
        in.refill();
        for (size_t s = 0; s < 4; ++s) {
            literals[i + s] = decodeSymbol(states[s], literalTable, in);
            if (states[s] >= kLiteralStates)
                return 0;
        }
    }

    // L, M, D triples: L literals, then M bytes from D back (D 0 repeats the previous distance).
    const uint8_t *lmdEnd = literalEnd + h.lmdPayloadBytes;
    BackwardBits lmd;
    if (!lmd.start(literalEnd, lmdEnd, h.lmdBits))
        return 0;
    uint16_t lState = h.lState, mState = h.mState, dState = h.dState;
    qsizetype literalAt = 0;
    qsizetype distance = -1;
    const qsizetype blockStart = out.size();
    for (uint32_t i = 0; i < h.matches; ++i) {
        lmd.refill();
        bool ok = true;
        const int32_t l = decodeValue(lState, lTable, kLStates, lmd, ok);
        const int32_t m = decodeValue(mState, mTable, kMStates, lmd, ok);
        const int32_t d = decodeValue(dState, dTable, kDStates, lmd, ok);
        if (!ok || literalAt + l > qsizetype(h.literals))
            return 0;
        if (d != 0)
            distance = d;
        if (!out.append(literals.data() + literalAt, l))
            return 0;
        literalAt += l;
        if (m > 0 && !out.copyMatch(distance, m))
            return 0;
    }
    if (out.size() - blockStart != qsizetype(h.rawBytes))
        return 0;
    return blockBytes;
}

// The LZVN opcodes, by their first byte.
enum class LzvnOp : uint8_t {
    SmallDistance,
    MediumDistance,
    LargeDistance,
    PreviousDistance,
    SmallLiteral,
    LargeLiteral,
    SmallMatch,
    LargeMatch,
    Nop,
    End,
    Invalid
};

LzvnOp lzvnOpcode(uint8_t op)
{
    if (op >= 0xf0)
        return op == 0xf0 ? LzvnOp::LargeMatch : LzvnOp::SmallMatch;
    if (op >= 0xe0)
        return op == 0xe0 ? LzvnOp::LargeLiteral : LzvnOp::SmallLiteral;
    if (op >= 0xd0)
        return LzvnOp::Invalid;
    if (op >= 0xa0 && op < 0xc0)
        return LzvnOp::MediumDistance;
    if (op >= 0x70 && op < 0x80)
        return LzvnOp::Invalid;
    switch (op & 7) {
    case 7:
        return LzvnOp::LargeDistance;
    case 6:
        if (op == 0x06)
            return LzvnOp::End;
        if (op == 0x0e || op == 0x16)
            return LzvnOp::Nop;
        return op < 0x40 ? LzvnOp::Invalid : LzvnOp::PreviousDistance;
    default:
        return LzvnOp::SmallDistance;
    }
}

// One LZVN payload that must decode to exactly rawBytes and end with its end opcode exactly at the end.
bool decodeLzvnPayload(const uint8_t *p, qsizetype length, uint32_t rawBytes, Output &out)
{
    const qsizetype target = out.size() + qsizetype(rawBytes);
    qsizetype at = 0;
    qsizetype distance = 0;
    while (at < length) {
        const uint8_t op = p[at];
        const qsizetype left = length - at;
        qsizetype opBytes = 1;
        qsizetype literal = 0;
        qsizetype match = 0;
        switch (lzvnOpcode(op)) {
        case LzvnOp::SmallDistance:
            opBytes = 2;
            literal = op >> 6;
            match = ((op >> 3) & 7) + 3;
            if (left < opBytes)
                return false;
            distance = qsizetype(op & 7) << 8 | p[at + 1];
            break;
        case LzvnOp::MediumDistance: {
            opBytes = 3;
            literal = (op >> 3) & 3;
            if (left < opBytes)
                return false;
            const uint16_t tail = load16(p + at + 1);
            match = ((op & 7) << 2 | (tail & 3)) + 3;
            distance = tail >> 2;
            break;
        }
        case LzvnOp::LargeDistance:
            opBytes = 3;
            literal = op >> 6;
            match = ((op >> 3) & 7) + 3;
            if (left < opBytes)
                return false;
            distance = load16(p + at + 1);
            break;
        case LzvnOp::PreviousDistance:
            literal = op >> 6;
            match = ((op >> 3) & 7) + 3;
            break;
        case LzvnOp::SmallLiteral:
            literal = op & 0xf;
            break;
        case LzvnOp::LargeLiteral:
            opBytes = 2;
            if (left < opBytes)
                return false;
            literal = p[at + 1] + 16;
            break;
        case LzvnOp::SmallMatch:
            match = op & 0xf;
            break;
        case LzvnOp::LargeMatch:
            opBytes = 2;
            if (left < opBytes)
                return false;
            match = p[at + 1] + 16;
            break;
        case LzvnOp::Nop:
            break;
        case LzvnOp::End:
            return left == kLzvnEndOpcodeBytes && out.size() == target;
        case LzvnOp::Invalid:
            return false;
        }
        if (left < opBytes + literal || out.size() + literal + match > target)
            return false;
        if (literal > 0 && !out.append(p + at + opBytes, literal))
            return false;
        if (match > 0 && !out.copyMatch(distance, match))
            return false;
        at += opBytes + literal;
    }
    return false; // no end opcode
}

} // namespace

std::optional<QByteArray> XVLZFSEDecoder::decode(const QByteArray &input, qsizetype maxOutputBytes)
{
    const auto *data = reinterpret_cast<const uint8_t *>(input.constData());
    const qsizetype size = input.size();
    Output out(std::max<qsizetype>(maxOutputBytes, 0));
    qsizetype at = 0;
    while (size - at >= 4) {
        const uint8_t *p = data + at;
        const qsizetype left = size - at;
        switch (load32(p)) {
        case kEndOfStreamMagic:
            if (left != 4)
                return std::nullopt; // bytes after the end block
            return out.take();
        case kRawBlockMagic: {
            if (left < kRawHeaderBytes)
                return std::nullopt;
            const uint32_t rawBytes = load32(p + 4);
            if (qsizetype(rawBytes) > left - kRawHeaderBytes || !out.append(p + kRawHeaderBytes, rawBytes))
                return std::nullopt;
            at += kRawHeaderBytes + qsizetype(rawBytes);
            break;
        }
        case kLzvnBlockMagic: {
            if (left < kLzvnHeaderBytes)
                return std::nullopt;
            const uint32_t rawBytes = load32(p + 4);
            const uint32_t payloadBytes = load32(p + 8);
            if (qsizetype(payloadBytes) > left - kLzvnHeaderBytes)
                return std::nullopt;
            if (!decodeLzvnPayload(p + kLzvnHeaderBytes, payloadBytes, rawBytes, out))
                return std::nullopt;
            at += kLzvnHeaderBytes + qsizetype(payloadBytes);
            break;
        }
        case kPlainTablesMagic:
        case kPackedTablesMagic: {
            const qsizetype used = decodeEntropyBlock(p, left, load32(p) == kPackedTablesMagic, out);
            if (used == 0)
                return std::nullopt;
            at += used;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return std::nullopt; // the stream ended without its end block
}
