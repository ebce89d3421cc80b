/*
 * Formats printf-style messages, including %@ for objects, from a list of variants instead of C
 * varargs. formatString() copies literal text, has parseSpec() read each specifier, fetches the
 * arguments and passes them to the formatter for that conversion. Numbers go through snprintf with
 * a rebuilt specifier whose type is known, so an argument of the wrong type is converted rather
 * than misread. describeValue() writes a variant as text, recursing through lists, maps and
 * errors, and serves both %@ and outside callers.
 */
#include "Platform/foundation/StringFormat.h"

#include "Platform/foundation/KesError.h"

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantHash>
#include <QVariantMap>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <locale.h>
#include <string>

namespace platform {

namespace {

constexpr int kIndentSpaces = 4;
// Guards snprintf against absurd widths such as "%999999999d" in a malformed format.
constexpr int kMaxFieldChars = 4096;
// Marks a width or precision that was not given, which differs from 0: "%.0f" prints no decimals
// while "%f" prints six.
constexpr int kNoValue = -1;
// Marks an argument without an "N$" position: it takes the next one in order.
constexpr qsizetype kSequential = -1;

// Messages must read the same whatever locale the application runs under (QCoreApplication calls
// setlocale(LC_ALL, "") on Unix), so numbers are printed and parsed in the C locale.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr); // leaked: used until exit
    return locale;
}

// The specifier must fit T exactly, as snprintf cannot check it: integers come here as 64-bit
// values with "ll", floating-point values as double.
template <typename T> QString printC(const std::string &spec, T value)
{
    // uselocale() changes the calling thread alone; the earlier locale must be put back before
    // returning.
    const locale_t previous = uselocale(cLocale());
    char buffer[128];
    std::string text;
    const int length = std::snprintf(buffer, sizeof buffer, spec.c_str(), value);
    // snprintf returns the full length even when it cut the text. A width of 200 returns 200, so
    // the text is resized to 201 for the terminator, printed again and trimmed to 200.
    if (length >= static_cast<int>(sizeof buffer)) {
        text.resize(static_cast<size_t>(length) + 1);
        std::snprintf(text.data(), text.size(), spec.c_str(), value);
        text.resize(static_cast<size_t>(length));
    } else if (length > 0) {
        text.assign(buffer, static_cast<size_t>(length));
    }
    uselocale(previous);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

enum class Length { None, Char, Short, Long, Double };

// One parsed specifier. Argument indexes are zero-based, so "%2$s" stores 1. Width and precision
// taken from arguments are filled in by formatString() after parsing.
struct Spec {
    qsizetype argIndex = kSequential;
    std::string flags;
    int width = kNoValue;
    bool widthFromArg = false;
    qsizetype widthArgIndex = kSequential;
    int precision = kNoValue;
    bool precisionFromArg = false;
    qsizetype precisionArgIndex = kSequential;
    Length length = Length::None;
    char16_t conversion = 0;
};

bool isDigit(QChar c)
{
    // Accepts ASCII digits alone; QChar::isDigit() would also take digits of other scripts.
    return c >= u'0' && c <= u'9';
}

// Reads a run of digits at pos; returns the position after it.
qsizetype readNumber(const QString &format, qsizetype pos, int &value)
{
    qint64 number = 0;
    while (pos < format.size() && isDigit(format.at(pos))) {
        // Capping at every step keeps a long run of digits from overflowing: 9999 becomes 4096,
        // and the next 9 makes 40969, which is 4096 again.
        number = std::min<qint64>(number * 10 + (format.at(pos).unicode() - u'0'), kMaxFieldChars);
        ++pos;
    }
    value = static_cast<int>(number);
    return pos;
}

// Reads "N$" at pos when present; returns the position after it, or pos unchanged.
qsizetype readPosition(const QString &format, qsizetype pos, qsizetype &index)
{
    if (pos >= format.size() || !isDigit(format.at(pos)))
        return pos;
    int number = 0;
    const qsizetype end = readNumber(format, pos, number);
    // Digits without '$' belong to the width, so the position goes back and parseSpec() reads them
    // again: "%5d" is width 5, "%5$d" is the fifth argument.
    if (end >= format.size() || format.at(end) != u'$')
        return pos;
    // %0$ names no argument; it reads as a missing one.
    index = number > 0 ? number - 1 : std::numeric_limits<qsizetype>::max();
    return end + 1;
}

// Parses the specifier after the '%' at start. Returns the position after its conversion character, or
// -1 when the format ends first.
qsizetype parseSpec(const QString &format, qsizetype start, Spec &spec)
{
    const qsizetype size = format.size();
    qsizetype pos = readPosition(format, start + 1, spec.argIndex);
    while (pos < size) {
        const char16_t c = format.at(pos).unicode();
        if (c != u'-' && c != u'+' && c != u' ' && c != u'#' && c != u'0' && c != u'\'')
            break;
        // Zeros are taken as flags before the width is read, so "%05d" has the flag 0 and the
        // width 5.
        spec.flags += static_cast<char>(c);
        ++pos;
    }
    if (pos < size && format.at(pos) == u'*') {
        spec.widthFromArg = true;
        pos = readPosition(format, pos + 1, spec.widthArgIndex);
    } else if (pos < size && isDigit(format.at(pos))) {
        pos = readNumber(format, pos, spec.width);
    }
    if (pos < size && format.at(pos) == u'.') {
        ++pos;
        if (pos < size && format.at(pos) == u'*') {
            spec.precisionFromArg = true;
            pos = readPosition(format, pos + 1, spec.precisionArgIndex);
        } else {
            // A point without digits gives precision 0, as in C, because readNumber() stores 0
            // when it finds none.
            pos = readNumber(format, pos, spec.precision);
        }
    }
    while (pos < size) {
        const char16_t c = format.at(pos).unicode();
        if (c == u'h') {
            // The first 'h' means short and a second one char.
            spec.length = spec.length == Length::Short ? Length::Char : Length::Short;
        } else if (c == u'l' || c == u'q' || c == u'z' || c == u't' || c == u'j') {
            // These all select the full 64 bits, so "l" and "ll" behave alike.
            spec.length = Length::Long;
        } else if (c == u'L') {
            spec.length = Length::Double;
        } else {
            break;
        }
        ++pos;
    }
    if (pos >= size)
        return -1;
    spec.conversion = format.at(pos).unicode();
    return pos + 1;
}

// An integer argument as its bits, and whether it came from a type no wider than int: those follow
// C's promotion rules without a length modifier (%x of -1 is ffffffff), wider ones keep all 64 bits.
struct IntegerArg {
    quint64 bits = 0;
    bool narrow = true;
};

qint64 parseLeadingInteger(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // Reads the number at the start and ignores the rest: "12abc" gives 12 and "abc" gives 0.
    // Values out of range are clamped by strtoll.
    return std::strtoll(utf8.constData(), nullptr, 10);
}

double parseLeadingDouble(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return strtod_l(utf8.constData(), nullptr, cLocale());
}

// Converting NaN or an out-of-range double to an integer is undefined in C++, so those cases are
// settled before the cast; other values lose their fraction.
qint64 doubleToInteger(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double kLimit = 9.2233720368547758e18; // 2^63
    // The largest qint64 has no exact double and rounds up to 2^63, so equality must already count
    // as too large.
    if (value >= kLimit)
        return std::numeric_limits<qint64>::max();
    if (value <= -kLimit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

IntegerArg integerOf(const QVariant *arg)
{
    // A missing or invalid argument reads as 0.
    if (!arg || !arg->isValid())
        return {};
    const auto fromSigned = [](qint64 v, bool narrow) {
        return IntegerArg{static_cast<quint64>(v), narrow};
    };
    switch (arg->typeId()) {
    case QMetaType::Bool:
        return fromSigned(arg->toBool() ? 1 : 0, true);
    case QMetaType::Char:
        return fromSigned(arg->value<char>(), true);
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
        return fromSigned(arg->toInt(), true);
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
        return {arg->toUInt(), true};
    case QMetaType::Long:
    case QMetaType::LongLong:
        return fromSigned(arg->toLongLong(), false);
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return {arg->toULongLong(), false};
    case QMetaType::Float:
    case QMetaType::Double:
        // Marked as wide, so %d of 5000000000.0 keeps all its digits.
        return fromSigned(doubleToInteger(arg->toDouble()), false);
    case QMetaType::QChar:
        return {arg->value<QChar>().unicode(), true};
    case QMetaType::QString:
        return fromSigned(parseLeadingInteger(arg->toString()), false);
    case QMetaType::QByteArray:
        return fromSigned(parseLeadingInteger(QString::fromUtf8(arg->toByteArray())), false);
    default: {
        // Types that cannot be converted to a number print as 0.
        bool ok = false;
        const qint64 v = arg->toLongLong(&ok);
        return fromSigned(ok ? v : 0, false);
    }
    }
}

double doubleOf(const QVariant *arg)
{
    if (!arg || !arg->isValid())
        return 0.0;
    switch (arg->typeId()) {
    case QMetaType::Bool:
        return arg->toBool() ? 1.0 : 0.0;
    case QMetaType::QString:
        // Text is read up to the end of its leading number, so "1.5 kg" gives 1.5; the variant's
        // own conversion would reject the whole string.
        return parseLeadingDouble(arg->toString());
    case QMetaType::QByteArray:
        return parseLeadingDouble(QString::fromUtf8(arg->toByteArray()));
    case QMetaType::QChar:
        return arg->value<QChar>().unicode();
    default: {
        bool ok = false;
        const double v = arg->toDouble(&ok);
        return ok ? v : 0.0;
    }
    }
}

// Puts the C specifier together again from its parsed parts, with '*' already replaced by numbers.
// The flag '-', width 8, precision 3 and "lld" give "%-8.3lld".
std::string cSpec(const Spec &spec, const char *lengthAndConversion)
{
    std::string text = "%" + spec.flags;
    if (spec.width >= 0)
        text += std::to_string(spec.width);
    if (spec.precision >= 0)
        text += "." + std::to_string(spec.precision);
    return text + lengthAndConversion;
}

QString formatInteger(const Spec &spec, const QVariant *arg)
{
    const IntegerArg a = integerOf(arg);
    const bool isSigned = spec.conversion == u'd' || spec.conversion == u'i';
    const char conversion = static_cast<char>(spec.conversion);
    // The conversion decides the sign and the length modifier decides how many bits survive. The
    // value 300 under %hhd keeps its low byte 0x2C and prints 44.
    if (isSigned) {
        long long value = 0;
        switch (spec.length) {
        case Length::Char:
            value = static_cast<signed char>(a.bits);
            break;
        case Length::Short:
            value = static_cast<short>(a.bits);
            break;
        case Length::None:
            value = a.narrow ? static_cast<int>(a.bits) : static_cast<long long>(a.bits);
            break;
        default:
            value = static_cast<long long>(a.bits);
            break;
        }
        // Once cut to size the value is widened to 64 bits again, so "ll" fits whatever modifier
        // the format had.
        return printC(cSpec(spec, (std::string("ll") + conversion).c_str()), value);
    }
    unsigned long long value = 0;
    switch (spec.length) {
    case Length::Char:
        value = static_cast<unsigned char>(a.bits);
        break;
    case Length::Short:
        value = static_cast<unsigned short>(a.bits);
        break;
    case Length::None:
        // Without a modifier a narrow argument is cut to 32 bits, which drops the sign extension
        // its stored bits carry.
        value = a.narrow ? static_cast<unsigned int>(a.bits) : a.bits;
        break;
    default:
        value = a.bits;
        break;
    }
    return printC(cSpec(spec, (std::string("ll") + conversion).c_str()), value);
}

QString formatDouble(const Spec &spec, const QVariant *arg)
{
    // Long double ('L') buys nothing for values that arrive as double.
    const char conversion[] = {static_cast<char>(spec.conversion), '\0'};
    return printC(cSpec(spec, conversion), doubleOf(arg));
}

bool hasFlag(const Spec &spec, char flag)
{
    return spec.flags.find(flag) != std::string::npos;
}

// Width pads with blanks (on the right with '-'), precision cuts the text, as %s does in C.
QString padded(QString text, const Spec &spec)
{
    // The cut must come before the padding: "%5.2s" of "abc" becomes "ab" and then three blanks
    // and "ab". Sizes count UTF-16 units.
    if (spec.precision >= 0 && text.size() > spec.precision)
        text.truncate(spec.precision);
    if (spec.width > text.size()) {
        const QString fill(spec.width - text.size(), u' ');
        text = hasFlag(spec, '-') ? text + fill : fill + text;
    }
    return text;
}

QString stringOf(const QVariant *arg)
{
    if (!arg)
        return QStringLiteral("(null)");
    // Under %s bytes are read as UTF-8 text, while %@ shows their length and hex digits. A null
    // array falls through and reads "(null)".
    if (arg->typeId() == QMetaType::QByteArray && !arg->toByteArray().isNull())
        return QString::fromUtf8(arg->toByteArray());
    return describeValue(*arg);
}

QString characterOf(const Spec &spec, const QVariant *arg)
{
    if (arg && arg->typeId() == QMetaType::QChar)
        return QString(arg->value<QChar>());
    // Takes the first UTF-16 unit; an empty string gives an empty result.
    if (arg && arg->typeId() == QMetaType::QString)
        return arg->toString().left(1);
    const quint64 bits = integerOf(arg).bits;
    // %c is one byte (read as Latin-1), %C and %lc one UTF-16 unit; a zero character adds nothing.
    const bool byte = spec.conversion == u'c' && spec.length != Length::Long;
    const char16_t unit = byte ? static_cast<unsigned char>(bits) : static_cast<char16_t>(bits);
    return unit == 0 ? QString() : QString(QChar(unit));
}

const QVariant *argumentAt(const QVariantList &args, qsizetype index)
{
    // Positions come from the format and may lie outside the list. The null returned then becomes
    // 0, "(null)" or no character, depending on the conversion.
    return index >= 0 && index < args.size() ? &args.at(index) : nullptr;
}

QString indentation(int level)
{
    return QString(level * kIndentSpaces, u' ');
}

// Declared ahead because lists and maps describe their elements through it, and it calls them in
// turn.
QString describeAt(const QVariant &value, int level);

QString describeList(const QVariantList &list, int level)
{
    QString text = indentation(level) + QStringLiteral("(\n");
    for (qsizetype i = 0; i < list.size(); ++i) {
        // A nested container adds its own indentation to that of its parent: a list directly
        // inside a top-level list opens after 4 + 4 blanks and closes after 4.
        text += indentation(level + 1) + describeAt(list.at(i), level + 1);
        text += i + 1 < list.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
    }
    return text + indentation(level) + u')';
}

// Takes the keys and a lookup separately, so maps and hashes share the layout and the caller
// decides the order.
QString describeMap(const QStringList &keys, const std::function<QVariant(const QString &)> &valueOf,
                    int level)
{
    QString text = indentation(level) + QStringLiteral("{\n");
    for (const QString &key : keys)
        text += indentation(level + 1) + key + QStringLiteral(" = ") + describeAt(valueOf(key), level + 1) +
                QStringLiteral(";\n");
    return text + indentation(level) + u'}';
}

QString describeDouble(double value)
{
    // Uses the fewest digits that read back as the same double, so 0.1 stays 0.1.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString describeFloat(float value)
{
    // The float's own shortest digits: widened to double first, 0.1f would print as 0.100000001490116.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminator, so the string is bounded by result.ptr. Read back as a
    // double, the digits "0.1" print as 0.1 again.
    return describeDouble(strtod_l(std::string(buffer, result.ptr).c_str(), nullptr, cLocale()));
}

// Handles what describeAt() did not recognise as a container. Built-in types are chosen by id;
// after them come errors, QObject pointers, types that convert to a string and, last, the bare
// type name.
QString describeScalar(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return QStringLiteral("(null)");
    case QMetaType::QString: {
        const QString text = value.toString();
        return text.isNull() ? QStringLiteral("(null)") : text;
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Char:
        // A char is shown as its number, so 'A' reads 65; a QChar below is shown as the character.
        return QString::number(value.value<char>());
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QString::number(value.toULongLong());
    case QMetaType::Double:
        return describeDouble(value.toDouble());
    case QMetaType::Float:
        return describeFloat(value.toFloat());
    case QMetaType::QChar:
        return QString(value.value<QChar>());
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        // Null and empty differ: an empty array that is not null reads {length = 0, bytes = 0x}.
        if (data.isNull())
            return QStringLiteral("(null)");
        return QStringLiteral("{length = %1, bytes = 0x%2}")
            .arg(data.size())
            .arg(QString::fromLatin1(data.toHex()));
    }
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid())
            return QStringLiteral("(null)");
        // The fixed "+0000" holds because the date is converted to UTC first.
        return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
    }
    case QMetaType::QUrl: {
        const QUrl url = value.toUrl();
        return url.isEmpty() ? QStringLiteral("(null)") : url.toString(QUrl::FullyEncoded);
    }
    default:
        break;
    }

    // The ids of these types are assigned at run time, so they cannot be case labels above.
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<KesErrorPtr>() ||
        type == QMetaType::fromType<std::shared_ptr<KesError>>()) {
        // The temporary shared pointer ends with this statement; the raw pointer stays valid
        // because the variant still holds a reference.
        const KesError *error = type == QMetaType::fromType<KesErrorPtr>()
                                    ? value.value<KesErrorPtr>().get()
                                    : value.value<std::shared_ptr<KesError>>().get();
        return error ? error->description() : QStringLiteral("(null)");
    }
    if (type.flags() & QMetaType::PointerToQObject) {
        // The object is read for its class name, so the pointer must be null or refer to a live
        // object.
        const QObject *object = value.value<QObject *>();
        if (!object)
            return QStringLiteral("(null)");
        return QStringLiteral("<%1: 0x%2>")
            .arg(QString::fromLatin1(object->metaObject()->className()))
            .arg(reinterpret_cast<quintptr>(object), 0, 16);
    }
    const QMetaType stringType = QMetaType::fromType<QString>();
    // A custom type counts only with a registered converter to QString; built-in types may also
    // use Qt's own conversions.
    if (QMetaType::hasRegisteredConverterFunction(type, stringType) ||
        (type.id() < QMetaType::User && QMetaType::canConvert(type, stringType))) {
        QString text;
        if (QMetaType::convert(type, value.constData(), stringType, &text))
            return text.isNull() ? QStringLiteral("(null)") : text;
    }
    return QString::fromLatin1(type.name());
}

QString describeAt(const QVariant &value, int level)
{
    switch (value.typeId()) {
    case QMetaType::QVariantList:
        return describeList(value.toList(), level);
    case QMetaType::QStringList: {
        QVariantList list;
        for (const QString &item : value.toStringList())
            list.append(item);
        return describeList(list, level);
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        return describeMap(
            map.keys(), [&](const QString &key) { return map.value(key); }, level);
    }
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        QStringList keys = hash.keys();
        // A hash has no dependable order; sorting gives equal hashes the same text.
        keys.sort();
        return describeMap(
            keys, [&](const QString &key) { return hash.value(key); }, level);
    }
    default:
        break;
    }
    // Other Qt containers (QList<int>, QMap<QString, int>, ...) read as the matching form.
    if (value.typeId() >= QMetaType::User) {
        // Lists are tried first, so a type that converts to both forms is written as a list.
        if (value.canConvert<QVariantList>())
            return describeList(value.value<QVariantList>(), level);
        if (value.canConvert<QVariantMap>()) {
            const QVariantMap map = value.value<QVariantMap>();
            return describeMap(
                map.keys(), [&](const QString &key) { return map.value(key); }, level);
        }
    }
    return describeScalar(value);
}

} // namespace

QString describeValue(const QVariant &value)
{
    return describeAt(value, 0);
}

QString formatString(const QString &format, const QVariantList &args)
{
    if (format.isNull())
        return QString();
    // Non-null even when empty: an empty format is a message, a null one is none.
    QString out = QStringLiteral("");
    out.reserve(format.size() + 16 * args.size());
    qsizetype nextArg = 0;
    // Numbered arguments leave the running counter alone: with the arguments a and b, "%2$@ %@"
    // gives "b a".
    const auto take = [&](qsizetype index) {
        if (index == kSequential)
            index = nextArg++;
        return argumentAt(args, index);
    };

    qsizetype pos = 0;
    while (pos < format.size()) {
        const qsizetype percent = format.indexOf(u'%', pos);
        if (percent < 0) {
            out += QStringView(format).mid(pos);
            break;
        }
        out += QStringView(format).mid(pos, percent - pos);

        Spec spec;
        const qsizetype end = parseSpec(format, percent, spec);
        // A format that ends inside a specifier keeps it as text, so "100%" comes out unchanged.
        if (end < 0) {
            out += QStringView(format).mid(percent);
            break;
        }
        pos = end;
        // Handled before any argument is fetched, so "%%" consumes none.
        if (spec.conversion == u'%') {
            out += u'%';
            continue;
        }

        // C reads a '*' width, then a '*' precision, then the value.
        // A negative '*' width means left-aligned, a negative '*' precision none at all.
        if (spec.widthFromArg) {
            // Cut to int as C would read it, but kept in 64 bits so that negating the smallest int
            // cannot overflow. An argument of -8 gives the flag '-' and width 8.
            const qint64 width = static_cast<int>(integerOf(take(spec.widthArgIndex)).bits);
            if (width < 0)
                spec.flags += '-';
            spec.width = static_cast<int>(std::min<qint64>(width < 0 ? -width : width, kMaxFieldChars));
        }
        if (spec.precisionFromArg) {
            const qint64 precision = static_cast<int>(integerOf(take(spec.precisionArgIndex)).bits);
            spec.precision =
                precision < 0 ? kNoValue : static_cast<int>(std::min<qint64>(precision, kMaxFieldChars));
        }

        switch (spec.conversion) {
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u'o':
            out += formatInteger(spec, take(spec.argIndex));
            break;
        case u'f':
        case u'F':
        case u'e':
        case u'E':
        case u'g':
        case u'G':
        case u'a':
        case u'A':
            out += formatDouble(spec, take(spec.argIndex));
            break;
        case u's':
        case u'S':
            out += padded(stringOf(take(spec.argIndex)), spec);
            break;
        case u'@': {
            const QVariant *arg = take(spec.argIndex);
            out += padded(arg ? describeValue(*arg) : QStringLiteral("(null)"), spec);
            break;
        }
        case u'c':
        case u'C': {
            Spec charSpec = spec;
            // Precision does not apply to characters; left in place, "%.0c" would cut the
            // character away in padded().
            charSpec.precision = kNoValue;
            out += padded(characterOf(spec, take(spec.argIndex)), charSpec);
            break;
        }
        default:
            // Not a conversion we know: the text stays as written and reads no argument.
            out += QStringView(format).mid(percent, end - percent);
            break;
        }
    }
    return out;
}

} // namespace platform
