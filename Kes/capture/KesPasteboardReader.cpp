/*
 * Turns what the clipboard holds into strings, bytes and the map a grab returns. create() makes a
 * reader only over a usable clipboard, and readContentKinds() walks the type chain of each asked
 * kind, getting text through offeredStringForType() and stringForType(). Those go item by item
 * through the indexed dataForType(), which makes UTF-8 from an item's UTF-16 text when plain text
 * is missing. The indexed read depends on m_itemCount, so synchronize() has to run first; the
 * reads without an index do that themselves.
 */
#include "Kes/capture/KesPasteboardReader.h"

#include "XVKit/XVLog.h"

#include <QStringDecoder>

#include <QtEndian>

#include <exception>

namespace {

// UTF-16 decoding that fails on a broken sequence instead of putting in replacement characters.
std::optional<QString> decodeUtf16(QByteArrayView bytes, QStringConverter::Encoding encoding)
{
    // Half a code unit cannot be decoded: 3 bytes fail here as a whole instead of yielding one
    // character and a leftover.
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // A lone surrogate is no text either, though the decoder lets it through.
    if (decoder.hasError() || !text.isValidUtf16())
        return std::nullopt;
    return text;
}

// The types read as strings; any other is read as data.
const QStringList &stringReadableTypes()
{
    static const auto *types = new QStringList{platform::kPasteboardPlainTextType,
                                               platform::kPasteboardHtmlType, platform::kPasteboardRtfType};
    return *types;
}

} // namespace

KesPasteboardReader::KesPasteboardReader(std::shared_ptr<platform::Pasteboard> pasteboard)
    : m_pasteboard(std::move(pasteboard))
{}

KesPasteboardReaderPtr KesPasteboardReader::create(std::shared_ptr<platform::Pasteboard> pasteboard)
{
    // A null argument and a missing shared clipboard are both tolerated: the latter gets status -1
    // and ends in the same logged null result as a clipboard that reports an error.
    if (!pasteboard)
        pasteboard = platform::Pasteboard::shared();
    const int status = pasteboard ? pasteboard->status() : -1;
    if (status != 0) {
        XVLogError(QStringLiteral("Could not create a pasteboard reader (%@)"), status);
        return nullptr;
    }
    return KesPasteboardReaderPtr(new KesPasteboardReader(std::move(pasteboard)));
}

unsigned KesPasteboardReader::synchronize()
{
    // Clamped before the cast, since a count of -1 would otherwise become 4294967295 and let every
    // index through the range check.
    m_itemCount = unsigned(std::max(0, m_pasteboard->itemCount()));
    return m_itemCount;
}

std::optional<QByteArray> KesPasteboardReader::dataForType(const QString &type, unsigned index)
{
    if (index >= m_itemCount)
        return std::nullopt;
    const int item = int(index);
    // Only plain text has a substitute; any other type the item does not list gives none.
    if (!m_pasteboard->typesOfItem(item).contains(type))
        return type == platform::kPasteboardPlainTextType ? synthesizedUTF8DataForItem(index) : std::nullopt;
    return m_pasteboard->dataForType(item, type);
}

std::optional<QByteArray> KesPasteboardReader::dataForType(const QString &type)
{
    const unsigned count = synchronize();
    for (unsigned index = 0; index < count; ++index) {
        // An item whose data is present but empty ends the search too, because the optional is
        // set.
        if (std::optional<QByteArray> data = dataForType(type, index))
            return data;
    }
    return std::nullopt;
}

// Items without the type or with broken UTF-8 are left out, while empty ones keep their place:
// "a", empty, "b" gives "a\n\nb", but "a", undecodable, "b" gives "a\nb". A single empty item
// therefore gives an empty string, not none.
std::optional<QString> KesPasteboardReader::stringForType(const QString &type)
{
    const unsigned count = synchronize();
    if (count == 0)
        return std::nullopt;
    QStringList strings;
    for (unsigned index = 0; index < count; ++index) {
        const std::optional<QByteArray> data = dataForType(type, index);
        if (!data)
            continue;
        if (data->isEmpty()) {
            strings.append(QString(""));
            continue;
        }
        QByteArrayView bytes(*data);
        // The UTF-8 byte-order mark is cut per item, so that none ends up in the middle of the
        // joined text.
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes = bytes.sliced(3);
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString text = decoder.decode(bytes);
        if (decoder.hasError())
            continue;
        strings.append(text);
    }
    if (strings.isEmpty())
        return std::nullopt;
    return strings.join(u'\n');
}

std::optional<QByteArray> KesPasteboardReader::copyNativeFlavor(const QString &type, unsigned index)
{
    if (!m_pasteboard->isNativeType(int(index), type))
        return std::nullopt;
    return m_pasteboard->dataForType(int(index), type);
}

// The external form is preferred, and once it is there its result is final: if it fails to decode,
// the native form is not tried. For example FF FE 41 00 selects little-endian, decodes 41 00 to
// "A" and returns the single byte 41.
std::optional<QByteArray> KesPasteboardReader::synthesizedUTF8DataForItem(unsigned index)
{
    std::optional<QString> text;
    if (const auto external = copyNativeFlavor(platform::kPasteboardUtf16ExternalPlainTextType, index)) {
        // The byte-order mark decides; without one the external form is big-endian.
        QByteArrayView bytes(*external);
        QStringConverter::Encoding encoding = QStringConverter::Utf16BE;
        if (bytes.startsWith("\xFF\xFE")) {
            encoding = QStringConverter::Utf16LE;
            bytes = bytes.sliced(2);
        } else if (bytes.startsWith("\xFE\xFF")) {
            bytes = bytes.sliced(2);
        }
        text = decodeUtf16(bytes, encoding);
    } else if (const auto native = copyNativeFlavor(platform::kPasteboardUtf16PlainTextType, index)) {
        text =
            decodeUtf16(*native, QSysInfo::ByteOrder == QSysInfo::LittleEndian ? QStringConverter::Utf16LE
                                                                               : QStringConverter::Utf16BE);
    } else {
        return std::nullopt;
    }
    if (!text)
        return std::nullopt;
    // The native branch does not look for a mark itself, so one that is still in front is dropped
    // here for both forms.
    if (text->startsWith(QChar(0xFEFF)))
        text->remove(0, 1);
    // Empty text is returned as set but empty data, which stringForType() counts as an empty
    // string and not as a missing one.
    return text->isEmpty() ? QByteArray("") : text->toUtf8();
}

// Checks the clipboard's own type list first, so plain text that could be made from UTF-16 is
// found here only when the plain type is listed as well.
std::optional<QString> KesPasteboardReader::offeredStringForType(const QString &type)
{
    if (!m_pasteboard->types().contains(type))
        return std::nullopt;
    return stringForType(type);
}

QStringList KesPasteboardReader::typeChainForContentKind(unsigned kind)
{
    // This system has no web-archive format, so HTML falls back to RTF directly.
    switch (kind) {
    case KesContentKindPlainText:
        return {platform::kPasteboardPlainTextType};
    case KesContentKindRTF:
        return {platform::kPasteboardRtfType};
    case KesContentKindHTML:
        return {platform::kPasteboardHtmlType, platform::kPasteboardRtfType};
    // Combined bits land here too: 3 (plain and RTF) has no chain, so callers must split a set
    // into single kinds.
    default:
        return {};
    }
}

QVariantMap KesPasteboardReader::readContentKinds(unsigned kinds, const QString &plain,
                                                  const QStringList &offeredTypes)
{
    QVariantMap result;
    // The order matters for the shared RTF fallback. With kinds 6, RTF is captured first; if HTML
    // then turns out empty, its chain reaches RTF, finds it in the result and stops without
    // reading it again.
    for (const unsigned kind : {KesContentKindPlainText, KesContentKindRTF, KesContentKindHTML}) {
        if (!(kinds & kind))
            continue;
        for (const QString &type : typeChainForContentKind(kind)) {
            if (result.contains(type))
                break;
            if (type == platform::kPasteboardPlainTextType) {
                // The caller's text is stored as given, even when empty, and the clipboard is not
                // read again for it.
                result.insert(type, plain);
                break;
            }
            QVariant value;
            qsizetype length = 0;
            try {
                if (stringReadableTypes().contains(type)) {
                    if (const std::optional<QString> string = offeredStringForType(type)) {
                        value = *string;
                        length = string->size();
                    }
                } else if (offeredTypes.contains(type)) {
                    if (const std::optional<QByteArray> data = dataForType(type)) {
                        value = *data;
                        length = data->size();
                    }
                }
            } catch (const std::exception &exception) {
                XVLogError(QStringLiteral("Exception getting data from pasteboard for type %@. %@"), type,
                           QString::fromUtf8(exception.what()));
                // A zero length marks the type as having no value, so the loop moves on to the
                // next type of the chain, just as for an empty string.
                length = 0;
            }
            if (length > 0) {
                result.insert(type, value);
                break;
            }
        }
    }
    return result;
}
