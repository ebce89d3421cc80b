#pragma once

// LZFSE decompression of script resources (".lzfse" modules), bounded so a small file cannot expand
// without end.

#include <QByteArray>
#include <QtGlobal>

#include <optional>

class KesJSDecompression {
public:
    KesJSDecompression() = delete;

    /// Output above this size is refused (as is output of exactly this size, which may have been cut).
    static constexpr qsizetype kLimitBytes = 32'000'000;
    /// The bytes of an LZFSE stream; nothing for empty input, undecodable input, an empty result and a
    /// result of kLimitBytes or more.
    static std::optional<QByteArray> decompress(const QByteArray &data);
};
