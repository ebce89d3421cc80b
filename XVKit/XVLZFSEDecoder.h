#pragma once

// A decoder of LZFSE streams, written for the program's compressed resources (there is no LZFSE library
// on Debian). A stream is a run of blocks, each opened by a four-byte magic: "bvx-" (raw bytes), "bvxn"
// (LZVN), "bvx1" and "bvx2" (LZ with finite-state entropy coding; tables stored plain or packed), and the
// end block "bvx$". Matches may reach back into earlier blocks. Input is untrusted: every length, state
// and distance is checked, and the output never grows past the caller's limit.

#include <QByteArray>

#include <optional>

class XVLZFSEDecoder {
public:
    /// The decoded bytes of the whole stream, up to its end block. Nothing (nullopt) when the stream is
    /// malformed, ends before its end block, has bytes after it, or would decode to more than
    /// maxOutputBytes.
    static std::optional<QByteArray> decode(const QByteArray &input, qsizetype maxOutputBytes);
};
