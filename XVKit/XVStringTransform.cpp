/*
 * Converts, measures and recognises text without keeping state between calls. The helpers at the
 * top do the character-level work: one hex digit reader serves both percent decoding and hex
 * numbers, one trimmer serves both trimming methods, and a cursor class reads time stamps piece by
 * piece. Failure is mostly told by a null string or an empty optional, so several methods take
 * care to keep an empty result distinct from a null one.
 */
#include "XVKit/XVStringTransform.h"

#include "XVKit/XVLinkDetector.h"

#include <QApplication>
#include <QFont>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <QUrlQuery>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

constexpr char16_t kFirstCombiningUnit = 0x0300;
// Equals the lowest bound in the table below, so text with no code point from here up can't
// contain a match.
constexpr char32_t kFirstKana = 0x3040;

struct CodePointRange {
    char32_t first;
    char32_t last;
};

// Kana, CJK ideographs (with extensions A to D) and the half- and full-width forms, bounds inclusive.
constexpr CodePointRange kChineseJapaneseRanges[] = {
    {0x3040, 0x309F}, {0x30A0, 0x30FF},   {0x31F0, 0x32FF},   {0x3400, 0x4DB5},   {0x4E00, 0x9FCC},
    {0xFF00, 0xFFEF}, {0x1B000, 0x1B0FF}, {0x20000, 0x2A6D6}, {0x2A700, 0x2B734}, {0x2B740, 0x2B81D},
};

bool isChineseOrJapanese(char32_t codePoint)
{
    return std::any_of(std::begin(kChineseJapaneseRanges), std::end(kChineseJapaneseRanges),
                       [&](const CodePointRange &r) { return codePoint >= r.first && codePoint <= r.last; });
}

// Calls f with each code point; a lone surrogate counts as the code point of its unit.
template <typename F> void forEachCodePoint(QStringView text, F &&f)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The bound on i + 1 keeps a high surrogate at the very end from reading past the text.
        // U+20000, stored as D840 DC00, gives one call, and the extra step then skips its second
        // unit.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            f(QChar::surrogateToUcs4(c, text.at(i + 1)));
            ++i;
        } else {
            f(char32_t(c.unicode()));
        }
    }
}

// Returns 0 to 15, or -1 for anything else. urlDecode treats -1 as an error, while hexIntegerValue
// treats it as the end of the number.
int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

QString trimmed(const QString &string, bool (*inSet)(char16_t))
{
    qsizetype start = 0;
    qsizetype end = string.size();
    while (start < end && inSet(string.at(start).unicode()))
        ++start;
    // Stopping at start rather than 0 keeps the two loops from crossing when every unit is in the
    // set; such text leaves start equal to end and gives an empty result.
    while (end > start && inSet(string.at(end - 1).unicode()))
        --end;
    // Untouched text is returned as it is, which also keeps a null string null.
    if (start == 0 && end == string.size())
        return string;
    return string.mid(start, end - start);
}

bool isWhitespaceOrNewline(char16_t unit)
{
    return XVCharacterSet::isWhitespace(unit) || XVCharacterSet::isNewline(unit);
}

XVAttributedString menuString(const QString &string, bool italic)
{
    QFont font = QApplication::font("QMenu");
    if (italic)
        font.setItalic(true);
    else
        font.setBold(true);
    QTextCharFormat format;
    format.setFont(font);
    return XVAttributedString(string, format);
}

// A cursor over one time stamp. Parsing by hand, per call, keeps RFC3339DateValue free of shared state:
// one formatter reconfigured for each attempt is unsafe as soon as two threads parse at once.
class TimestampReader {
public:
    explicit TimestampReader(QStringView text) : m_text(text) {}

    bool atEnd() const { return m_pos == m_text.size(); }

    // Moves the cursor only on a match, so an optional character can be tried and its result
    // ignored.
    bool literal(QChar c)
    {
        if (m_pos < m_text.size() && m_text.at(m_pos) == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // Needs exactly count ASCII digits. On failure the cursor stays after the digits already read,
    // so a caller has to give up on the text instead of trying something else from there.
    std::optional<int> digits(int count)
    {
        int value = 0;
        for (int i = 0; i < count; ++i) {
            if (m_pos >= m_text.size() || !isAsciiDigit(m_text.at(m_pos)))
                return std::nullopt;
            value = value * 10 + (m_text.at(m_pos++).unicode() - u'0');
        }
        return value;
    }

    /// One or more digits read as a fraction of a second, in whole milliseconds (later digits dropped).
    std::optional<int> fractionMilliseconds()
    {
        const qsizetype start = m_pos;
        int milliseconds = 0;
        while (m_pos < m_text.size() && isAsciiDigit(m_text.at(m_pos))) {
            if (m_pos - start < 3)
                milliseconds = milliseconds * 10 + (m_text.at(m_pos).unicode() - u'0');
            ++m_pos;
        }
        const qsizetype count = m_pos - start;
        if (count == 0)
            return std::nullopt;
        // Pads short fractions to three places: ".5" is read as 5 and becomes 500, ".25" becomes
        // 250, while ".123456" already stopped at 123.
        for (qsizetype i = count; i < 3; ++i)
            milliseconds *= 10;
        return milliseconds;
    }

    /// "+HHMM", "-HHMM", "+HH:MM" or "-HH:MM", in seconds east of UTC.
    std::optional<int> offsetSeconds()
    {
        int sign = 0;
        if (literal(u'+'))
            sign = 1;
        else if (literal(u'-'))
            sign = -1;
        else
            return std::nullopt;
        const auto hours = digits(2);
        // The colon is optional, so the result is ignored: "+0530" and "+05:30" both give 5 * 3600
        // + 30 * 60 = 19800.
        literal(u':');
        const auto minutes = digits(2);
        if (!hours || !minutes || *hours > 23 || *minutes > 59)
            return std::nullopt;
        return sign * (*hours * 3600 + *minutes * 60);
    }

private:
    static bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

    QStringView m_text;
    qsizetype m_pos = 0;
};

// One of the accepted shapes: "yyyy-MM-ddTHH:mm:ss", then optionally ".fraction", then optionally an offset;
// the whole text must be used.
std::optional<QDateTime> parseTimestamp(QStringView text, bool withFraction, bool withOffset)
{
    TimestampReader reader(text);
    const auto year = reader.digits(4);
    if (!year || !reader.literal(u'-'))
        return std::nullopt;
    const auto month = reader.digits(2);
    if (!month || !reader.literal(u'-'))
        return std::nullopt;
    const auto day = reader.digits(2);
    if (!day || !reader.literal(u'T'))
        return std::nullopt;
    const auto hour = reader.digits(2);
    if (!hour || !reader.literal(u':'))
        return std::nullopt;
    const auto minute = reader.digits(2);
    if (!minute || !reader.literal(u':'))
        return std::nullopt;
    const auto second = reader.digits(2);
    if (!second)
        return std::nullopt;
    int milliseconds = 0;
    if (withFraction) {
        // The point is required in this shape, and so is at least one digit after it; without
        // either, the shape fails and the caller tries the next.
        const auto fraction = reader.literal(u'.') ? reader.fractionMilliseconds() : std::nullopt;
        if (!fraction)
            return std::nullopt;
        milliseconds = *fraction;
    }
    int offset = 0;
    if (withOffset) {
        const auto parsed = reader.offsetSeconds();
        if (!parsed)
            return std::nullopt;
        offset = *parsed;
    }
    // Leftover text rejects the shape. Without this test the shape with neither fraction nor
    // offset would accept any longer stamp and silently drop its tail.
    if (!reader.atEnd())
        return std::nullopt;

    const QDate date(*year, *month, *day);
    const QTime time(*hour, *minute, *second, milliseconds);
    // The reader checks only digit counts, so impossible values are caught here: February 30, hour
    // 24 or second 60 give no date.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // The offset counts seconds east of UTC, so it is subtracted: 12:30:00 at +02:00 has offset
    // 7200 and becomes 10:30:00 UTC.
    return QDateTime(date, time, Qt::UTC).addSecs(-offset);
}

} // namespace

QString XVStringTransform::withDefaultsPrefix(const QString &string)
{
    return QStringLiteral("defaults.") + string;
}

QString XVStringTransform::withValuesPrefix(const QString &string)
{
    return QStringLiteral("values.") + string;
}

QString XVStringTransform::urlDecode(const QString &string)
{
    if (string.isNull())
        return QString();
    // Plus signs must be replaced before the escapes are decoded. In the other order a "%2B",
    // which stands for a real plus, would end up as a space.
    const QByteArray encoded = QString(string).replace(u'+', u' ').toUtf8();
    QByteArray decoded;
    decoded.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded.at(i);
        if (c != '%') {
            decoded.append(c);
            continue;
        }
        // An escape needs two more bytes. "%41" passes with i = 0 and size 3, while a text ending
        // in "%4" or "%" is malformed.
        if (i + 2 >= encoded.size())
            return QString();
        const int high = hexDigitValue(QLatin1Char(encoded.at(i + 1)));
        const int low = hexDigitValue(QLatin1Char(encoded.at(i + 2)));
        if (high < 0 || low < 0)
            return QString();
        // Bytes are gathered first and decoded together afterwards, because one character may span
        // several escapes: "%C3%A9" gives the bytes C3 A9, which are a single "é".
        decoded.append(char(high * 16 + low));
        i += 2;
    }
    // Stateless makes a sequence cut off at the end an error; otherwise the decoder would hold it
    // back, waiting for more input.
    QStringDecoder toUtf16(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder's result is converted lazily, so naming the type QString matters: it runs the
    // conversion here, before hasError is asked.
    const QString text = toUtf16(decoded);
    if (toUtf16.hasError())
        return QString();
    // Null means failure to the caller, so successfully decoded empty text must be returned as a
    // non-null string.
    return text.isNull() ? QStringLiteral("") : text;
}

QVariantMap XVStringTransform::parseQuery(const QString &string)
{
    // Any fixed absolute https URL does; only its query is read.
    const QUrl url(QStringLiteral("https://query.invalid/dummy?") + string, QUrl::StrictMode);
    // Strict mode doesn't repair its input, so text that isn't legal in a URL, such as a percent
    // sign without two hex digits, ends here.
    if (!url.isValid())
        return QVariantMap();
    QVariantMap pairs;
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    // An item without "=" has a null value. It is stored as an empty, non-null string, which
    // queryBoolValue reads as on; a null one would read as off.
    for (const auto &[name, value] : items)
        pairs.insert(name, value.isNull() ? QStringLiteral("") : value);
    return pairs;
}

bool XVStringTransform::queryBoolValue(const QString &string)
{
    // This test has to come first, because isEmpty is also true for a null string.
    if (string.isNull())
        return false;
    return string.isEmpty() || string == u"1";
}

QString XVStringTransform::removePrefix(const QString &string, const QString &prefix)
{
    if (string.isNull() || !string.startsWith(prefix))
        return QString();
    // Text equal to the prefix gives an empty string that isn't null, so it stays distinct from
    // the null result for no match.
    return string.mid(prefix.size());
}

QString XVStringTransform::stringByRemovingPrefix(const QString &string, const QString &prefix)
{
    return string.startsWith(prefix) ? string.mid(prefix.size()) : string;
}

QString XVStringTransform::stringByReplacingCharactersInSet(const QString &string, const XVCharacterSet &set,
                                                            const QString &replacement)
{
    // One pass front to back: the same result as replacing from the back, without shifting the text.
    QString result;
    result.reserve(string.size());
    bool changed = false;
    for (QChar c : string) {
        if (set.contains(c)) {
            result += replacement;
            changed = true;
        } else {
            result += c;
        }
    }
    // Returning the original when nothing matched shares its data and keeps a null string null.
    return changed ? result : string;
}

QString XVStringTransform::stringByRemovingCharactersInSet(const QString &string, const XVCharacterSet &set)
{
    return stringByReplacingCharactersInSet(string, set, QString());
}

QStringList XVStringTransform::lines(const QString &string)
{
    QStringList result;
    qsizetype start = 0;
    for (qsizetype i = 0; i < string.size(); ++i) {
        if (XVCharacterSet::isNewline(string.at(i).unicode())) {
            result.append(string.mid(start, i - start));
            start = i + 1;
        }
    }
    // The rest is added even when it is empty, so the list has one entry more than the text has
    // newline units: "a\n" gives "a" and "", and empty text gives one empty entry.
    result.append(string.mid(start));
    return result;
}

QString XVStringTransform::stringByTrimmingWhitespace(const QString &string)
{
    return trimmed(string, &XVCharacterSet::isWhitespace);
}

QString XVStringTransform::stringByTrimmingWhitespaceAndNewlines(const QString &string)
{
    return trimmed(string, &isWhitespaceOrNewline);
}

qsizetype XVStringTransform::characterCount(const QString &string)
{
    // Below U+0300 every code point is one unit and its own character, except that CR LF is one
    // character; surrogates lie far above. Such text is counted without segmenting it.
    const bool simple = std::all_of(string.cbegin(), string.cend(),
                                    [](QChar c) { return c.unicode() < kFirstCombiningUnit; });
    // For example, "a\r\nb" has 4 units and one CR LF pair, which makes 3 characters.
    if (simple)
        return string.size() - string.count(QLatin1String("\r\n"));
    // The finder starts at position 0, so each further boundary closes one cluster. An "e"
    // followed by U+0301 has a single boundary after it and counts as 1.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

bool XVStringTransform::stringIsChineseOrJapanese(const QString &string)
{
    bool mayHaveAny = false;
    qsizetype count = 0;
    forEachCodePoint(string, [&](char32_t codePoint) {
        if (codePoint >= kFirstKana)
            mayHaveAny = true;
        if (isChineseOrJapanese(codePoint))
            ++count;
    });
    // The count is in code points and the limit in units. With 25 units the limit is 2, so 3
    // matches are needed; below 10 units it is 0 and one match is enough. Empty text gives 0 > 0,
    // hence false.
    return mayHaveAny && count > string.size() / 10;
}

qsizetype XVStringTransform::wordCount(const QString &string, bool countLetters)
{
    qsizetype words = 0;
    qsizetype letters = 0;
    qsizetype current = 0;
    for (QChar c : string) {
        if (isWhitespaceOrNewline(c.unicode())) {
            if (current > 0)
                ++words;
            current = 0;
        } else {
            ++current;
            ++letters;
        }
    }
    // A word that runs up to the end has no separator after it to close it in the loop. "ab c"
    // gives 2 words and 3 letters.
    if (current > 0)
        ++words;
    return countLetters ? letters : words;
}

std::uint32_t XVStringTransform::hexIntegerValue(const QString &string)
{
    qsizetype i = 0;
    while (i < string.size() && XVCharacterSet::isWhitespace(string.at(i).unicode()))
        ++i;
    // The prefix is skipped only when both of its characters are there, so a lone "0" is still
    // read as a digit. "0x" with nothing after it gives 0.
    if (i + 1 < string.size() && string.at(i) == u'0' &&
        (string.at(i + 1) == u'x' || string.at(i + 1) == u'X'))
        i += 2;
    std::uint64_t value = 0;
    for (; i < string.size(); ++i) {
        const int digit = hexDigitValue(string.at(i));
        if (digit < 0)
            break;
        // The value is at most 0xFFFFFFFF before this step, so 64 bits hold the product, and
        // testing after each digit keeps that true however long the text is.
        value = value * 16 + std::uint64_t(digit);
        if (value > std::numeric_limits<std::uint32_t>::max())
            return std::numeric_limits<std::uint32_t>::max();
    }
    return std::uint32_t(value);
}

double XVStringTransform::hexColorValue(const QString &string)
{
    // "FF" gives 1.0 and "80" gives 128 / 255, about 0.502. More than two significant digits give
    // a result above 1, as nothing is clamped.
    return hexIntegerValue(string) / 255.0;
}

std::optional<QUrl> XVStringTransform::URLValue(const QString &string)
{
    const QString text = stringByTrimmingWhitespaceAndNewlines(string);
    if (text.isEmpty())
        return std::nullopt;
    const auto link = XVLinkDetector::firstLink(text);
    // The link has to start at 0 and cover the whole trimmed text. A link after a leading word has
    // a location above 0 and is refused.
    if (!link || link->location != 0 || link->length != text.size())
        return std::nullopt;
    return link->url;
}

std::optional<QDateTime> XVStringTransform::RFC3339DateValue(const QString &string)
{
    // Upper case lets "t" and "z" through as well. "Z" then becomes a zero offset, so the offset
    // reader needs no case of its own for it.
    const QString text = string.toUpper().replace(u'Z', QStringLiteral("-0000"));
    // The accepted shapes in the order they are tried: whole seconds with an offset, fractional seconds
    // with an offset, whole seconds without one (read as UTC).
    static constexpr std::pair<bool, bool> kShapes[] = {{false, true}, {true, true}, {false, false}};
    // Each shape must use up the whole text, so no two can match the same stamp; a failed attempt
    // leaves nothing behind, as each has its own reader.
    for (const auto &[withFraction, withOffset] : kShapes) {
        if (auto date = parseTimestamp(text, withFraction, withOffset))
            return date;
    }
    return std::nullopt;
}

QString XVStringTransform::foldedString(const QString &string)
{
    // Composed and decomposed spellings meet here: "É" becomes "e" followed by U+0301, the same as
    // an "E" already followed by that mark, but different from a plain "e".
    return string.normalized(QString::NormalizationForm_D).toCaseFolded();
}

XVAttributedString XVStringTransform::italicMenuString(const QString &string)
{
    return menuString(string, true);
}

XVAttributedString XVStringTransform::boldMenuString(const QString &string)
{
    return menuString(string, false);
}
