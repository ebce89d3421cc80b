/*
 * Converts UTF-16 text to UTF-8 bytes and offers the conversion to scripts as a native class. A
 * script's call passes two memory checks, one on each side of the string conversion, and then
 * reaches the static encode(), which joins surrogate pairs and hands each code point to
 * appendUtf8(). utf8Length() walks the text by the same rules, so a change to how encode() treats
 * surrogates has to be made in both.
 */
#include "Kes/runtime/KesTextEncoder.h"

#include "Kes/runtime/KesJSWatchdog.h"

using platform::JSCall;
using platform::JSContextPtr;
using platform::JSValue;

namespace {

constexpr char32_t kReplacementCharacter = 0xfffd;

// Picks the sequence length from the code point's range, then puts six bits in each trailing byte.
// U+20AC takes the three-byte branch: 0xe0 | 0x2 = E2, 0x80 | 0x02 = 82, 0x80 | 0x2c = AC.
// Surrogates are not checked for here; encode() replaces lone ones beforehand.
void appendUtf8(QByteArray &out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out += char(codePoint);
    } else if (codePoint < 0x800) {
        out += char(0xc0 | (codePoint >> 6));
        out += char(0x80 | (codePoint & 0x3f));
    } else if (codePoint < 0x10000) {
        out += char(0xe0 | (codePoint >> 12));
        out += char(0x80 | ((codePoint >> 6) & 0x3f));
        out += char(0x80 | (codePoint & 0x3f));
    } else {
        out += char(0xf0 | (codePoint >> 18));
        out += char(0x80 | ((codePoint >> 12) & 0x3f));
        out += char(0x80 | ((codePoint >> 6) & 0x3f));
        out += char(0x80 | (codePoint & 0x3f));
    }
}

// The bytes encode() will write, counted without writing them.
qint64 utf8Length(const QString &text)
{
    qint64 length = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
            // A pair stands for a code point above U+FFFF, hence four bytes for two units.
            length += 4;
            ++i;
        } else {
            // A lone surrogate is 0xd800 or above and counts 3, which is also the size of the
            // U+FFFD that encode() writes for it.
            length += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
        }
    }
    return length;
}

// The memory limit's refusal as the script's error; the script ends at the engine's next check.
JSValue refuseAllocation(const JSCall &call, const QString &message)
{
    call.context()->throwError(message);
    return call.undefinedValue();
}

} // namespace

QByteArray KesTextEncoder::encode(const QString &text)
{
    QByteArray out;
    // One byte per unit is exact for ASCII; other text makes the array grow.
    out.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
            appendUtf8(out, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            appendUtf8(out, kReplacementCharacter);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

platform::JSNativeClassPtr KesTextEncoder::nativeClass()
{
    static const platform::JSNativeClassPtr cls = [] {
        auto c = platform::JSNativeClass::create(QStringLiteral("TextEncoder"));
        using Self = KesTextEncoder;
        c->addProperty<Self>(QStringLiteral("encoding"), [](Self &, const JSContextPtr &context) {
            return context->makeString(QStringLiteral("utf-8"));
        });
        c->addMethod<Self>(QStringLiteral("encode"), [](Self &, const JSCall &call) -> JSValue {
            const JSValue input = call.argument(0);
            if (input.isUndefined())
                return call.context()->makeUint8Array(QByteArray());
            // The copies are asked of the memory limit before they are made: the text's, then the
            // bytes and the array's copy of them.
            QString refusal;
            // Only a string has its length read before the conversion; other values ask for 0 here
            // and are measured by the second check. Each unit takes two bytes, so 1000 units ask
            // for 2000.
            const qint64 length =
                input.isString() ? static_cast<qint64>(input.property(QStringLiteral("length")).toDouble())
                                 : 0;
            if (!KesJSWatchdog::admitsAllocation(length * 2, &refusal))
                return refuseAllocation(call, refusal);
            const QString text = input.toString();
            // The conversion threw (a Symbol, a throwing toString): pass that on.
            if (text.isNull() && call.context()->hasException())
                return call.undefinedValue();
            // For "a" followed by U+20AC this asks for (1 + 3) * 2 = 8 bytes.
            if (!KesJSWatchdog::admitsAllocation(utf8Length(text) * 2, &refusal))
                return refuseAllocation(call, refusal);
            return call.context()->makeUint8Array(encode(text));
        });
        c->setConstructor<Self>([](const JSCall &) { return std::make_shared<Self>(); });
        return platform::JSNativeClassPtr(c);
    }();
    return cls;
}

void KesTextEncoder::extend(const JSContextPtr &context)
{
    context->globalObject().setProperty(QStringLiteral("TextEncoder"),
                                        context->constructorForClass(nativeClass()),
                                        platform::JSPropertyAttribute::DontEnum);
}
