/*
 * Turns old-style property list text into nested QVariant values with a recursive-descent parser.
 * fromText() decodes the bytes and hands the string to a Parser, whose parseDocument() reads one
 * value. parseValue() picks a reader by the first character, and the dictionary and array readers
 * call back into it for their contents. The readers share one cursor, m_pos, which only moves
 * forward. An invalid QVariant, an empty optional or false passes a failure up the call chain, and
 * the reason recorded where it happened ends up in the KesError.
 */
#include "Platform/plist/OpenStepPropertyList.h"

#include <QStringConverter>
#include <QStringDecoder>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace platform {

namespace {

// Deep enough for any real file, shallow enough that hostile input cannot exhaust the stack.
constexpr int kMaxNestingDepth = 512;
constexpr int kMaxUnicodeEscapeDigits = 4;
constexpr int kMaxOctalEscapeDigits = 3;

// The reason is a sentence fragment without a full stop, because it is placed after a colon and
// the template adds the stop.
KesErrorPtr makeError(const QString &reason)
{
    return KesError::make(
        QStringLiteral("KestrixErrorDomain"), -1,
        {{KesLocalizedDescriptionKey,
          QStringLiteral("The old-style property list couldn't be read: %1.").arg(reason)}});
}

// ASCII only. The null QChar that peek() gives at the end of the text is not accepted. "/" is
// accepted, so a comment is recognised only between tokens: a//b is one string.
bool isUnquotedCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '$' || u == '+' || u == '/' || u == ':' || u == '.' || u == '-';
}

// Gives -1 for anything that is no hex digit, including the null QChar from peek() at the end, so
// digit loops stop there without a separate test.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Good for one document, as the cursor and the error are never reset. Apart from parseValue(),
// which skips leading space itself, each value reader expects m_pos on the first character of its
// construct. On success it leaves m_pos just past the last one, and trailing space is left to the
// caller.
class Parser {
public:
    explicit Parser(const QString &text) : m_text(text) {}

    QVariant parseDocument()
    {
        if (!skipSpaceAndComments())
            return {};
        if (atEnd()) {
            fail(QStringLiteral("the text holds no value"));
            return {};
        }
        QVariant value = parseValue();
        // No value in this format maps to an invalid QVariant, so invalid can only mean failure,
        // with the reason already recorded.
        if (!value.isValid() || !skipSpaceAndComments())
            return {};
        // For example, a = b; without braces reads the string a and then fails here at the "=".
        if (!atEnd()) {
            failHere(QStringLiteral("unexpected text after the value"));
            return {};
        }
        return value;
    }

    const QString &errorReason() const { return m_error; }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    // Gives a null QChar past the end, so looking ahead needs no bounds check. A NUL in the text
    // looks the same, which is why loops test atEnd() as well.
    QChar peek(qsizetype ahead = 0) const
    {
        return m_pos + ahead < m_text.size() ? m_text.at(m_pos + ahead) : QChar();
    }

    int lineAt(qsizetype pos) const
    {
        return 1 + static_cast<int>(QStringView(m_text).left(pos).count(QLatin1Char('\n')));
    }

    // The first reason is kept; a later one does not replace it.
    void fail(const QString &reason)
    {
        if (m_error.isEmpty())
            m_error = reason;
    }
    void failAt(qsizetype pos, const QString &reason)
    {
        fail(QStringLiteral("%1 on line %2").arg(reason).arg(lineAt(pos)));
    }
    void failHere(const QString &reason) { failAt(m_pos, reason); }

    // False on an unterminated block comment.
    bool skipSpaceAndComments()
    {
        while (!atEnd()) {
            const QChar c = peek();
            if (c.isSpace()) {
                ++m_pos;
            } else if (c == QLatin1Char('/') && peek(1) == QLatin1Char('/')) {
                while (!atEnd() && peek() != QLatin1Char('\n'))
                    ++m_pos;
            } else if (c == QLatin1Char('/') && peek(1) == QLatin1Char('*')) {
                const qsizetype start = m_pos;
                const qsizetype close = m_text.indexOf(QLatin1String("*/"), m_pos + 2);
                if (close < 0) {
                    failAt(start, QStringLiteral("unterminated comment"));
                    return false;
                }
                m_pos = close + 2;
            } else {
                break;
            }
        }
        return true;
    }

    QVariant parseValue()
    {
        if (!skipSpaceAndComments())
            return {};
        if (atEnd()) {
            failHere(QStringLiteral("unexpected end of text"));
            return {};
        }
        const QChar c = peek();
        if (c == QLatin1Char('{') || c == QLatin1Char('(')) {
            // The depth counts the containers already open, so 512 may be nested and the next one
            // is refused before recursing into it.
            if (m_depth >= kMaxNestingDepth) {
                failHere(QStringLiteral("values nested too deeply"));
                return {};
            }
            ++m_depth;
            QVariant value = c == QLatin1Char('{') ? parseDictionary() : parseArray();
            --m_depth;
            return value;
        }
        if (c == QLatin1Char('<'))
            return parseData();
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || isUnquotedCharacter(c)) {
            std::optional<QString> string = parseString();
            return string ? QVariant(*string) : QVariant();
        }
        failHere(QStringLiteral("unexpected character \"%1\"").arg(c));
        return {};
    }

    // Reads dictionary keys as well as string values. The optional keeps an empty quoted string,
    // which is legal, apart from a failure.
    std::optional<QString> parseString()
    {
        const QChar c = peek();
        if (c == QLatin1Char('"') || c == QLatin1Char('\''))
            return parseQuotedString();
        if (!isUnquotedCharacter(c)) {
            failHere(atEnd() ? QStringLiteral("unexpected end of text")
                             : QStringLiteral("expected a string, found \"%1\"").arg(c));
            return std::nullopt;
        }
        const qsizetype start = m_pos;
        while (!atEnd() && isUnquotedCharacter(peek()))
            ++m_pos;
        return m_text.mid(start, m_pos - start);
    }

    // Ends only at the kind of quote it began with, so the other kind needs no escape inside. Line
    // breaks in the string are kept.
    std::optional<QString> parseQuotedString()
    {
        const qsizetype start = m_pos;
        const QChar quote = peek();
        ++m_pos;
        QString result(QLatin1String(""));
        while (!atEnd()) {
            const QChar c = peek();
            ++m_pos;
            if (c == quote)
                return result;
            if (c != QLatin1Char('\\')) {
                result.append(c);
                continue;
            }
            // A backslash as the last character is reported as an unterminated string. This also
            // guarantees that appendEscape() has a character to read.
            if (atEnd())
                break;
            if (!appendEscape(&result))
                return std::nullopt;
        }
        failAt(start, QStringLiteral("unterminated string"));
        return std::nullopt;
    }

    // m_pos is just after the backslash.
    bool appendEscape(QString *result)
    {
        // Points at the backslash, so that errors name the line where the escape begins.
        const qsizetype escapeStart = m_pos - 1;
        const QChar c = peek();
        ++m_pos;
        switch (c.unicode()) {
        case 'a':
            result->append(QChar(0x07));
            return true;
        case 'b':
            result->append(QChar(0x08));
            return true;
        case 'f':
            result->append(QChar(0x0c));
            return true;
        case 'n':
            result->append(QChar(0x0a));
            return true;
        case 'r':
            result->append(QChar(0x0d));
            return true;
        case 't':
            result->append(QChar(0x09));
            return true;
        case 'v':
            result->append(QChar(0x0b));
            return true;
        case 'U':
        case 'u': {
            char16_t unit = 0;
            int digits = 0;
            // Takes as many hex digits as follow, up to four: \U41 before a "g" gives 0x41, but
            // before a "b" it gives 0x41b. Four digits at most fit a char16_t exactly. A character
            // beyond U+FFFF takes two escapes, whose surrogate units end up side by side in the
            // string.
            while (digits < kMaxUnicodeEscapeDigits && hexValue(peek()) >= 0) {
                unit = static_cast<char16_t>(unit * 16 + hexValue(peek()));
                ++m_pos;
                ++digits;
            }
            if (digits == 0) {
                failAt(escapeStart, QStringLiteral("\\U escape without hex digits"));
                return false;
            }
            result->append(QChar(unit));
            return true;
        }
        default:
            break;
        }
        if (c >= QLatin1Char('0') && c <= QLatin1Char('7')) {
            int value = c.unicode() - '0';
            // Starts at 1 because the first digit is already in value. \1012 reads 1, 8, 65 and
            // stops, giving "A" followed by a plain "2".
            for (int digits = 1;
                 digits < kMaxOctalEscapeDigits && peek() >= QLatin1Char('0') && peek() <= QLatin1Char('7');
                 ++digits) {
                value = value * 8 + (peek().unicode() - '0');
                ++m_pos;
            }
            // Three octal digits reach 511, so \400 (256) and above are refused instead of being
            // cut down to a byte.
            if (value > 0xff) {
                failAt(escapeStart, QStringLiteral("octal escape above \\377"));
                return false;
            }
            result->append(QChar(static_cast<char16_t>(value)));
            return true;
        }
        // \" \' \\ and any other character stand for themselves.
        result->append(c);
        return true;
    }

    // Entered with m_pos on the "{". The result is a QVariantMap, ordered by key, so the order of
    // the entries in the text is lost.
    QVariant parseDictionary()
    {
        ++m_pos; // {
        QVariantMap map;
        for (;;) {
            if (!skipSpaceAndComments())
                return {};
            if (atEnd()) {
                failHere(QStringLiteral("unterminated dictionary"));
                return {};
            }
            if (peek() == QLatin1Char('}')) {
                ++m_pos;
                return map;
            }
            // Calls parseString() and not parseValue(), so a key can only be a string, never a
            // container or data.
            std::optional<QString> key = parseString();
            if (!key)
                return {};
            if (!skipSpaceAndComments())
                return {};
            // At the end of the text peek() is a null QChar, so a dictionary cut off here fails
            // this test too.
            if (peek() != QLatin1Char('=')) {
                failHere(QStringLiteral("expected \"=\" after the key \"%1\"").arg(*key));
                return {};
            }
            ++m_pos;
            QVariant value = parseValue();
            if (!value.isValid())
                return {};
            if (!skipSpaceAndComments())
                return {};
            if (peek() != QLatin1Char(';')) {
                failHere(QStringLiteral("expected \";\" after the value of \"%1\"").arg(*key));
                return {};
            }
            ++m_pos;
            map.insert(*key, value);
        }
    }

    QVariant parseArray()
    {
        ++m_pos; // (
        QVariantList list;
        if (!skipSpaceAndComments())
            return {};
        // The empty array is handled before the loop, which expects a value first; "(,)" therefore
        // fails in parseValue().
        if (peek() == QLatin1Char(')')) {
            ++m_pos;
            return list;
        }
        for (;;) {
            QVariant value = parseValue();
            if (!value.isValid())
                return {};
            list.append(value);
            if (!skipSpaceAndComments())
                return {};
            if (peek() == QLatin1Char(')')) {
                ++m_pos;
                return list;
            }
            if (peek() != QLatin1Char(',')) {
                failHere(atEnd() ? QStringLiteral("unterminated array")
                                 : QStringLiteral("expected \",\" or \")\" in an array"));
                return {};
            }
            ++m_pos;
            if (!skipSpaceAndComments())
                return {};
            // Checking for ")" again after the comma is what allows "(a, b,)". In "(a,,b)" the
            // second comma reaches parseValue() and is refused.
            if (peek() == QLatin1Char(')')) {
                ++m_pos;
                return list;
            }
        }
    }

    QVariant parseData()
    {
        const qsizetype start = m_pos;
        ++m_pos; // <
        QByteArray bytes("");
        // The first digit of a pair until its partner arrives, or -1 when none is waiting. For
        // "0fbd", 0 waits, f makes 0x0f, b waits and d makes 11 * 16 + 13 = 0xbd.
        int high = -1;
        while (!atEnd()) {
            const QChar c = peek();
            if (c == QLatin1Char('>')) {
                ++m_pos;
                if (high >= 0) {
                    failAt(start, QStringLiteral("odd number of hex digits in data"));
                    return {};
                }
                return bytes;
            }
            ++m_pos;
            // White space is skipped even between the two digits of one byte. Comments are not
            // recognised in data: a "/" fails as a non-hex character.
            if (c.isSpace())
                continue;
            const int digit = hexValue(c);
            if (digit < 0) {
                // m_pos has already moved past the character, hence the step back.
                failAt(m_pos - 1, QStringLiteral("\"%1\" in data").arg(c));
                return {};
            }
            if (high < 0) {
                high = digit;
            } else {
                bytes.append(static_cast<char>(high * 16 + digit));
                high = -1;
            }
        }
        failAt(start, QStringLiteral("unterminated data"));
        return {};
    }

    // A reference, not a copy: the string must outlive the parser, so never construct one from a
    // temporary.
    const QString &m_text;
    qsizetype m_pos = 0;
    int m_depth = 0;
    // Empty until something fails. Each path that returns failure records a reason first, and
    // fromText() relies on that for its message.
    QString m_error;
};

} // namespace

// Writes *error only on failure and leaves it untouched on success, so callers should judge by the
// returned value.
QVariant OpenStepPropertyList::fromText(const QByteArray &text, KesErrorPtr *error)
{
    // Only a byte-order mark tells UTF-16 apart; everything else is read as UTF-8.
    const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(text);
    QStringDecoder decoder(marked.value_or(QStringConverter::Utf8));
    const QString decoded = decoder(text);
    // QStringDecoder converts lazily, when its result is assigned to a QString. The assignment
    // above must therefore stay a real QString and come before this check, or errors would go
    // unnoticed.
    if (decoder.hasError()) {
        if (error)
            *error = makeError(QStringLiteral("the text isn't valid UTF-8 or UTF-16"));
        return {};
    }
    Parser parser(decoded);
    QVariant value = parser.parseDocument();
    if (!value.isValid() && error)
        *error = makeError(parser.errorReason());
    return value;
}

} // namespace platform
