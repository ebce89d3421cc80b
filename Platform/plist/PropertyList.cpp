#include "Platform/plist/PropertyList.h"

#include "Platform/foundation/VariantKinds.h"
#include "Platform/plist/BinaryPropertyListView.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace platform {

namespace {

// Property-list dates count from 2001-01-01 00:00:00 UTC.
constexpr qint64 kReferenceDateMSecsSinceEpoch = 978307200000;
constexpr qint64 kMSecsPerSecond = 1000;
constexpr qint64 kUSecsPerMSec = 1000;
constexpr QByteArrayView kBinaryMagic = "bplist00";

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

struct MallocDeleter {
    void operator()(char *p) const { std::free(p); }
};
using MallocPtr = std::unique_ptr<char, MallocDeleter>;

KesErrorPtr makeError(const QString &description)
{
    return KesError::make(QStringLiteral("KestrixErrorDomain"), -1,
                          {{KesLocalizedDescriptionKey, description}});
}

void setError(KesErrorPtr *error, const QString &description)
{
    if (error)
        *error = makeError(description);
}

QString describePath(const QString &path)
{
    return path.isEmpty() ? QStringLiteral("the top-level value") : QStringLiteral("the value at ") + path;
}

// libplist takes strings as C strings: a NUL would cut the text short without a word.
const QString kNulReason =
    QStringLiteral(" contains a NUL character, which this property-list library cannot store");

bool containsNul(const QString &text)
{
    return text.contains(QChar(u'\0'));
}

// Property lists take the char types for no number at all.
bool isIntegerType(int typeId)
{
    return platform::isIntegerTypeId(typeId) && !platform::isCharTypeId(typeId);
}

// Seconds and microseconds since the reference date, with the microseconds never negative. False when
// the date is outside what libplist's 32-bit seconds can hold.
bool splitDate(const QDateTime &date, qint32 *seconds, qint32 *microseconds)
{
    const qint64 relativeMs = date.toMSecsSinceEpoch() - kReferenceDateMSecsSinceEpoch;
    qint64 wholeSeconds = relativeMs / kMSecsPerSecond;
    qint64 remainderMs = relativeMs % kMSecsPerSecond;
    if (remainderMs < 0) {
        wholeSeconds -= 1;
        remainderMs += kMSecsPerSecond;
    }
    if (wholeSeconds < std::numeric_limits<qint32>::min() ||
        wholeSeconds > std::numeric_limits<qint32>::max())
        return false;
    *seconds = static_cast<qint32>(wholeSeconds);
    *microseconds = static_cast<qint32>(remainderMs * kUSecsPerMSec);
    return true;
}

// libplist keeps a date as one double and splits it by truncating towards zero, so before the reference
// date the microseconds count back from the seconds, not forward.
QDateTime joinDate(qint32 seconds, qint32 microseconds)
{
    const qint64 fractionMs =
        (std::abs(static_cast<qint64>(microseconds)) + kUSecsPerMSec / 2) / kUSecsPerMSec;
    const qint64 relativeMs =
        static_cast<qint64>(seconds) * kMSecsPerSecond + (seconds < 0 ? -fractionMs : fractionMs);
    return QDateTime::fromMSecsSinceEpoch(relativeMs + kReferenceDateMSecsSinceEpoch, Qt::UTC);
}

// Why the value cannot be written, or an empty string when it can.
QString unsupportedReason(const QVariant &value, const QString &path)
{
    const int typeId = value.typeId();
    if (!value.isValid())
        return describePath(path) + QStringLiteral(" is empty (no value)");
    if (typeId == QMetaType::Bool || typeId == QMetaType::Double || typeId == QMetaType::Float ||
        typeId == QMetaType::QByteArray)
        return {};
    if (typeId == QMetaType::QString)
        return containsNul(value.toString()) ? describePath(path) + kNulReason : QString();
    if (isIntegerType(typeId)) {
        if (platform::isUnsignedIntegerTypeId(typeId) &&
            value.toULongLong() > static_cast<quint64>(std::numeric_limits<qint64>::max()))
            return describePath(path) +
                   QStringLiteral(" is an unsigned integer too large for a 64-bit signed one");
        return {};
    }
    if (typeId == QMetaType::QDateTime) {
        const QDateTime date = value.toDateTime();
        qint32 seconds = 0;
        qint32 microseconds = 0;
        if (!date.isValid())
            return describePath(path) + QStringLiteral(" is an invalid date");
        if (!splitDate(date, &seconds, &microseconds))
            return describePath(path) + QStringLiteral(" is a date outside December 1932 to January 2069");
        return {};
    }
    if (typeId == QMetaType::QStringList) {
        const QStringList list = value.toStringList();
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (containsNul(list.at(i)))
                return describePath(path + QStringLiteral("[%1]").arg(i)) + kNulReason;
        }
        return {};
    }
    if (typeId == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        for (qsizetype i = 0; i < list.size(); ++i) {
            QString reason = unsupportedReason(list.at(i), path + QStringLiteral("[%1]").arg(i));
            if (!reason.isEmpty())
                return reason;
        }
        return {};
    }
    if (typeId == QMetaType::QVariantMap || typeId == QMetaType::QVariantHash) {
        const auto check = [&](const auto &map) -> QString {
            for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
                if (containsNul(it.key()))
                    return QStringLiteral("a dictionary key") + kNulReason;
                QString reason =
                    unsupportedReason(it.value(), path.isEmpty() ? it.key() : path + '.' + it.key());
                if (!reason.isEmpty())
                    return reason;
            }
            return {};
        };
        return typeId == QMetaType::QVariantMap ? check(value.toMap()) : check(value.toHash());
    }
    return describePath(path) + QStringLiteral(" is of type %1, which is no property-list type")
                                    .arg(QString::fromLatin1(value.metaType().name()));
}

// Only called on values that unsupportedReason() accepted. XML keeps whole seconds, so for it dates are
// rounded down here: libplist would otherwise round dates before 2001 up.
plist_t toNode(const QVariant &value, PropertyList::Format format)
{
    const int typeId = value.typeId();
    if (typeId == QMetaType::Bool)
        return plist_new_bool(value.toBool() ? 1 : 0);
    if (isIntegerType(typeId))
        // libplist 2.2 has one integer type: signed values go in as their two's complement.
        return plist_new_uint(platform::isUnsignedIntegerTypeId(typeId)
                                  ? value.toULongLong()
                                  : static_cast<uint64_t>(value.toLongLong()));
    if (typeId == QMetaType::Double || typeId == QMetaType::Float)
        return plist_new_real(value.toDouble());
    if (typeId == QMetaType::QString)
        return plist_new_string(value.toString().toUtf8().constData());
    if (typeId == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size()));
    }
    if (typeId == QMetaType::QDateTime) {
        qint32 seconds = 0;
        qint32 microseconds = 0;
        splitDate(value.toDateTime(), &seconds, &microseconds);
        return plist_new_date(seconds, format == PropertyList::Format::Xml ? 0 : microseconds);
    }
    if (typeId == QMetaType::QStringList || typeId == QMetaType::QVariantList) {
        plist_t array = plist_new_array();
        for (const QVariant &item : value.toList())
            plist_array_append_item(array, toNode(item, format));
        return array;
    }
    plist_t dict = plist_new_dict();
    const auto fill = [&](const auto &map) {
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            plist_dict_set_item(dict, it.key().toUtf8().constData(), toNode(it.value(), format));
    };
    if (typeId == QMetaType::QVariantMap)
        fill(value.toMap());
    else
        fill(value.toHash());
    return dict;
}

// Arrays and dictionaries inside one another beyond this are refused: converting them recurses, and a
// crafted file of a few hundred kilobytes would otherwise overflow the stack.
constexpr int kMaxNestingDepth = 512;
// A binary property list may expand to at most this many values (or twice its objects, if more).
constexpr quint64 kMaxExpandedObjects = 250'000;
const QString kTooDeepMessage = QStringLiteral(
    "The property list couldn't be read because its arrays and dictionaries are nested too deeply.");

struct ReadState {
    /// A string libplist holds cut short.
    bool damaged = false;
    bool tooDeep = false;
};

/// The node as a value; an invalid value, with the reason in state, for a string libplist holds cut short
/// or containers nested beyond kMaxNestingDepth.
QVariant fromNode(plist_t node, ReadState &state, int depth)
{
    if (depth > kMaxNestingDepth) {
        state.tooDeep = true;
        return {};
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return QVariant(b != 0);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return QVariant::fromValue(static_cast<qint64>(v));
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return QVariant(v);
    }
    case PLIST_STRING: {
        // The XML parser lets a NUL byte into a string, keeps the text only up to it and records the
        // full length; the copying getter then asserts, aborting the process. XML allows no NUL, so such
        // a string makes the whole document invalid (and a binary one holding it damaged).
        uint64_t length = 0;
        const char *text = plist_get_string_ptr(node, &length);
        if (!text)
            return QVariant(QString(QLatin1String("")));
        if (strnlen(text, static_cast<size_t>(length)) != length) {
            state.damaged = true;
            return {};
        }
        return QVariant(QString::fromUtf8(text, static_cast<qsizetype>(length)));
    }
    case PLIST_KEY: {
        char *raw = nullptr;
        plist_get_key_val(node, &raw);
        const MallocPtr text(raw);
        // An empty string may come back as no buffer at all.
        return QVariant(text ? QString::fromUtf8(text.get()) : QString(QLatin1String("")));
    }
    case PLIST_DATA: {
        char *raw = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &raw, &length);
        const MallocPtr bytes(raw);
        return QVariant(bytes ? QByteArray(bytes.get(), static_cast<qsizetype>(length)) : QByteArray(""));
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // At the ends of libplist's range the fraction can carry a date past what can be written again;
        // such a file could be read but never saved back.
        const QDateTime date = joinDate(seconds, microseconds);
        qint32 checkSeconds = 0;
        qint32 checkMicroseconds = 0;
        if (!splitDate(date, &checkSeconds, &checkMicroseconds)) {
            state.damaged = true;
            return {};
        }
        return QVariant(date);
    }
    case PLIST_UID: {
        // Only keyed archives use these; their number is the closest plain value.
        uint64_t v = 0;
        plist_get_uid_val(node, &v);
        return QVariant::fromValue(static_cast<qint64>(v));
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        list.reserve(count);
        for (uint32_t i = 0; i < count && !state.tooDeep; ++i)
            list.append(fromNode(plist_array_get_item(node, i), state, depth + 1));
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        while (!state.tooDeep) {
            char *rawKey = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iter, &rawKey, &item);
            const MallocPtr key(rawKey);
            if (!item)
                break;
            map.insert(key ? QString::fromUtf8(key.get()) : QString(QLatin1String("")),
                       fromNode(item, state, depth + 1));
        }
        std::free(iter);
        return map;
    }
    case PLIST_NONE:
        break;
    }
    return {};
}

/// Whether an XML property list opens more than limit arrays and dictionaries inside one another. libplist
/// builds and frees its tree recursively, so a deep enough document overflows the stack inside it, before
/// any check of ours on the tree could run. Tags are counted as they appear (inside a comment too), which
/// errs towards refusing.
bool xmlNestsTooDeeply(const QByteArray &data, int limit)
{
    const auto tagAt = [&](qsizetype at, QByteArrayView name) {
        if (data.size() - at < name.size() + 1 || QByteArrayView(data).sliced(at, name.size()) != name)
            return false;
        const char next = data.at(at + name.size());
        return next == '>' || next == '/' || next == ' ' || next == '\t' || next == '\r' || next == '\n';
    };
    int depth = 0;
    for (qsizetype i = 0; i + 1 < data.size(); ++i) {
        if (data.at(i) != '<')
            continue;
        if (data.at(i + 1) == '/') {
            if (tagAt(i + 2, "array") || tagAt(i + 2, "dict"))
                depth = std::max(0, depth - 1);
            continue;
        }
        if (!tagAt(i + 1, "array") && !tagAt(i + 1, "dict"))
            continue;
        const qsizetype end = data.indexOf('>', i);
        if (end < 0)
            return false;
        if (data.at(end - 1) == '/')
            continue; // <array/>
        if (++depth > limit)
            return true;
        i = end;
    }
    return false;
}

enum class BinaryShape { Fine, TooDeep, TooLarge };

/// Whether the objects of a binary property list reachable from its top object nest arrays, sets and
/// dictionaries more than limit deep, or make a tree of more than maxObjects objects (or twice the objects
/// the file holds, if more): objects may be referred to many times, and libplist copies an object for
/// each reference, so a few hundred bytes of containers that each refer to the next twice would expand
/// exponentially. libplist also parses recursively, at a cost that grows with the depth for every object,
/// so a deep file overflows its stack or takes minutes. Each object is walked once; a reference back into
/// the path being walked (a cycle, which libplist refuses itself) is skipped.
BinaryShape binaryShape(const QByteArray &data, int limit, quint64 maxObjects)
{
    const BinaryPropertyListView view(data);
    const quint64 refSize = view.referenceSize();
    if (!view.isValid() || refSize == 0 || refSize > 8)
        return BinaryShape::Fine;
    const quint64 objectCount = view.objectCount();
    const quint64 top = view.topObject();
    if (top >= objectCount)
        return BinaryShape::Fine;
    const quint64 size = view.size();
    const quint64 allowed = std::max(maxObjects, 2 * objectCount);

    // The references of a container object; none for other objects or ones that do not fit the data.
    const auto children = [&](quint64 object, quint64 *first, quint64 *count) {
        quint64 offset = 0;
        if (!view.objectOffset(object, &offset))
            return false;
        const unsigned kind = view.byte(offset) & 0xf0;
        if (kind != 0xa0 && kind != 0xc0 && kind != 0xd0)
            return false;
        quint64 n = 0;
        quint64 at = 0;
        if (!view.objectLength(offset, &n, &at))
            return false;
        if (kind == 0xd0)
            n = n > std::numeric_limits<quint64>::max() / 2 ? 0 : n * 2; // keys, then values
        if (at > size || n > (size - at) / refSize)
            return false;
        *first = at;
        *count = n;
        return true;
    };

    // Per object once walked: the containers below it (0 for a leaf) and the objects of its tree.
    constexpr int kUnknown = -1;
    constexpr int kOnPath = -2;
    std::vector<int> below(static_cast<size_t>(objectCount), kUnknown);
    std::vector<quint64> treeSize(static_cast<size_t>(objectCount), 0);
    struct Frame {
        quint64 object;
        quint64 first;
        quint64 count;
        quint64 next;
        bool container;
        int deepest;
        quint64 objects;
    };
    std::vector<Frame> path;
    const auto enter = [&](quint64 object) {
        Frame frame{object, 0, 0, 0, false, -1, 1};
        frame.container = children(object, &frame.first, &frame.count);
        below[object] = kOnPath;
        path.push_back(frame);
    };
    enter(top);
    while (!path.empty()) {
        // The path holds the containers above and the object itself, which may be a leaf.
        if (path.size() > static_cast<size_t>(limit) + 1)
            return BinaryShape::TooDeep;
        Frame &frame = path.back();
        if (frame.objects > allowed)
            return BinaryShape::TooLarge;
        if (frame.next == frame.count) {
            const int depth = frame.container ? frame.deepest + 1 : 0;
            const quint64 objects = frame.objects;
            below[frame.object] = depth;
            treeSize[frame.object] = objects;
            path.pop_back();
            if (!path.empty()) {
                path.back().deepest = std::max(path.back().deepest, depth);
                path.back().objects += objects;
            }
            continue;
        }
        quint64 child = 0;
        view.readBigEndian(frame.first + frame.next * refSize, refSize, &child);
        ++frame.next;
        if (child >= objectCount || below[child] == kOnPath)
            continue;
        if (below[child] != kUnknown) {
            if (path.size() + static_cast<size_t>(below[child]) > static_cast<size_t>(limit) + 1)
                return BinaryShape::TooDeep;
            frame.deepest = std::max(frame.deepest, below[child]);
            frame.objects += std::min(treeSize[child], allowed + 1);
            continue;
        }
        enter(child);
    }
    return BinaryShape::Fine;
}

/// Whether an XML property list holds a date that is not a plain ISO 8601 date or lies outside what
/// libplist's 32-bit seconds hold: libplist reads such a date as December 1932 without a word.
bool xmlHoldsDateOutOfRange(const QByteArray &data)
{
    const QByteArray open("<date>");
    const QByteArray close("</date>");
    for (qsizetype at = data.indexOf(open); at >= 0; at = data.indexOf(open, at + 1)) {
        const qsizetype begin = at + open.size();
        const qsizetype end = data.indexOf(close, begin);
        if (end < 0)
            return false; // unfinished: libplist refuses it
        const QString text = QString::fromLatin1(data.mid(begin, end - begin)).trimmed();
        QDateTime date = QDateTime::fromString(text, Qt::ISODate);
        if (!date.isValid())
            return true;
        if (date.timeSpec() == Qt::LocalTime)
            date.setTimeSpec(Qt::UTC);
        qint32 seconds = 0;
        qint32 microseconds = 0;
        if (!splitDate(date, &seconds, &microseconds))
            return true;
    }
    return false;
}

/// Whether a binary property list holds a date object outside what libplist's 32-bit seconds hold (or not
/// a number at all). libplist converts the stored double to them without a check, so such a date would
/// come back as some other date (and the conversion itself is undefined).
bool binaryHoldsDateOutOfRange(const QByteArray &data)
{
    const BinaryPropertyListView view(data);
    for (quint64 i = 0; i < view.objectCount(); ++i) {
        quint64 offset = 0;
        quint64 bits = 0;
        if (!view.objectOffset(i, &offset) || view.byte(offset) != 0x33 ||
            !view.readBigEndian(offset + 1, 8, &bits))
            continue;
        double seconds = 0;
        std::memcpy(&seconds, &bits, sizeof seconds);
        if (!(seconds >= double(std::numeric_limits<qint32>::min()) &&
              seconds < double(std::numeric_limits<qint32>::max()) + 1.0))
            return true;
    }
    return false;
}

/// Whether a binary property list holds a UTF-16 string object with a U+0000 unit. libplist turns such
/// a string into text cut short at the NUL while keeping the full length, and its key getter then asserts,
/// aborting the process; no other getter reads a key. Every object of the offset table is looked at (the
/// parser reaches no other), each byte once per alignment even when crafted objects overlap.
bool binaryHoldsNulInUtf16String(const QByteArray &data)
{
    const BinaryPropertyListView view(data);
    const quint64 size = view.size();
    // The units of each string object, as [begin, end) byte ranges.
    QList<std::pair<quint64, quint64>> ranges;
    for (quint64 i = 0; i < view.objectCount(); ++i) {
        quint64 offset = 0;
        quint64 units = 0;
        quint64 begin = 0;
        if (!view.objectOffset(i, &offset) || (view.byte(offset) & 0xf0) != 0x60 ||
            !view.objectLength(offset, &units, &begin))
            continue;
        const quint64 available = begin < size ? (size - begin) / 2 : 0;
        ranges.append({begin, begin + 2 * std::min(units, available)});
    }
    // Sorted by start, the part of a range below the furthest end seen so far (per alignment) lies inside
    // a range already looked at.
    std::sort(ranges.begin(), ranges.end());
    quint64 reached[2] = {0, 0};
    for (const auto &[begin, end] : ranges) {
        quint64 &furthest = reached[begin % 2];
        for (quint64 at = std::max(begin, furthest); at + 1 < end; at += 2) {
            if (view.byte(at) == 0 && view.byte(at + 1) == 0)
                return true;
        }
        furthest = std::max(furthest, end);
    }
    return false;
}
} // namespace

QVariant PropertyList::fromData(const QByteArray &data, KesErrorPtr *error)
{
    if (data.isEmpty()) {
        setError(error, QStringLiteral("The property list couldn't be read because the data is empty."));
        return {};
    }
    if (static_cast<quint64>(data.size()) > std::numeric_limits<uint32_t>::max()) {
        setError(error, QStringLiteral("The property list couldn't be read because it is larger than 4 GB."));
        return {};
    }
    const bool binary = data.startsWith(kBinaryMagic);
    plist_t raw = nullptr;
    if (binary && (binaryHoldsNulInUtf16String(data) || binaryHoldsDateOutOfRange(data))) {
        setError(error, QStringLiteral("The binary property list couldn't be read because it is damaged."));
        return {};
    }
    const BinaryShape shape =
        binary ? binaryShape(data, kMaxNestingDepth, kMaxExpandedObjects) : BinaryShape::Fine;
    if (shape == BinaryShape::TooDeep || (!binary && xmlNestsTooDeeply(data, kMaxNestingDepth))) {
        setError(error, kTooDeepMessage);
        return {};
    }
    if (shape == BinaryShape::TooLarge) {
        setError(error,
                 QStringLiteral("The binary property list couldn't be read because its objects refer to "
                                "one another so often that it would expand to too many values."));
        return {};
    }
    if (!binary && xmlHoldsDateOutOfRange(data)) {
        setError(error,
                 QStringLiteral("The XML property list couldn't be read because it holds a date outside "
                                "December 1932 to January 2069."));
        return {};
    }
    if (binary)
        plist_from_bin(data.constData(), static_cast<uint32_t>(data.size()), &raw);
    else
        plist_from_xml(data.constData(), static_cast<uint32_t>(data.size()), &raw);
    const PlistPtr root(raw);
    ReadState state;
    state.damaged = !root;
    QVariant value = root ? fromNode(root.get(), state, 0) : QVariant();
    if (state.tooDeep) {
        setError(error, kTooDeepMessage);
        return {};
    }
    if (state.damaged) {
        setError(error,
                 binary ? QStringLiteral("The binary property list couldn't be read because it is damaged.")
                        : QStringLiteral("The XML property list couldn't be read because it isn't valid."));
        return {};
    }
    return value;
}

QByteArray PropertyList::toData(const QVariant &value, Format format, KesErrorPtr *error)
{
    const QString reason = unsupportedReason(value, {});
    if (!reason.isEmpty()) {
        setError(error,
                 QStringLiteral("The value couldn't be written as a property list because ") + reason + '.');
        return {};
    }
    const PlistPtr root(toNode(value, format));
    char *raw = nullptr;
    uint32_t length = 0;
    if (format == Format::Xml)
        plist_to_xml(root.get(), &raw, &length);
    else
        plist_to_bin(root.get(), &raw, &length);
    if (!raw || length == 0) {
        if (raw)
            std::free(raw);
        setError(error, QStringLiteral("The value couldn't be written as a property list."));
        return {};
    }
    QByteArray result(raw, static_cast<qsizetype>(length));
    if (format == Format::Xml)
        plist_to_xml_free(raw);
    else
        plist_to_bin_free(raw);
    return result;
}

QVariant PropertyList::readFile(const QString &path, KesErrorPtr *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error,
                 QStringLiteral("The file \"%1\" couldn't be opened: %2.").arg(path, file.errorString()));
        return {};
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        setError(error,
                 QStringLiteral("The file \"%1\" couldn't be read: %2.").arg(path, file.errorString()));
        return {};
    }
    KesErrorPtr parseError;
    QVariant value = fromData(data, &parseError);
    if (parseError)
        setError(error,
                 QStringLiteral("The file \"%1\" couldn't be read because it isn't a valid property list.")
                     .arg(path));
    return value;
}

bool PropertyList::isPropertyListValue(const QVariant &value)
{
    return unsupportedReason(value, {}).isEmpty();
}

} // namespace platform
