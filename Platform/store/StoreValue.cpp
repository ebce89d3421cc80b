/*
 * Turns caller input into the value types the store keeps and orders such values as the store
 * does. Input goes through coerceAttributeValue first, which answers false for a mismatch and
 * leaves an invalid QVariant for nil; the compare functions rely on that typing and convert
 * without checking it again. Whole numbers are range-checked in readInteger and text is ranked
 * unit by unit in codePointRank. The functions share no state.
 */
#include "Platform/store/StoreValue.h"

#include "Platform/foundation/VariantKinds.h"
#include "Platform/plist/PropertyList.h"
#include "Platform/store/DecimalNumber.h"
#include "Platform/store/ManagedObjectID.h"

#include <QDateTime>
#include <QLocale>
#include <QVariantMap>

#include <cmath>
#include <cstring>
#include <limits>

namespace platform {

namespace {

// Reads integers, booleans and integral doubles; false for anything else or what lies outside [min, max].
bool readInteger(const QVariant &input, qint64 min, qint64 max, qint64 *out)
{
    const int typeId = input.typeId();
    if (typeId == QMetaType::Bool) {
        *out = input.toBool() ? 1 : 0;
        return true;
    }
    // Checked while still unsigned: 2^63 turned into a qint64 first would be negative and could
    // pass the test against max. The callers' min lies below zero, so an unsigned value needs no
    // test against it.
    if (typeId == QMetaType::ULongLong || typeId == QMetaType::ULong) {
        const quint64 value = input.toULongLong();
        if (value > static_cast<quint64>(max))
            return false;
        *out = static_cast<qint64>(value);
        return true;
    }
    if (isIntegerTypeId(typeId)) {
        const qint64 value = input.toLongLong();
        if (value < min || value > max)
            return false;
        *out = value;
        return true;
    }
    // A double stands for an integer only when it is finite and has no fraction: 3.0 gives 3,
    // while 3.5, NaN and infinity are refused instead of rounded.
    if (typeId == QMetaType::Double || typeId == QMetaType::Float) {
        const double value = input.toDouble();
        if (!std::isfinite(value) || std::trunc(value) != value || value < static_cast<double>(min) ||
            value > static_cast<double>(max))
            return false;
        *out = static_cast<qint64>(value);
        return true;
    }
    return false;
}

// Compares instead of subtracting, because a - b overflows for values far apart, such as the
// smallest qint64 and 1.
int sign(qint64 a, qint64 b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Maps a UTF-16 unit so that unit order becomes code-point order: surrogates (which encode code points
// above U+FFFF) move above U+E000..U+FFFF.
int codePointRank(char16_t unit)
{
    // The two ranges trade places without overlapping: surrogates land on 0xF800 to 0xFFFF, the
    // units from 0xE000 up on 0xD800 to 0xF7FF. So 0xD83D, the first half of an emoji, becomes
    // 0xF83D and sorts after 0xFF5E, which becomes 0xF75E.
    if (unit >= 0xD800 && unit < 0xE000)
        return unit + 0x2000;
    if (unit >= 0xE000)
        return unit - 0x800;
    return unit;
}

} // namespace

// Clears *output before it looks at the input, so a refusal leaves nil there and a true answer
// with an invalid *output means nil. For that reason output must not point to the input itself.
bool coerceAttributeValue(AttributeType type, const QVariant &input, QVariant *output)
{
    *output = QVariant();
    if (!input.isValid() || input.isNull())
        return true;
    const int typeId = input.typeId();
    switch (type) {
    case AttributeType::String:
        if (typeId != QMetaType::QString)
            return false;
        if (!input.toString().isNull())
            *output = input;
        return true;
    case AttributeType::Boolean: {
        if (typeId == QMetaType::Bool) {
            *output = input;
            return true;
        }
        qint64 value = 0;
        // The type test comes first because readInteger would also take doubles: the integer 2
        // becomes true and 0 false, but 1.0 is refused.
        if (!isIntegerTypeId(typeId) || !readInteger(input, std::numeric_limits<qint64>::min(),
                                                     std::numeric_limits<qint64>::max(), &value))
            return false;
        *output = QVariant(value != 0);
        return true;
    }
    case AttributeType::Integer32: {
        qint64 value = 0;
        // The 32-bit limits make 2147483648 a refusal; the cast below would otherwise change the
        // number.
        if (!readInteger(input, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(),
                         &value))
            return false;
        *output = QVariant(static_cast<qint32>(value));
        return true;
    }
    case AttributeType::Integer64: {
        qint64 value = 0;
        if (!readInteger(input, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(),
                         &value))
            return false;
        *output = QVariant::fromValue(value);
        return true;
    }
    case AttributeType::Decimal: {
        if (typeId == QMetaType::fromType<DecimalNumber>().id()) {
            if (!input.value<DecimalNumber>().isNull())
                *output = input;
            return true;
        }
        if (typeId == QMetaType::QString) {
            if (input.toString().isNull())
                return true;
            const std::optional<DecimalNumber> number = DecimalNumber::fromString(input.toString());
            if (!number)
                return false;
            *output = QVariant::fromValue(*number);
            return true;
        }
        if (typeId == QMetaType::Double || typeId == QMetaType::Float) {
            const double value = input.toDouble();
            if (std::isnan(value)) {
                *output = QVariant::fromValue(DecimalNumber::notANumber());
                return true;
            }
            // Goes through the shortest text that reads back as the same double, so 0.1 becomes
            // the decimal 0.1 and not the long binary fraction behind it.
            const std::optional<DecimalNumber> number =
                DecimalNumber::fromString(QString::number(value, 'g', QLocale::FloatingPointShortest));
            if (!number)
                return false;
            *output = QVariant::fromValue(*number);
            return true;
        }
        qint64 value = 0;
        if (!isIntegerTypeId(typeId) || !readInteger(input, std::numeric_limits<qint64>::min(),
                                                     std::numeric_limits<qint64>::max(), &value))
            return false;
        *output = QVariant::fromValue(DecimalNumber::fromInteger(value));
        return true;
    }
    case AttributeType::Date: {
        if (typeId != QMetaType::QDateTime)
            return false;
        const QDateTime date = input.toDateTime();
        // Keeps the instant in milliseconds and drops the caller's time zone, so 12:00 at UTC+2
        // and 10:00 UTC are stored alike. An invalid date stays nil.
        if (date.isValid())
            *output = QVariant(QDateTime::fromMSecsSinceEpoch(date.toMSecsSinceEpoch(), Qt::UTC));
        return true;
    }
    case AttributeType::Binary:
        if (typeId != QMetaType::QByteArray)
            return false;
        if (!input.toByteArray().isNull())
            *output = input;
        return true;
    case AttributeType::Dictionary: {
        QVariantMap map;
        if (typeId == QMetaType::QVariantMap)
            map = input.toMap();
        else if (typeId == QMetaType::QVariantHash)
            map = input.toMap();
        else
            return false;
        // Checked on the converted map, so a hash and a map with the same contents are treated
        // alike.
        if (!PropertyList::isPropertyListValue(map))
            return false;
        *output = QVariant(map);
        return true;
    }
    }
    return false;
}

int compareByCodePoint(QStringView a, QStringView b)
{
    // The first differing unit decides. If there is none, the shorter text comes first, as "ab"
    // before "abc".
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return codePointRank(a[i].unicode()) < codePointRank(b[i].unicode()) ? -1 : 1;
    }
    return sign(a.size(), b.size());
}

int compareAttributeValues(AttributeType type, const QVariant &a, const QVariant &b)
{
    // Nil is settled before the conversions below, which would turn it into 0, false or empty text
    // and make it equal to a real value. Two nils are equal.
    if (!a.isValid() || !b.isValid())
        return a.isValid() ? 1 : (b.isValid() ? -1 : 0);
    switch (type) {
    case AttributeType::String:
        return compareByCodePoint(a.toString(), b.toString());
    case AttributeType::Boolean:
        return sign(a.toBool() ? 1 : 0, b.toBool() ? 1 : 0);
    case AttributeType::Integer32:
    case AttributeType::Integer64:
        return sign(a.toLongLong(), b.toLongLong());
    case AttributeType::Decimal:
        return DecimalNumber::compare(a.value<DecimalNumber>(), b.value<DecimalNumber>());
    case AttributeType::Date:
        return sign(a.toDateTime().toMSecsSinceEpoch(), b.toDateTime().toMSecsSinceEpoch());
    case AttributeType::Binary: {
        const QByteArray x = a.toByteArray();
        const QByteArray y = b.toByteArray();
        // memcmp compares unsigned bytes over the shared length, and its result is reduced to -1
        // or 1. On a tie the shorter data comes first: 01 FF sorts before 02, and 01 before 01 00.
        const int c =
            std::memcmp(x.constData(), y.constData(), static_cast<size_t>(std::min(x.size(), y.size())));
        return c != 0 ? (c < 0 ? -1 : 1) : sign(x.size(), y.size());
    }
    case AttributeType::Dictionary: {
        // Equality is decided on the maps themselves; the binary forms are made only to give
        // unequal ones an order.
        if (a.toMap() == b.toMap())
            return 0;
        const QByteArray x = PropertyList::toData(a, PropertyList::Format::Binary);
        const QByteArray y = PropertyList::toData(b, PropertyList::Format::Binary);
        return x < y ? -1 : (y < x ? 1 : (x.size() < y.size() ? -1 : 1));
    }
    }
    return 0;
}

int compareObjectIDValues(const QVariant &a, const QVariant &b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() ? 1 : (b.isValid() ? -1 : 0);
    const ManagedObjectID x = a.value<ManagedObjectID>();
    const ManagedObjectID y = b.value<ManagedObjectID>();
    // The kind of identifier counts before its number, so stored row 900 still comes before
    // unsaved object 1.
    if (x.isTemporary() != y.isTemporary())
        return x.isTemporary() ? 1 : -1;
    if (x.isTemporary())
        return x.temporaryNumber() < y.temporaryNumber()
                   ? -1
                   : (x.temporaryNumber() > y.temporaryNumber() ? 1 : 0);
    return sign(x.rowId(), y.rowId());
}

} // namespace platform
