/*
 * Turns a charset name into a choice of decoder and decodes bytes with it. forCharset() settles on
 * a name and a flag that says whether decode() uses iconv or Qt's QStringDecoder; the object keeps
 * no converter, so decode() opens a fresh one per call. Both routes are strict: invalid bytes give
 * nullopt instead of replacement characters, and the caller chooses the fallback.
 */
#include "Kes/runtime/KesTextEncoding.h"

#include <QStringDecoder>

#include <cerrno>
#include <iconv.h>

namespace {

// Qt's own decoders, under the names HTTP answers use for them.
std::optional<QStringConverter::Encoding> qtEncoding(const QString &lower)
{
    // The comparisons are exact, so the name must arrive trimmed and in lower case, as
    // forCharset() passes it.
    if (lower == u"utf-8" || lower == u"utf8")
        return QStringConverter::Utf8;
    if (lower == u"iso-8859-1" || lower == u"iso8859-1" || lower == u"latin1" || lower == u"latin-1" ||
        lower == u"iso_8859-1" || lower == u"l1")
        return QStringConverter::Latin1;
    if (lower == u"utf-16")
        return QStringConverter::Utf16;
    if (lower == u"utf-16le")
        return QStringConverter::Utf16LE;
    if (lower == u"utf-16be")
        return QStringConverter::Utf16BE;
    if (lower == u"utf-32")
        return QStringConverter::Utf32;
    if (lower == u"utf-32le")
        return QStringConverter::Utf32LE;
    if (lower == u"utf-32be")
        return QStringConverter::Utf32BE;
    return std::nullopt;
}

// Probes by opening a converter and closing it at once, which keeps forCharset() from storing a
// name that iconv refuses.
bool iconvKnows(const QByteArray &name)
{
    iconv_t converter = iconv_open("UTF-8", name.constData());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(converter);
    return true;
}

// Converts to UTF-8 in a growing buffer, then to QString. Once iconv_open() has succeeded, success
// and failure both pass through the one iconv_close().
std::optional<QString> iconvDecode(const QByteArray &charset, const QByteArray &data)
{
    iconv_t converter = iconv_open("UTF-8", charset.constData());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    QByteArray output;
    // Four output bytes per input byte plus some slack: 100 bytes get 416. The E2BIG branch covers
    // text that needs more.
    output.resize(data.size() * 4 + 16);
    char *in = const_cast<char *>(data.constData());
    std::size_t inLeft = static_cast<std::size_t>(data.size());
    char *out = output.data();
    std::size_t outLeft = static_cast<std::size_t>(output.size());
    bool ok = true;
    while (inLeft > 0) {
        // iconv advances both pointers and both counters, so the call after an E2BIG goes on where
        // this one stopped.
        if (iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1))
            continue;
        if (errno == E2BIG) {
            // resize() may move the buffer, so the offset is taken first and the write pointer
            // rebuilt from it.
            const qsizetype used = out - output.data();
            output.resize(output.size() * 2);
            out = output.data() + used;
            outLeft = static_cast<std::size_t>(output.size() - used);
            continue;
        }
        // EILSEQ or EINVAL: bytes that are not text in the charset, or a cut-off sequence.
        ok = false;
        break;
    }
    if (ok) {
        // Flushes a stateful encoding's shift state.
        if (iconv(converter, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1))
            ok = false;
    }
    iconv_close(converter);
    if (!ok)
        return std::nullopt;
    // Cuts the unused tail, which would otherwise be decoded as text.
    output.resize(out - output.data());
    return QString::fromUtf8(output);
}

} // namespace

KesTextEncoding::KesTextEncoding() : m_name(QStringLiteral("UTF-8")) {}

KesTextEncoding::KesTextEncoding(QString name, bool viaIconv) : m_name(std::move(name)), m_viaIconv(viaIconv)
{}

KesTextEncoding KesTextEncoding::utf8()
{
    return KesTextEncoding();
}

KesTextEncoding KesTextEncoding::latin1()
{
    return KesTextEncoding(QStringLiteral("ISO-8859-1"), false);
}

KesTextEncoding KesTextEncoding::forCharset(const QString &charset)
{
    const QString lower = charset.trimmed().toLower();
    if (lower.isEmpty())
        return utf8();
    if (const std::optional<QStringConverter::Encoding> encoding = qtEncoding(lower)) {
        if (*encoding == QStringConverter::Utf8)
            return utf8();
        if (*encoding == QStringConverter::Latin1)
            return latin1();
        // Stores Qt's own spelling, which decode() feeds back to encodingForName().
        return KesTextEncoding(QString::fromLatin1(QStringConverter::nameForEncoding(*encoding)), false);
    }
    // Names reach iconv only when they look like charset names, never as options ("//IGNORE").
    for (QChar c : lower) {
        if (!(c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.' || c == u':') || c.unicode() > 127)
            return utf8();
    }
    const QByteArray name = lower.toLatin1();
    if (iconvKnows(name))
        return KesTextEncoding(QString::fromLatin1(name), true);
    return utf8();
}

std::optional<QString> KesTextEncoding::decode(const QByteArray &data) const
{
    if (m_viaIconv)
        return iconvDecode(m_name.toLatin1(), data);
    std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForName(m_name.toLatin1());
    if (!encoding)
        return std::nullopt;
    // Stateless makes a cut-off sequence at the end of the data an error; otherwise the decoder
    // would hold it back for a next call.
    QStringDecoder decoder(*encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}
