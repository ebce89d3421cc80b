/*
 * Compares, shortens and escapes text, makes identifiers, coerces loosely typed values and builds
 * styled text. The coercing functions test the stored type instead of converting, so a number is
 * not turned into a string or a string into a number; an unfit value gives a fixed fallback.
 * Styled text is assembled by appending runs, each with its own character format. The collator is
 * kept per thread and the regular expressions are built once, on first use.
 */
#include "XVKit/XVStringUtils.h"

#include "Platform/foundation/VariantKinds.h"
#include "Platform/uti/UniformTypeTable.h"
#include "XVKit/XVCharacterSet.h"
#include "XVKit/XVULIDGenerator.h"

#include <QApplication>
#include <QCollator>
#include <QFont>
#include <QPalette>
#include <QRegularExpression>
#include <QUuid>

#include <limits>

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

// RFC 2396: unreserved marks and reserved characters; letters and digits are checked apart.
constexpr char kLegalUrlPunctuation[] = "-_.!~*'();/?:@&=+$,";
// isLegalUrlByte lets all of these through, yet inside a query value they could be read as
// separators. Escaping them turns "a&b=c" into "a%26b%3Dc".
constexpr char kQueryValueExtraCharacters[] = ";/?:@&=+$,";

// Bytes from 0x80 up match nothing here, so each byte of a non-ASCII character is escaped. The
// percent sign isn't legal either, so text that already holds escapes is escaped again: "%20"
// becomes "%2520".
bool isLegalUrlByte(unsigned char byte)
{
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9'))
        return true;
    for (const char *p = kLegalUrlPunctuation; *p; ++p) {
        if (byte == static_cast<unsigned char>(*p))
            return true;
    }
    return false;
}

// A collator per thread: QCollator is reentrant, not thread-safe, and opening one per comparison would
// dominate the cost of a sort. A fixed locale keeps the order the same for every user.
QCollator &numericCollator()
{
    thread_local QCollator collator = [] {
        QCollator c(QLocale(QLocale::English, QLocale::UnitedStates));
        c.setNumericMode(true);
        return c;
    }();
    return collator;
}

// A placeholder's number read digit by digit (\d also matches non-ASCII digits), saturating so that an
// absurdly long number is just past the end of any argument list.
qsizetype placeholderNumber(QStringView digits)
{
    qsizetype n = 0;
    for (QChar c : digits) {
        const int digit = c.digitValue();
        if (digit < 0)
            continue;
        // Tested before multiplying, since the signed product must not overflow: n * 10 + digit
        // fits exactly when n is at most (max - digit) / 10, rounded down.
        if (n > (std::numeric_limits<qsizetype>::max() - digit) / 10)
            return std::numeric_limits<qsizetype>::max();
        n = n * 10 + digit;
    }
    return n;
}

} // namespace

std::weak_ordering XVCompareNumeric(const QString &a, const QString &b)
{
    // Numeric mode compares runs of digits by value, so "item2" sorts before "item10". Strings
    // that differ may still compare equal, which is why the ordering is weak.
    const int result = numericCollator().compare(a, b);
    if (result < 0)
        return std::weak_ordering::less;
    if (result > 0)
        return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

QString XVTruncateString(const QString &text, uint maxLength, const QString &suffix)
{
    if (text.isNull())
        return QStringLiteral("");
    if (qsizetype(text.size()) <= qsizetype(maxLength))
        return text;
    // The text is longer than maxLength at this point, so reading the unit at the cut is within
    // bounds.
    qsizetype cut = qsizetype(maxLength);
    // Half a surrogate pair is not text; drop the whole pair instead.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
        --cut;
    // The suffix comes on top of maxLength: "abcdef" cut to 3 becomes "abc" plus the ellipsis, 4
    // units. A null suffix means the ellipsis, an empty one adds nothing.
    return text.left(cut) + (suffix.isNull() ? kEllipsis : suffix);
}

QString XVCollapseWhitespace(const QString &text)
{
    static const QRegularExpression whitespaceRun(QStringLiteral("\\s+"),
                                                  QRegularExpression::UseUnicodePropertiesOption);
    // replace works in place, hence the copy. Runs at either end also become one space; nothing is
    // trimmed.
    QString result = text;
    return result.replace(whitespaceRun, QStringLiteral(" "));
}

QString XVSingleLinePreview(const QString &text, uint maxLength)
{
    QString singleLine = text;
    // Each newline unit is swapped for one ellipsis unit, so the length stays the same, and a CR
    // LF pair shows as two ellipses.
    for (QChar &c : singleLine) {
        if (XVCharacterSet::isNewline(c.unicode()))
            c = kEllipsis.front();
    }
    return XVTruncateString(singleLine, maxLength, kEllipsis);
}

QString XVPercentEscape(const QString &text, const QString &extraCharacters)
{
    if (text.isNull())
        return QString();
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QString escaped;
    escaped.reserve(utf8.size());
    for (char ch : utf8) {
        // char may be signed; without the cast, a byte such as 0xC3 could be negative and the
        // shift below would index outside kHex. As unsigned it gives "C" and "3".
        const auto byte = static_cast<unsigned char>(ch);
        // Extra characters can only make an ASCII character escaped: others are escaped anyway.
        if (isLegalUrlByte(byte) && !extraCharacters.contains(QLatin1Char(ch))) {
            escaped += QLatin1Char(ch);
        } else {
            escaped += u'%';
            escaped += QLatin1Char(kHex[byte >> 4]);
            escaped += QLatin1Char(kHex[byte & 0x0F]);
        }
    }
    return escaped;
}

QString XVPercentEscapeQueryValue(const QString &text)
{
    return XVPercentEscape(text, QString::fromLatin1(kQueryValueExtraCharacters));
}

QString XVCreateUUIDString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString XVCreateULID()
{
    return XVULIDGenerator::shared().create();
}

std::optional<QDateTime> XVULIDDate(const QString &ulid)
{
    return XVULIDGenerator::dateOf(ulid);
}

bool XVTypeConformsToPlainText(const QString &typeIdentifier)
{
    return platform::UniformTypeTable::conformsTo(typeIdentifier, platform::UniformTypeTable::kPlainText);
}

QVariantList XVArrayFromStringOrArray(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantList)
        return value.toList();
    if (value.typeId() == QMetaType::QStringList) {
        QVariantList list;
        // Each string is wrapped in its own variant, so callers get the same list type whichever
        // kind of list came in.
        for (const QString &item : value.toStringList())
            list.append(item);
        return list;
    }
    if (value.typeId() == QMetaType::QString)
        return QVariantList{value};
    return QVariantList();
}

QVariant XVNumberOrZero(const QVariant &value)
{
    // A number keeps its own type, for example double; only the fallback is an int.
    return platform::isNumberTypeId(value.typeId()) ? value : QVariant(0);
}

QString XVStringOrEmpty(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return QStringLiteral("");
    return value.toString();
}

QVariantList XVArrayOrEmpty(const QVariant &value)
{
    return platform::isListTypeId(value.typeId()) ? XVArrayFromStringOrArray(value) : QVariantList();
}

QVariantMap XVDictionaryOrEmpty(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap();
    if (value.typeId() == QMetaType::QVariantHash) {
        const QVariantHash hash = value.toHash();
        QVariantMap map;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map.insert(it.key(), it.value());
        return map;
    }
    return QVariantMap();
}

QVariant XVStringOrNull(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return value;
    // This variant holds a null pointer and is valid, unlike a default-made QVariant, so it can
    // stand as an explicit null value.
    return QVariant::fromValue(nullptr);
}

XVAttributedString XVAppendStyledText(XVAttributedString *attributed, const QString &text,
                                      const QColor &color, qreal fontSize, int fontWeight)
{
    QFont font = QApplication::font();
    if (fontSize > 0)
        font.setPointSizeF(fontSize);
    // Zero stands for the normal weight. Other values are cast unchanged, so they must already be
    // on QFont's scale, where 700 is bold.
    font.setWeight(fontWeight == 0 ? QFont::Normal : static_cast<QFont::Weight>(fontWeight));

    QTextCharFormat format;
    format.setForeground(color.isValid() ? color : QApplication::palette().color(QPalette::WindowText));
    format.setFont(font);

    XVAttributedString created;
    // With no target given, the text goes into a local string. Either way the whole target is
    // returned, including what it held before the call.
    XVAttributedString &target = attributed ? *attributed : created;
    target.append(text, format);
    return target;
}

XVAttributedString XVAttributedStringWithFormat(const QString &format, const QTextCharFormat &baseFormat,
                                                const QList<QTextCharFormat> &perArgumentFormats,
                                                const QStringList &arguments)
{
    // The doubled percent sign is matched as a unit, so "%%@" gives a literal "%" followed by "@",
    // not a placeholder.
    static const QRegularExpression placeholder(QStringLiteral("%%|%(\\d+\\$)?@"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    XVAttributedString result;
    qsizetype previousEnd = 0;
    qsizetype sequentialIndex = 0;
    auto matches = placeholder.globalMatch(format);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        result.append(format.mid(previousEnd, match.capturedStart() - previousEnd), baseFormat);
        previousEnd = match.capturedEnd();
        if (match.capturedView() == u"%%") {
            result.append(QStringLiteral("%"), baseFormat);
            continue;
        }
        qsizetype index = 0;
        if (match.hasCaptured(1)) {
            const qsizetype n = placeholderNumber(match.capturedView(1));
            // Numbers count from 1, and 0 is treated like 1: "%0$@" and "%1$@" both take the first
            // argument.
            index = n <= 1 ? 0 : n - 1;
        } else {
            // Only unnumbered placeholders advance this counter: "%@ %3$@ %@" takes the arguments
            // at 0, 2 and 1.
            index = sequentialIndex++;
        }
        // A placeholder without an argument disappears from the result, and the text around it is
        // kept.
        if (index >= arguments.size())
            continue;
        // An empty format at this index counts as none given, so the argument takes the base
        // format.
        const bool ownFormat = index < perArgumentFormats.size() && !perArgumentFormats.at(index).isEmpty();
        result.append(arguments.at(index), ownFormat ? perArgumentFormats.at(index) : baseFormat);
    }
    result.append(format.mid(previousEnd), baseFormat);
    return result;
}
