#pragma once

// The script global `TextDecoder`: bytes to text as the web's Encoding standard has it, for UTF-8,
// UTF-16LE and windows-1252 (the standard's reading of "latin1", "ascii" and "iso-8859-1") under all of
// their labels. Invalid input gives U+FFFD, one per maximal subpart of an ill-formed sequence (so
// [C3 28] is "\ufffd(" and the overlong [C0 AF] is two of them), or a TypeError with `fatal: true`;
// `stream: true` keeps an incomplete sequence for the next call. The decoding is our own: Qt's decoder
// replaces every byte of a truncated sequence and holds one back at the end without saying so.
//
//   const d = new TextDecoder("utf-8", { fatal: false, ignoreBOM: false });
//   d.decode(new Uint8Array([0xe2, 0x82]), { stream: true }); d.decode(new Uint8Array([0xac])); // "€"

#include "Platform/javascript/JSContext.h"
#include "Platform/javascript/JSNativeClass.h"

#include <QByteArray>
#include <QString>

#include <optional>

class KesTextDecoder {
public:
    enum class Encoding { Utf8, Utf16LE, Windows1252 };

    KesTextDecoder(Encoding encoding, bool fatal, bool ignoreBOM);

    /// The encoding of a label, without regard to ASCII case and surrounding ASCII white space; nothing
    /// for a label of an encoding this decoder does not have.
    static std::optional<Encoding> encodingForLabel(const QString &label);
    /// The standard's name: "utf-8", "utf-16le" or "windows-1252".
    static QString nameOf(Encoding encoding);

    Encoding encoding() const { return m_encoding; }
    bool isFatal() const { return m_fatal; }
    bool ignoresBOM() const { return m_ignoreBOM; }

    /// The text of the bytes, after what an earlier call with stream left over. Without stream the end
    /// of the bytes ends the text, and the next call starts afresh. Nothing when the decoder is fatal and
    /// the bytes are invalid; it then starts afresh too.
    std::optional<QString> decode(const QByteArray &bytes, bool stream);

    /// Defines the global "TextDecoder" (writable, configurable, not enumerable, like the platform's
    /// interface objects).
    static void extend(const platform::JSContextPtr &context);
    static platform::JSNativeClassPtr nativeClass();

private:
    /// Appends a decoded code point, dropping a leading byte order mark unless told to keep it.
    void appendCodePoint(QString &out, char32_t codePoint);
    /// An invalid sequence: false when fatal, else a U+FFFD and true.
    bool error(QString &out);
    bool decodeUtf8(const QByteArray &bytes, bool flush, QString &out);
    bool decodeUtf16LE(const QByteArray &bytes, bool flush, QString &out);
    void decodeWindows1252(const QByteArray &bytes, QString &out);
    void resetUtf8();
    void reset();

    Encoding m_encoding;
    bool m_fatal;
    bool m_ignoreBOM;
    bool m_doNotFlush = false;
    bool m_bomSeen = false;
    // UTF-8: the sequence under way and the range its next byte must fall in.
    char32_t m_codePoint = 0;
    int m_bytesNeeded = 0;
    int m_bytesSeen = 0;
    uchar m_lowerBoundary = 0x80;
    uchar m_upperBoundary = 0xbf;
    // UTF-16LE: a byte waiting for its partner, a high surrogate waiting for its low one.
    int m_leadByte = -1;
    char16_t m_leadSurrogate = 0;
};
