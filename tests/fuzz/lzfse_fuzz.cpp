// Feeds arbitrary bytes to the LZFSE decoder with an output bound. A stream that decodes never yields
// more than the bound, decodes the same under a bound of exactly its size, and not at all under one byte
// less. A broken rule aborts, so the fuzzer reports it.

#include "XVKit/XVLZFSEDecoder.h"

#include "tests/fuzz/FuzzRequire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr qsizetype kLimitBytes = 1 << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QByteArray> decoded = XVLZFSEDecoder::decode(bytes, kLimitBytes);
    if (!decoded)
        return 0;
    require(decoded->size() <= kLimitBytes);
    require(XVLZFSEDecoder::decode(bytes, decoded->size()) == decoded);
    if (!decoded->isEmpty())
        require(!XVLZFSEDecoder::decode(bytes, decoded->size() - 1));
    return 0;
}
