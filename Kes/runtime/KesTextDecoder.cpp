/*
 * Decodes UTF-8, UTF-16LE and windows-1252 into QString with small state machines that can stop
 * and resume at any byte, and offers this to scripts as a native class. decode() starts afresh
 * unless the call before it was streaming, then runs the decoder of the chosen encoding. The
 * decoders send their characters through appendCodePoint(), which handles the byte order mark, and
 * the Unicode ones report malformed input through error(), which either fails or writes U+FFFD. An
 * unfinished sequence stays in the members between calls. nativeClass() wires the constructor and
 * methods to script values, and extend() puts the constructor on the global object.
 */
#include "Kes/runtime/KesTextDecoder.h"

#include "Kes/runtime/KesJSWatchdog.h"

#include <QHash>

using platform::JSCall;
using platform::JSContextPtr;
using platform::JSValue;

namespace {

constexpr char32_t kReplacementCharacter = 0xfffd;
// Compared with decoded code points, not bytes, so one test serves EF BB BF in UTF-8 and FF FE in
// UTF-16LE.
constexpr char32_t kByteOrderMark = 0xfeff;

// windows-1252 where it differs from Latin-1: 0x80 to 0x9F (the five bytes it leaves undefined map to
// the C1 controls, as in the standard's index).
constexpr char16_t kWindows1252High[32] = {
    0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008d, 0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
    0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178,
};

// Narrower than QChar::isSpace(), which also accepts the vertical tab and the no-break space.
bool isAsciiWhiteSpace(QChar c)
{
    const char16_t unit = c.unicode();
    return unit == u'\t' || unit == u'\n' || unit == u'\f' || unit == u'\r' || unit == u' ';
}

void throwRangeError(const JSContextPtr &context, const QString &message)
{
    // Made with the context's own constructor, so that `instanceof RangeError` holds for the
    // script that catches it.
    const JSValue constructor = context->globalObject().property(QStringLiteral("RangeError"));
    context->setException(constructor.construct({context->makeString(message)}));
}

/// The bytes of a BufferSource (an ArrayBuffer, a typed array or a DataView); nothing for anything else.
std::optional<QByteArray> bufferSourceBytes(const JSContextPtr &context, const JSValue &value)
{
    if (value.typedArrayKind() != platform::JSTypedArrayKind::None) {
        const QByteArray bytes = value.typedArrayBytes();
        // This constructor makes a deep copy, so the result owns its bytes whatever later happens
        // to the script's buffer.
        return QByteArray(bytes.constData(), bytes.size());
    }
    const JSValue global = context->globalObject();
    if (!value.isObject() || !value.isInstanceOf(global.property(QStringLiteral("DataView"))))
        return std::nullopt;
    // The engine hands out typed arrays' bytes, not a DataView's: view the same range as one.
    const JSValue view = global.property(QStringLiteral("Uint8Array"))
                             .construct({value.property(QStringLiteral("buffer")),
                                         value.property(QStringLiteral("byteOffset")),
                                         value.property(QStringLiteral("byteLength"))});
    if (view.typedArrayKind() == platform::JSTypedArrayKind::None)
        return std::nullopt;
    const QByteArray bytes = view.typedArrayBytes();
    return QByteArray(bytes.constData(), bytes.size());
}

} // namespace

KesTextDecoder::KesTextDecoder(Encoding encoding, bool fatal, bool ignoreBOM)
    : m_encoding(encoding), m_fatal(fatal), m_ignoreBOM(ignoreBOM)
{}

// The label is trimmed, lower-cased and looked up in a table built on first use: " UTF8\n" becomes
// "utf8" and gives Utf8. Many labels share an encoding, so a decoder made with "latin1" reports
// its name as "windows-1252".
std::optional<KesTextDecoder::Encoding> KesTextDecoder::encodingForLabel(const QString &label)
{
    static const QHash<QString, Encoding> labels = [] {
        QHash<QString, Encoding> table;
        for (const char *name :
             {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"})
            table.insert(QString::fromLatin1(name), Encoding::Utf8);
        for (const char *name :
             {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff", "utf-16", "utf-16le"})
            table.insert(QString::fromLatin1(name), Encoding::Utf16LE);
        for (const char *name : {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819",
                                 "iso-8859-1", "iso-ir-100", "iso8859-1", "iso88591", "iso_8859-1",
                                 "iso_8859-1:1987", "l1", "latin1", "us-ascii", "windows-1252", "x-cp1252"})
            table.insert(QString::fromLatin1(name), Encoding::Windows1252);
        return table;
    }();
    qsizetype start = 0;
    qsizetype end = label.size();
    while (start < end && isAsciiWhiteSpace(label[start]))
        ++start;
    while (end > start && isAsciiWhiteSpace(label[end - 1]))
        --end;
    // ASCII case only: a label with other letters matches nothing, whatever they lower-case to.
    QString key = label.mid(start, end - start);
    for (QChar &c : key) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    const auto found = labels.constFind(key);
    if (found == labels.constEnd())
        return std::nullopt;
    return found.value();
}

QString KesTextDecoder::nameOf(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8:
        return QStringLiteral("utf-8");
    case Encoding::Utf16LE:
        return QStringLiteral("utf-16le");
    case Encoding::Windows1252:
        return QStringLiteral("windows-1252");
    }
    return QString();
}

std::optional<QString> KesTextDecoder::decode(const QByteArray &bytes, bool stream)
{
    // Still the previous call's flag at this point, so it must be tested before it is overwritten.
    // After E2 82 with stream set, the two bytes wait in the members, and a following AC completes
    // U+20AC. Had the first call not streamed, AC would be read as the start of a new text and be
    // an error.
    if (!m_doNotFlush)
        reset();
    m_doNotFlush = stream;
    QString out;
    // No encoding here gives more than one UTF-16 unit per byte, so this is enough except for what
    // a sequence left over from the last call may add.
    out.reserve(bytes.size());
    bool valid = true;
    switch (m_encoding) {
    case Encoding::Utf8:
        valid = decodeUtf8(bytes, !stream, out);
        break;
    case Encoding::Utf16LE:
        valid = decodeUtf16LE(bytes, !stream, out);
        break;
    case Encoding::Windows1252:
        // Every byte has a mapping, so this cannot fail, even for a fatal decoder.
        decodeWindows1252(bytes, out);
        break;
    }
    // The text decoded before the error is dropped. Clearing the state and the flag keeps the
    // remains of the bad input out of the next call.
    if (!valid) {
        reset();
        m_doNotFlush = false;
        return std::nullopt;
    }
    return out;
}

void KesTextDecoder::appendCodePoint(QString &out, char32_t codePoint)
{
    // Only the first code point of a text is tested, and the flag is set whatever it is, so a
    // later U+FEFF is kept. The flag outlives a streaming call, so a chunk in mid-text does not
    // lose its U+FEFF either. A replacement character counts as first too: FF EF BB BF gives
    // U+FFFD and then U+FEFF.
    if (!m_ignoreBOM && !m_bomSeen && m_encoding != Encoding::Windows1252) {
        m_bomSeen = true;
        if (codePoint == kByteOrderMark)
            return;
    }
    // QString holds UTF-16, so U+1F600 goes in as the pair D83D DE00.
    if (codePoint >= 0x10000) {
        out += QChar(QChar::highSurrogate(codePoint));
        out += QChar(QChar::lowSurrogate(codePoint));
    } else {
        out += QChar(char16_t(codePoint));
    }
}

// On false the decoders return at once, and decode() then does the clearing up.
bool KesTextDecoder::error(QString &out)
{
    if (m_fatal)
        return false;
    appendCodePoint(out, kReplacementCharacter);
    return true;
}

// A lead byte sets how many bytes must follow and its own payload bits; each following byte adds
// six more. For E2 82 AC the code point goes from 2 to 0x82 to 0x20AC. All of this lives in
// members, so the input may end between any two bytes.
bool KesTextDecoder::decodeUtf8(const QByteArray &bytes, bool flush, QString &out)
{
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const uchar byte = uchar(bytes[i]);
        if (m_bytesNeeded == 0) {
            ++i;
            // 80 to C1 and F5 to FF match none of the branches and are errors by themselves:
            // continuation bytes without a lead, the leads C0 and C1 that could only start
            // overlong forms, and leads that would go past U+10FFFF.
            if (byte < 0x80) {
                appendCodePoint(out, byte);
            } else if (byte >= 0xc2 && byte <= 0xdf) {
                m_bytesNeeded = 1;
                m_codePoint = byte & 0x1f;
            } else if (byte >= 0xe0 && byte <= 0xef) {
                // No overlong forms (E0 80..9F) and no surrogates (ED A0..BF).
                if (byte == 0xe0)
                    m_lowerBoundary = 0xa0;
                if (byte == 0xed)
                    m_upperBoundary = 0x9f;
                m_bytesNeeded = 2;
                m_codePoint = byte & 0x0f;
            } else if (byte >= 0xf0 && byte <= 0xf4) {
                // No overlong forms (F0 80..8F) and nothing past U+10FFFF (F4 90..BF).
                if (byte == 0xf0)
                    m_lowerBoundary = 0x90;
                if (byte == 0xf4)
                    m_upperBoundary = 0x8f;
                m_bytesNeeded = 3;
                m_codePoint = byte & 0x07;
            } else if (!error(out)) {
                return false;
            }
            continue;
        }
        // `i` stays where it is, so the next round reads this byte as a possible lead. With E0 80,
        // the 80 is below the A0 that E0 demands: E0 gives one U+FFFD, then 80 gives another. F0
        // 90 41 gives one U+FFFD and "A".
        if (byte < m_lowerBoundary || byte > m_upperBoundary) {
            // The sequence so far is one maximal subpart: one U+FFFD, and this byte starts afresh.
            resetUtf8();
            if (!error(out))
                return false;
            continue;
        }
        ++i;
        // The narrowed range applies only to the byte right after the lead; later ones may be
        // anything from 80 to BF.
        m_lowerBoundary = 0x80;
        m_upperBoundary = 0xbf;
        m_codePoint = (m_codePoint << 6) | (byte & 0x3f);
        if (++m_bytesSeen == m_bytesNeeded) {
            // Copied first because resetUtf8() clears the member.
            const char32_t codePoint = m_codePoint;
            resetUtf8();
            appendCodePoint(out, codePoint);
        }
    }
    // The text ends inside a sequence, which counts as one error however many of its bytes had
    // arrived: E2 82 gives a single U+FFFD. When streaming, the bytes are kept for the next call
    // instead.
    if (flush && m_bytesNeeded != 0) {
        resetUtf8();
        return error(out);
    }
    return true;
}

// Joins bytes into units, low byte first, and units into code points: AC 20 gives 0x20AC. Either
// step may be left half done at the end of a chunk. "Nothing waiting" is -1 for the byte, since 0
// is a valid byte, and 0 for the surrogate, since 0 is not one.
bool KesTextDecoder::decodeUtf16LE(const QByteArray &bytes, bool flush, QString &out)
{
    for (const char c : bytes) {
        if (m_leadByte < 0) {
            m_leadByte = uchar(c);
            continue;
        }
        const char16_t unit = char16_t(m_leadByte | (uchar(c) << 8));
        m_leadByte = -1;
        // The waiting surrogate is cleared before its partner is judged, so it is used at most
        // once. D83D followed by 0041 gives U+FFFD and then "A".
        if (m_leadSurrogate != 0) {
            const char16_t lead = m_leadSurrogate;
            m_leadSurrogate = 0;
            if (QChar::isLowSurrogate(unit)) {
                appendCodePoint(out, QChar::surrogateToUcs4(lead, unit));
                continue;
            }
            // The high surrogate alone is the error; this unit is read on its own.
            if (!error(out))
                return false;
        }
        if (QChar::isHighSurrogate(unit)) {
            // Nothing is written yet, as only the next unit shows whether this is half of a pair
            // or an error.
            m_leadSurrogate = unit;
        } else if (QChar::isLowSurrogate(unit)) {
            if (!error(out))
                return false;
        } else {
            appendCodePoint(out, unit);
        }
    }
    // A single byte and a high surrogate may both be waiting; together they give one U+FFFD, not
    // two.
    if (flush && (m_leadByte >= 0 || m_leadSurrogate != 0)) {
        m_leadByte = -1;
        m_leadSurrogate = 0;
        return error(out);
    }
    return true;
}

void KesTextDecoder::decodeWindows1252(const QByteArray &bytes, QString &out)
{
    for (const char c : bytes) {
        const uchar byte = uchar(c);
        // 80 is looked up at index 0 and gives U+20AC, while E9 lies outside the table's range and
        // stands for U+00E9 itself.
        appendCodePoint(out, byte >= 0x80 && byte < 0xa0 ? kWindows1252High[byte - 0x80] : byte);
    }
}

void KesTextDecoder::resetUtf8()
{
    m_codePoint = 0;
    m_bytesNeeded = 0;
    m_bytesSeen = 0;
    // The range must go back with the rest: if a broken E0 sequence left the lower bound at A0,
    // the next valid sequence could be refused.
    m_lowerBoundary = 0x80;
    m_upperBoundary = 0xbf;
}

// Forgets the text but not the settings. m_doNotFlush is left alone, as decode() manages it.
// Clearing m_bomSeen lets the next text drop a byte order mark of its own.
void KesTextDecoder::reset()
{
    resetUtf8();
    m_leadByte = -1;
    m_leadSurrogate = 0;
    m_bomSeen = false;
}

platform::JSNativeClassPtr KesTextDecoder::nativeClass()
{
    // Built once and then shared by every context that extend() is called for.
    static const platform::JSNativeClassPtr cls = [] {
        auto c = platform::JSNativeClass::create(QStringLiteral("TextDecoder"));
        using Self = KesTextDecoder;
        c->addProperty<Self>(QStringLiteral("encoding"), [](Self &self, const JSContextPtr &context) {
            return context->makeString(nameOf(self.encoding()));
        });
        c->addProperty<Self>(QStringLiteral("fatal"), [](Self &self, const JSContextPtr &context) {
            return context->makeBoolean(self.isFatal());
        });
        c->addProperty<Self>(QStringLiteral("ignoreBOM"), [](Self &self, const JSContextPtr &context) {
            return context->makeBoolean(self.ignoresBOM());
        });
        c->addMethod<Self>(QStringLiteral("decode"), [](Self &self, const JSCall &call) -> JSValue {
            const JSContextPtr &context = call.context();
            const JSValue input = call.argument(0);
            QByteArray bytes;
            // The bytes' copy, the text and the script's string of it, asked of the memory limit first.
            QString refusal;
            const qint64 byteLength =
                input.isObject()
                    ? static_cast<qint64>(input.property(QStringLiteral("byteLength")).toDouble())
                    : 0;
            // The factor counts one byte for the copy and two for each UTF-16 unit in the QString
            // and in the script's string: 1000 bytes ask for 5000. It has to come before
            // bufferSourceBytes(), which already makes the first of these copies.
            if (!KesJSWatchdog::admitsAllocation(byteLength * 5, &refusal)) {
                context->throwError(refusal);
                return call.undefinedValue();
            }
            // Without an argument the bytes stay empty, which is how a script ends a stream:
            // d.decode() flushes what is waiting. Null is not undefined and gets the TypeError.
            if (!input.isUndefined()) {
                const std::optional<QByteArray> given = bufferSourceBytes(context, input);
                if (!given)
                    return call.throwTypeError(QStringLiteral(
                        "TextDecoder: decode() takes an ArrayBuffer, a typed array or a DataView"));
                bytes = *given;
            }
            const JSValue options = call.argument(1);
            const bool stream = options.isObject() && options.property(QStringLiteral("stream")).toBool();
            const std::optional<QString> text = self.decode(bytes, stream);
            // Only a fatal decoder returns nothing; otherwise bad input has already become U+FFFD
            // in the text.
            if (!text)
                return call.throwTypeError(
                    QStringLiteral("TextDecoder: the data is not valid %1").arg(nameOf(self.encoding())));
            return context->makeString(*text);
        });
        c->setConstructor<Self>([](const JSCall &call) -> std::shared_ptr<Self> {
            const JSContextPtr &context = call.context();
            const JSValue labelValue = call.argument(0);
            QString label = QStringLiteral("utf-8");
            if (!labelValue.isUndefined()) {
                label = labelValue.toString();
                // Turning the label into a string can run the script's own toString. If that
                // throws, its exception is left to stand and no RangeError is raised over it.
                if (label.isNull() && context->hasException())
                    return nullptr;
            }
            const std::optional<Encoding> encoding = encodingForLabel(label);
            if (!encoding) {
                throwRangeError(
                    context,
                    QStringLiteral("TextDecoder: '%1' is not a supported encoding label").arg(label));
                return nullptr;
            }
            const JSValue options = call.argument(1);
            const bool fatal = options.isObject() && options.property(QStringLiteral("fatal")).toBool();
            const bool ignoreBOM =
                options.isObject() && options.property(QStringLiteral("ignoreBOM")).toBool();
            return std::make_shared<Self>(*encoding, fatal, ignoreBOM);
        });
        return platform::JSNativeClassPtr(c);
    }();
    return cls;
}

void KesTextDecoder::extend(const JSContextPtr &context)
{
    context->globalObject().setProperty(QStringLiteral("TextDecoder"),
                                        context->constructorForClass(nativeClass()),
                                        platform::JSPropertyAttribute::DontEnum);
}
