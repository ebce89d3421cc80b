// Feeds arbitrary bytes to the local HTTP server's request parser, split in two at a point the input
// chooses, and takes every request it completes. Small limits let the fuzzer reach them.

#include "Kes/extensions/KesHttpRequestParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype split = size > 0 ? data[0] % (bytes.size() + 1) : 0;
    KesHttpRequestParser parser(KesHttpLimits{512, 16, 1024});
    for (const QByteArrayView part : {bytes.first(split), bytes.sliced(split)})
        for (parser.append(part); parser.state() == KesHttpRequestParser::State::Complete;)
            parser.takeRequest().url("127.0.0.1:1");
    return 0;
}
