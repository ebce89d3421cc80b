/*
 * Decodes a whole LZFSE buffer in memory and returns nothing for any input or result it cannot
 * use.
 */
#include "Kes/runtime/KesJSDecompression.h"

#include "XVKit/XVLZFSEDecoder.h"

std::optional<QByteArray> KesJSDecompression::decompress(const QByteArray &data)
{
    if (data.isEmpty())
        return std::nullopt;
    std::optional<QByteArray> decoded = XVLZFSEDecoder::decode(data, kLimitBytes);
    // 31,999,999 bytes pass, 32,000,000 do not.
    if (!decoded || decoded->isEmpty() || decoded->size() >= kLimitBytes)
        return std::nullopt;
    return decoded;
}
