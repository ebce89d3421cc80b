#pragma once

// What kind of value a QVariant holds, for the code that reads loosely typed values (property lists,
// configuration, store rows): one answer everywhere to "is this an integer" and "is this a number".

#include <QMetaType>
#include <QVariant>

namespace platform {

/// Every integer type a QVariant may hold, chars included.
inline bool isIntegerTypeId(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

/// The char types, which some readers take for characters rather than numbers.
inline bool isCharTypeId(int typeId)
{
    return typeId == QMetaType::Char || typeId == QMetaType::SChar || typeId == QMetaType::UChar;
}

/// The unsigned integer types.
inline bool isUnsignedIntegerTypeId(int typeId)
{
    switch (typeId) {
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

/// Anything that reads as a number: booleans, every integer type (chars included) and reals.
inline bool isNumberTypeId(int typeId)
{
    return typeId == QMetaType::Bool || typeId == QMetaType::Float || typeId == QMetaType::Double ||
           isIntegerTypeId(typeId);
}

/// A list of values, whether of any values or of strings.
inline bool isListTypeId(int typeId)
{
    return typeId == QMetaType::QVariantList || typeId == QMetaType::QStringList;
}

/// The kinds a number of a configuration or settings value comes as: booleans, the int and 64-bit
/// integer types, and reals.
inline bool isNumberOrBoolValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace platform
