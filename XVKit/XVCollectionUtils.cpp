#include "XVKit/XVCollectionUtils.h"

#include "Platform/foundation/VariantKinds.h"
#include "Platform/foundation/StringFormat.h"
#include "Platform/plist/OpenStepPropertyList.h"
#include "Platform/plist/PropertyList.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <QVariantHash>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

const QString kEmptyJSONObject = QStringLiteral("{}");

bool isRealType(int typeId)
{
    return typeId == QMetaType::Double || typeId == QMetaType::Float;
}

bool isNumber(const QVariant &value)
{
    const int typeId = value.typeId();
    return typeId == QMetaType::Bool || platform::isIntegerTypeId(typeId) || isRealType(typeId);
}

bool isArray(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList;
}

// A float widened to double keeps its binary error (0.1f is 0.100000001490116...); going through its
// shortest decimal form writes what the caller put in.
double floatAsWritten(float value)
{
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    double result = value;
    std::from_chars(buffer, written.ptr, result);
    return result;
}

std::optional<QJsonValue> toJSONValue(const QVariant &value);

std::optional<QJsonArray> toJSONArray(const QVariantList &list)
{
    QJsonArray array;
    for (const QVariant &element : list) {
        std::optional<QJsonValue> converted = toJSONValue(element);
        if (!converted)
            return std::nullopt;
        array.append(*converted);
    }
    return array;
}

template <typename Map> std::optional<QJsonObject> toJSONObject(const Map &map)
{
    QJsonObject object;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        std::optional<QJsonValue> converted = toJSONValue(it.value());
        if (!converted)
            return std::nullopt;
        object.insert(it.key(), *converted);
    }
    return object;
}

std::optional<QJsonValue> toJSONValue(const QVariant &value)
{
    const int typeId = value.typeId();
    switch (typeId) {
    case QMetaType::Nullptr:
        return QJsonValue(QJsonValue::Null);
    case QMetaType::Bool:
        return QJsonValue(value.toBool());
    case QMetaType::QString:
        return QJsonValue(value.toString());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        std::optional<QJsonArray> array = toJSONArray(value.toList());
        return array ? std::optional<QJsonValue>(*array) : std::nullopt;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        std::optional<QJsonObject> object =
            typeId == QMetaType::QVariantMap ? toJSONObject(value.toMap()) : toJSONObject(value.toHash());
        return object ? std::optional<QJsonValue>(*object) : std::nullopt;
    }
    default:
        break;
    }
    if (isRealType(typeId)) {
        const double real = typeId == QMetaType::Float ? floatAsWritten(value.toFloat()) : value.toDouble();
        if (!std::isfinite(real))
            return std::nullopt;
        return QJsonValue(real);
    }
    if (platform::isIntegerTypeId(typeId)) {
        // QJsonValue holds 64-bit signed integers exactly; larger unsigned ones only as reals.
        if ((typeId == QMetaType::ULongLong || typeId == QMetaType::ULong) &&
            value.toULongLong() > static_cast<quint64>(std::numeric_limits<qint64>::max()))
            return QJsonValue(static_cast<double>(value.toULongLong()));
        return QJsonValue(value.toLongLong());
    }
    return std::nullopt;
}

std::optional<QJsonDocument> toJSONDocument(const QVariant &object)
{
    if (!isArray(object) && object.typeId() != QMetaType::QVariantMap &&
        object.typeId() != QMetaType::QVariantHash)
        return std::nullopt;
    std::optional<QJsonValue> value = toJSONValue(object);
    if (!value)
        return std::nullopt;
    return value->isArray() ? QJsonDocument(value->toArray()) : QJsonDocument(value->toObject());
}

QString serialise(const QVariant &object, QJsonDocument::JsonFormat format)
{
    const std::optional<QJsonDocument> document = toJSONDocument(object);
    if (!document)
        return kEmptyJSONObject;
    QByteArray text = document->toJson(format);
    if (text.endsWith('\n'))
        text.chop(1);
    // JSON has no "/" outside strings, so this escapes exactly the ones inside them; the program's JSON
    // text has always been written that way.
    text.replace('/', QByteArrayLiteral("\\/"));
    return QString::fromUtf8(text);
}

} // namespace

namespace XVBlocks {

bool isValidJSONObject(const QVariant &object)
{
    return toJSONDocument(object).has_value();
}

QString prettyJSONString(const QVariant &object)
{
    return serialise(object, QJsonDocument::Indented);
}

QString JSONString(const QVariant &object)
{
    return serialise(object, QJsonDocument::Compact);
}

} // namespace XVBlocks

namespace Transform {

std::optional<QVariantMap> dictionaryWithData(const QByteArray &data)
{
    if (data.isEmpty())
        return std::nullopt;
    QVariant value = platform::PropertyList::fromData(data);
    // Only data that is no XML or binary property list at all may be old-style text: a readable property
    // list with another top level stays a failure.
    if (!value.isValid())
        value = platform::OpenStepPropertyList::fromText(data);
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

QVariantMap dictionaryByAddingEntriesFromDictionary(const QVariantMap &dictionary, const QVariantMap &other)
{
    QVariantMap result = dictionary;
    for (auto it = other.constBegin(); it != other.constEnd(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

bool optionBoolForKey(const QVariantMap &dictionary, const QString &key, bool fallback)
{
    if (key.isNull())
        return fallback;
    const auto it = dictionary.constFind(key);
    if (it == dictionary.constEnd() || !isNumber(*it))
        return fallback;
    const int typeId = it->typeId();
    if (typeId == QMetaType::Bool)
        return it->toBool();
    if (isRealType(typeId))
        return it->toDouble() != 0.0;
    if (typeId == QMetaType::ULongLong || typeId == QMetaType::ULong)
        return it->toULongLong() != 0;
    return it->toLongLong() != 0;
}

QString optionStringForKey(const QVariantMap &dictionary, const QString &key, const QString &fallback)
{
    if (key.isNull())
        return fallback;
    const auto it = dictionary.constFind(key);
    if (it == dictionary.constEnd() || it->typeId() != QMetaType::QString)
        return fallback;
    return it->toString();
}

} // namespace Transform

namespace XVConfigUtils {

void safeRemoveObjectForKey(QVariantMap &dictionary, const QString &key)
{
    if (!key.isNull())
        dictionary.remove(key);
}

void safeSetObject(QVariantMap &dictionary, const QVariant &object, const QString &key)
{
    if (key.isNull() || !object.isValid())
        return;
    dictionary.insert(key, object);
}

QVariant safeFirstObject(const QVariantList &array)
{
    return array.isEmpty() ? QVariant() : array.first();
}

QVariant safeObjectAtIndex(const QVariantList &array, quint64 index)
{
    if (index >= static_cast<quint64>(array.size()))
        return {};
    return array.at(static_cast<qsizetype>(index));
}

QVariantList mappedArrayUsingBlock(const QVariantList &array,
                                   const std::function<QVariant(const QVariant &)> &block)
{
    QVariantList result;
    result.reserve(array.size());
    for (const QVariant &element : array) {
        QVariant mapped = block(element);
        if (mapped.isValid())
            result.append(std::move(mapped));
    }
    return result;
}

QVariantList filteredArrayUsingBlock(const QVariantList &array,
                                     const std::function<bool(const QVariant &)> &block)
{
    QVariantList result;
    for (const QVariant &element : array) {
        if (block(element))
            result.append(element);
    }
    return result;
}

QString singleLineDescription(const QVariantList &array)
{
    QStringList descriptions;
    descriptions.reserve(array.size());
    for (const QVariant &element : array)
        descriptions.append(platform::describeValue(element));
    return descriptions.join(QStringLiteral(", "));
}

QVariantList column(const QVariantList &array, quint64 index)
{
    QVariantList result;
    for (const QVariant &element : array) {
        if (!isArray(element))
            continue;
        const QVariantList inner = element.toList();
        if (index < static_cast<quint64>(inner.size()))
            result.append(inner.at(static_cast<qsizetype>(index)));
    }
    return result;
}

void safeAddObject(QVariantList &array, const QVariant &object)
{
    if (object.isValid())
        array.append(object);
}

void insertObject(QVariantList &array, const QVariant &object, const Comparator &comparator)
{
    if (!object.isValid())
        return;
    if (!comparator) {
        array.append(object);
        return;
    }
    qsizetype low = 0;
    qsizetype high = array.size();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (comparator(object, array.at(middle)) < 0)
            high = middle;
        else
            low = middle + 1;
    }
    array.insert(low, object);
}

} // namespace XVConfigUtils
