/*
 * Encodes, checks, reads and writes the files through which machines exchange store changes. The
 * encoders build a compact JSON payload and frame() puts a marker and a SHA-256 digest before it;
 * the decoders go through unframe() and then check each field before accepting it. Decoding is all
 * or nothing: one malformed record or entry rejects the whole file. The file functions deal only
 * in bytes and know nothing of the payload, so a received file passes readFile() first and a
 * decoder second. writeFileAtomically() and removeLeftoverTemporaryFiles() share one pattern for
 * temporary names.
 */
#include "Platform/store/linux/SyncChangeFile.h"

#include "Platform/plist/PropertyList.h"
#include "Platform/store/DecimalNumber.h"
#include "Platform/store/StoreMirror.h"
#include "Platform/store/StoreValue.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// The newline belongs to the marker, which is 8 bytes long; unframe() computes its offsets from
// this size.
const QByteArray kMagic = QByteArrayLiteral("KXSYNC1\n");
constexpr int kFormat = 1;
// Integers travel as JSON numbers, which hold whole numbers exactly up to 2^53.
constexpr double kMaxExactInteger = 9007199254740992.0;

KesErrorPtr mirrorError(qint64 code, const QString &description)
{
    return KesError::make(StoreMirror::errorDomain, code, {{KesLocalizedDescriptionKey, description}});
}

// Returns false so that a function returning bool can report and leave in one statement. A null
// error pointer is allowed.
bool refuse(KesErrorPtr *error, const QString &why)
{
    if (error)
        *error = mirrorError(StoreMirror::InternalError, QStringLiteral("Refused a sync file: ") + why);
    return false;
}

// Machine names are lower case only. They end up in file names and are compared as plain text, so
// a second spelling would count as a second machine.
const QRegularExpression &machinePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}$"));
    return pattern;
}

bool isMachine(const QString &text)
{
    return machinePattern().match(text).hasMatch();
}

bool isGlobalIdentifier(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9-]{1,64}$"));
    return pattern.match(text).hasMatch();
}

// An unknown key fails just like a missing one, so adding a field to a payload makes existing
// decoders refuse it.
bool hasExactKeys(const QJsonObject &object, const QSet<QString> &required,
                  const QSet<QString> &optional = {})
{
    for (const QString &key : required) {
        if (!object.contains(key))
            return false;
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!required.contains(it.key()) && !optional.contains(it.key()))
            return false;
    }
    return true;
}

// Accepts a JSON number only if it is whole and within both the exact range of a double and the
// caller's limits. 3.0 gives 3; 3.5, "3" and a number beyond 2^53 give no value. Equal limits turn
// it into a test for one number, as the format checks do.
std::optional<qint64> integerOf(const QJsonValue &value, qint64 minimum, qint64 maximum)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The range first: converting a double outside it to an integer is undefined.
    if (!std::isfinite(number) || number < -kMaxExactInteger || number > kMaxExactInteger ||
        number != std::trunc(number))
        return std::nullopt;
    const auto integer = static_cast<qint64>(number);
    if (integer < minimum || integer > maximum)
        return std::nullopt;
    return integer;
}

// Layout: the marker in bytes 0 to 7, the digest as 64 hex digits in bytes 8 to 71, a newline at
// 72, and the payload from 73 on. The digest covers the payload alone.
QByteArray frame(const QByteArray &payload)
{
    return kMagic + QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex() + '\n' + payload;
}

std::optional<QJsonObject> unframe(const QByteArray &data, KesErrorPtr *error)
{
    // The size is checked before hashing and parsing, so an oversized file costs neither.
    if (data.size() > SyncChangeFileCodec::kMaxFileBytes) {
        refuse(error, QStringLiteral("it is too large"));
        return std::nullopt;
    }
    const qsizetype digestEnd = kMagic.size() + 64;
    // The length test has to precede at(), which must not be called past the end of the data.
    if (!data.startsWith(kMagic) || data.size() <= digestEnd || data.at(digestEnd) != '\n') {
        refuse(error, QStringLiteral("it has no sync header"));
        return std::nullopt;
    }
    const QByteArray digest = data.mid(kMagic.size(), 64);
    const QByteArray payload = data.mid(digestEnd + 1);
    // Compared before the JSON is parsed, so a file that was only partly copied is reported as
    // damaged and not as bad JSON.
    if (QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex() != digest) {
        refuse(error, QStringLiteral("its digest does not match (incomplete or damaged)"));
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        refuse(error, QStringLiteral("its payload is no JSON object"));
        return std::nullopt;
    }
    return document.object();
}

// Two elements, time and then machine. encodeChangeFile() appends the value to the same array,
// which gives [time, machine, value].
QJsonArray stampJson(const SyncStamp &stamp)
{
    return QJsonArray{static_cast<double>(stamp.time), stamp.machine};
}

// Writes to the stamp only once both parts have passed, so a refused stamp leaves it unchanged.
bool stampFromJson(const QJsonValue &first, const QJsonValue &second, SyncStamp *stamp)
{
    const std::optional<qint64> time = integerOf(first, 0, static_cast<qint64>(kMaxExactInteger));
    if (!time || !second.isString() || !isMachine(second.toString()))
        return false;
    stamp->time = *time;
    stamp->machine = second.toString();
    return true;
}

// Counterpart of decodeValue(); the two must agree on the JSON type used for each attribute.
// Decimals travel as strings because a JSON number would round them, and binary data as Base64
// because JSON has no byte type.
QJsonValue encodeValue(const EntityDescription &entity, int index, const QVariant &value)
{
    // A relationship holds the target's global identifier as text. Empty text means no target and
    // is sent as null.
    if (entity.isRelationshipIndex(index))
        return value.toString().isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(value.toString());
    if (!value.isValid())
        return QJsonValue(QJsonValue::Null);
    switch (entity.attributeAt(index).type) {
    case AttributeType::String:
        return value.toString();
    case AttributeType::Boolean:
        return value.toBool();
    case AttributeType::Integer32:
    case AttributeType::Integer64:
        return static_cast<double>(value.toLongLong());
    case AttributeType::Decimal:
        return value.value<DecimalNumber>().toString();
    case AttributeType::Date:
        return static_cast<double>(value.toDateTime().toMSecsSinceEpoch());
    case AttributeType::Binary:
        return QString::fromLatin1(value.toByteArray().toBase64());
    case AttributeType::Dictionary:
        return QString::fromLatin1(
            PropertyList::toData(value.toMap(), PropertyList::Format::Binary).toBase64());
    }
    return QJsonValue(QJsonValue::Null);
}

// Checks the JSON type and the limits of the attribute before converting. A value that passes
// still has to go through coerceAttributeValue(), whose answer is the final one.
bool decodeValue(const EntityDescription &entity, int index, const QJsonValue &json, QVariant *out)
{
    // Null means "no value" for both kinds but decodes differently: an empty string for a
    // relationship, an invalid value for an attribute. encodeValue() turns both back into null.
    if (json.isNull()) {
        *out = entity.isRelationshipIndex(index) ? QVariant(QString()) : QVariant();
        return true;
    }
    if (entity.isRelationshipIndex(index)) {
        if (!json.isString() || !isGlobalIdentifier(json.toString()))
            return false;
        *out = json.toString();
        return true;
    }
    const AttributeType type = entity.attributeAt(index).type;
    QVariant input;
    switch (type) {
    case AttributeType::String:
        if (!json.isString() || json.toString().size() > SyncChangeFileCodec::kMaxStringLength)
            return false;
        input = json.toString();
        break;
    case AttributeType::Boolean:
        if (!json.isBool())
            return false;
        input = json.toBool();
        break;
    case AttributeType::Integer32: {
        // The 32-bit limits are applied before the cast below, so a number such as 3000000000 is
        // refused and not wrapped.
        const std::optional<qint64> number = integerOf(json, INT32_MIN, INT32_MAX);
        if (!number)
            return false;
        input = static_cast<qint32>(*number);
        break;
    }
    case AttributeType::Integer64: {
        const std::optional<qint64> number =
            integerOf(json, -static_cast<qint64>(kMaxExactInteger), static_cast<qint64>(kMaxExactInteger));
        if (!number)
            return false;
        input = *number;
        break;
    }
    case AttributeType::Decimal: {
        // The length is limited before the text is parsed as a number.
        if (!json.isString() || json.toString().size() > 128)
            return false;
        const std::optional<DecimalNumber> number = DecimalNumber::fromString(json.toString());
        if (!number)
            return false;
        input = QVariant::fromValue(*number);
        break;
    }
    case AttributeType::Date: {
        const std::optional<qint64> ms =
            integerOf(json, -static_cast<qint64>(kMaxExactInteger), static_cast<qint64>(kMaxExactInteger));
        if (!ms)
            return false;
        input = QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
        break;
    }
    case AttributeType::Binary:
    case AttributeType::Dictionary: {
        // Base64 turns 3 bytes into 4 characters, so the text length can be limited before
        // decoding. A limit of 300 bytes would allow 300 / 3 * 4 + 4 = 404 characters, the last 4
        // leaving room for a partial group.
        if (!json.isString() || json.toString().size() > SyncChangeFileCodec::kMaxBinaryBytes / 3 * 4 + 4)
            return false;
        // Decoding stops at the first character that is not Base64; the default mode would skip it
        // and return altered bytes.
        auto decoded = QByteArray::fromBase64Encoding(json.toString().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return false;
        if (type == AttributeType::Binary) {
            input = *decoded;
            break;
        }
        // Dictionaries have a limit of their own, applied before the property list is parsed.
        if ((*decoded).size() > SyncChangeFileCodec::kMaxDictionaryBytes)
            return false;
        const QVariant dictionary = PropertyList::fromData(*decoded);
        if (dictionary.typeId() != QMetaType::QVariantMap)
            return false;
        input = dictionary;
        break;
    }
    }
    return coerceAttributeValue(type, input, out);
}

} // namespace

// The sequence is padded to 12 digits so that one machine's files sort by name in the order of
// their numbers: 42 gives "<machine>.000000000042.kxchange". parseChangeFileName() expects that
// width.
QString SyncChangeFileCodec::changeFileName(const QString &machine, qint64 sequence, bool snapshot)
{
    return machine + QLatin1Char('.') + QStringLiteral("%1").arg(sequence, 12, 10, QLatin1Char('0')) +
           (snapshot ? QStringLiteral(".kxsnapshot") : QStringLiteral(".kxchange"));
}

QString SyncChangeFileCodec::peerFileName(const QString &machine)
{
    return machine + QStringLiteral(".kxpeer");
}

// Reverse of changeFileName(). Other names return false, which lets a caller pick change files out
// of a folder listing. The out pointers may be null and are written only on success.
bool SyncChangeFileCodec::parseChangeFileName(const QString &name, QString *machine, qint64 *sequence,
                                              bool *snapshot)
{
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9a-f]{32})\\.([0-9]{12})\\.(kxchange|kxsnapshot)$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return false;
    // Twelve digits fit easily in 64 bits, so the conversion cannot overflow. Sequences start at
    // 1, hence zero is refused.
    const qint64 number = match.captured(2).toLongLong();
    if (number < 1)
        return false;
    if (machine)
        *machine = match.captured(1);
    if (sequence)
        *sequence = number;
    if (snapshot)
        *snapshot = match.captured(3) == QLatin1String("kxsnapshot");
    return true;
}

// As with change files, the machine is written only when the name matches, and a null pointer
// turns the call into a mere test.
bool SyncChangeFileCodec::parsePeerFileName(const QString &name, QString *machine)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9a-f]{32})\\.kxpeer$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return false;
    if (machine)
        *machine = match.captured(1);
    return true;
}

QString SyncChangeFileCodec::nameFileName(const QString &machine)
{
    return machine + QStringLiteral(".kxname");
}

bool SyncChangeFileCodec::parseNameFileName(const QString &name, QString *machine)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9a-f]{32})\\.kxname$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return false;
    if (machine)
        *machine = match.captured(1);
    return true;
}

// Lower-cases the identifier and strips dashes and braces, so a UUID in the upper-case form
// written by SqliteSchema::prepare() becomes 32 hex digits. Text that does not end up in that form
// gives an empty string, which callers must check for.
QString SyncChangeFileCodec::machineForStoreIdentifier(const QString &storeIdentifier)
{
    QString machine = storeIdentifier.toLower();
    machine.remove(QLatin1Char('-')).remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    return isMachine(machine) ? machine : QString();
}

// A deletion carries one stamp under "del"; a live record carries a stamp for each property under
// "v", so properties can be compared one by one.
QByteArray SyncChangeFileCodec::encodeChangeFile(const SyncChangeFile &file, const StoreModel &model)
{
    QJsonArray records;
    for (const SyncRecord &record : file.records) {
        QJsonObject json{{QStringLiteral("e"), record.entity},
                         {QStringLiteral("id"), record.globalIdentifier}};
        if (record.deleted) {
            json.insert(QStringLiteral("del"), stampJson(record.deletedStamp));
        } else {
            const EntityDescription *entity = model.entity(record.entity);
            // Live records of an entity the model lacks are left out, and so are unknown
            // properties below, because decodeChangeFile() refuses a whole file over one unknown
            // name.
            if (!entity)
                continue;
            QJsonObject values;
            for (auto it = record.values.cbegin(); it != record.values.cend(); ++it) {
                const int index = entity->propertyIndex(it.key());
                if (index < 0)
                    continue;
                // Becomes [time, machine, value]; the decoder depends on this order and on there
                // being three elements.
                QJsonArray entry = stampJson(it.value().stamp);
                entry.append(encodeValue(*entity, index, it.value().value));
                values.insert(it.key(), entry);
            }
            json.insert(QStringLiteral("v"), values);
        }
        records.append(json);
    }
    const QJsonObject payload{
        {QStringLiteral("format"), kFormat},
        {QStringLiteral("kind"), file.snapshot ? QStringLiteral("snapshot") : QStringLiteral("changes")},
        {QStringLiteral("machine"), file.machine},
        {QStringLiteral("sequence"), static_cast<double>(file.sequence)},
        {QStringLiteral("created"), static_cast<double>(file.created.toMSecsSinceEpoch())},
        {QStringLiteral("records"), records}};
    return frame(QJsonDocument(payload).toJson(QJsonDocument::Compact));
}

// Needs the model, since entity and property names are looked up to learn how each value is
// encoded. The result is handed out only after the last record has passed; an error in record 50
// discards the 49 before it.
std::optional<SyncChangeFile>
SyncChangeFileCodec::decodeChangeFile(const QByteArray &data, const StoreModel &model, KesErrorPtr *error)
{
    const std::optional<QJsonObject> payload = unframe(data, error);
    if (!payload)
        return std::nullopt;
    const QJsonObject &root = *payload;
    if (!hasExactKeys(root,
                      {QStringLiteral("format"), QStringLiteral("kind"), QStringLiteral("machine"),
                       QStringLiteral("sequence"), QStringLiteral("created"), QStringLiteral("records")})) {
        refuse(error, QStringLiteral("its fields are not those of a change file"));
        return std::nullopt;
    }
    // Checked before the other fields are read, so a file of another format gets a message about
    // its version and not about some malformed field.
    if (integerOf(root.value(QStringLiteral("format")), kFormat, kFormat) == std::nullopt) {
        refuse(error, QStringLiteral("its format version is not supported"));
        return std::nullopt;
    }
    SyncChangeFile file;
    const QString kind = root.value(QStringLiteral("kind")).toString();
    // toString() gives an empty string for a missing or non-text kind, so those are refused here
    // as well.
    if (kind != QLatin1String("changes") && kind != QLatin1String("snapshot")) {
        refuse(error, QStringLiteral("its kind is unknown"));
        return std::nullopt;
    }
    file.snapshot = kind == QLatin1String("snapshot");
    file.machine = root.value(QStringLiteral("machine")).toString();
    const std::optional<qint64> sequence = integerOf(root.value(QStringLiteral("sequence")), 1, kMaxSequence);
    const std::optional<qint64> created =
        integerOf(root.value(QStringLiteral("created")), 0, static_cast<qint64>(kMaxExactInteger));
    if (!isMachine(file.machine) || !sequence || !created) {
        refuse(error, QStringLiteral("its machine, sequence or date is malformed"));
        return std::nullopt;
    }
    file.sequence = *sequence;
    file.created = QDateTime::fromMSecsSinceEpoch(*created, Qt::UTC);
    const QJsonValue recordsValue = root.value(QStringLiteral("records"));
    // The count is limited before memory is reserved for the records.
    if (!recordsValue.isArray() || recordsValue.toArray().size() > kMaxRecords) {
        refuse(error, QStringLiteral("its records are malformed or too many"));
        return std::nullopt;
    }
    const QJsonArray records = recordsValue.toArray();
    file.records.reserve(records.size());
    for (const QJsonValue &recordValue : records) {
        if (!recordValue.isObject()) {
            refuse(error, QStringLiteral("a record is no object"));
            return std::nullopt;
        }
        const QJsonObject json = recordValue.toObject();
        SyncRecord record;
        record.entity = json.value(QStringLiteral("e")).toString();
        record.globalIdentifier = json.value(QStringLiteral("id")).toString();
        const EntityDescription *entity = model.entity(record.entity);
        // The entity pointer is used further down to find properties, so an unknown entity has to
        // end the decoding here.
        if (!entity || !isGlobalIdentifier(record.globalIdentifier)) {
            refuse(error, QStringLiteral("a record names an unknown entity or a malformed identifier"));
            return std::nullopt;
        }
        // A record has either "del" or "v". One with both, or with neither, matches neither branch
        // and is refused.
        if (hasExactKeys(json, {QStringLiteral("e"), QStringLiteral("id"), QStringLiteral("del")})) {
            const QJsonArray stamp = json.value(QStringLiteral("del")).toArray();
            record.deleted = true;
            if (stamp.size() != 2 || !stampFromJson(stamp.at(0), stamp.at(1), &record.deletedStamp)) {
                refuse(error, QStringLiteral("a deletion's stamp is malformed"));
                return std::nullopt;
            }
        } else if (hasExactKeys(json, {QStringLiteral("e"), QStringLiteral("id"), QStringLiteral("v")}) &&
                   json.value(QStringLiteral("v")).isObject()) {
            const QJsonObject values = json.value(QStringLiteral("v")).toObject();
            // Keys in a JSON object are unique, so more values than properties means that at least
            // one is unknown. The loop would find it too, only later.
            if (values.size() > entity->propertyCount()) {
                refuse(error, QStringLiteral("a record has too many values"));
                return std::nullopt;
            }
            for (auto it = values.begin(); it != values.end(); ++it) {
                const int index = entity->propertyIndex(it.key());
                const QJsonArray entry = it.value().toArray();
                SyncPropertyValue value;
                // The order matters: the index and the array size are tested before decodeValue()
                // uses the index and at() reads the elements.
                if (index < 0 || !it.value().isArray() || entry.size() != 3 ||
                    !stampFromJson(entry.at(0), entry.at(1), &value.stamp) ||
                    !decodeValue(*entity, index, entry.at(2), &value.value)) {
                    // The key comes from the file, so it is cut to 64 characters to keep the
                    // message short.
                    refuse(error, QStringLiteral("the value of %1.%2 is unknown or malformed")
                                      .arg(record.entity, it.key().left(64)));
                    return std::nullopt;
                }
                record.values.insert(it.key(), value);
            }
        } else {
            refuse(error, QStringLiteral("a record's fields are malformed"));
            return std::nullopt;
        }
        file.records.append(std::move(record));
    }
    return file;
}

// "seen" maps each machine to a sequence number. A JSON object fits because machine names are
// unique text keys.
QByteArray SyncChangeFileCodec::encodePeerFile(const SyncPeerFile &file)
{
    QJsonObject seen;
    for (auto it = file.seen.cbegin(); it != file.seen.cend(); ++it)
        seen.insert(it.key(), static_cast<double>(it.value()));
    const QJsonObject payload{
        {QStringLiteral("format"), kFormat},
        {QStringLiteral("kind"), QStringLiteral("peer")},
        {QStringLiteral("machine"), file.machine},
        {QStringLiteral("updated"), static_cast<double>(file.updated.toMSecsSinceEpoch())},
        {QStringLiteral("seen"), seen}};
    return frame(QJsonDocument(payload).toJson(QJsonDocument::Compact));
}

std::optional<SyncPeerFile> SyncChangeFileCodec::decodePeerFile(const QByteArray &data, KesErrorPtr *error)
{
    const std::optional<QJsonObject> payload = unframe(data, error);
    if (!payload)
        return std::nullopt;
    const QJsonObject &root = *payload;
    // Shape, format and kind are tested together and share one message, so a file of another kind
    // is refused even when its digest is right.
    if (!hasExactKeys(root, {QStringLiteral("format"), QStringLiteral("kind"), QStringLiteral("machine"),
                             QStringLiteral("updated"), QStringLiteral("seen")}) ||
        integerOf(root.value(QStringLiteral("format")), kFormat, kFormat) == std::nullopt ||
        root.value(QStringLiteral("kind")).toString() != QLatin1String("peer") ||
        !root.value(QStringLiteral("seen")).isObject()) {
        refuse(error, QStringLiteral("its fields are not those of a peer file"));
        return std::nullopt;
    }
    SyncPeerFile file;
    file.machine = root.value(QStringLiteral("machine")).toString();
    const std::optional<qint64> updated =
        integerOf(root.value(QStringLiteral("updated")), 0, static_cast<qint64>(kMaxExactInteger));
    const QJsonObject seen = root.value(QStringLiteral("seen")).toObject();
    if (!isMachine(file.machine) || !updated || seen.size() > kMaxPeers) {
        refuse(error, QStringLiteral("its machine, date or peers are malformed"));
        return std::nullopt;
    }
    file.updated = QDateTime::fromMSecsSinceEpoch(*updated, Qt::UTC);
    for (auto it = seen.begin(); it != seen.end(); ++it) {
        // Zero is allowed here, unlike in a change file, where sequences start at 1.
        const std::optional<qint64> sequence = integerOf(it.value(), 0, kMaxSequence);
        if (!isMachine(it.key()) || !sequence) {
            refuse(error, QStringLiteral("a peer entry is malformed"));
            return std::nullopt;
        }
        file.seen.insert(it.key(), *sequence);
    }
    return file;
}

namespace {

// Format characters count as well as control characters. They include the invisible marks that
// reverse the direction of text, such as U+202E.
bool hasControlCharacter(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
    });
}

} // namespace

QByteArray SyncChangeFileCodec::encodeNameFile(const SyncNameFile &file)
{
    // Makes the name acceptable to decodeNameFile(), which refuses what is changed here. left()
    // and size() both count UTF-16 units, so the two length limits agree. A line break becomes a
    // space: "Desk", newline, "PC" is written as "Desk PC".
    QString name = file.name.left(kMaxNameLength);
    for (QChar &c : name) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QLatin1Char(' ');
    }
    const QJsonObject payload{{QStringLiteral("format"), kFormat},
                              {QStringLiteral("kind"), QStringLiteral("name")},
                              {QStringLiteral("machine"), file.machine},
                              {QStringLiteral("name"), name}};
    return frame(QJsonDocument(payload).toJson(QJsonDocument::Compact));
}

std::optional<SyncNameFile> SyncChangeFileCodec::decodeNameFile(const QByteArray &data, KesErrorPtr *error)
{
    // A tighter limit than the general one in unframe(), applied before the digest is computed.
    if (data.size() > kMaxNameFileBytes) {
        refuse(error, QStringLiteral("it is too large"));
        return std::nullopt;
    }
    const std::optional<QJsonObject> payload = unframe(data, error);
    if (!payload)
        return std::nullopt;
    const QJsonObject &root = *payload;
    if (!hasExactKeys(root, {QStringLiteral("format"), QStringLiteral("kind"), QStringLiteral("machine"),
                             QStringLiteral("name")}) ||
        integerOf(root.value(QStringLiteral("format")), kFormat, kFormat) == std::nullopt ||
        root.value(QStringLiteral("kind")).toString() != QLatin1String("name") ||
        !root.value(QStringLiteral("name")).isString()) {
        refuse(error, QStringLiteral("its fields are not those of a name file"));
        return std::nullopt;
    }
    SyncNameFile file;
    file.machine = root.value(QStringLiteral("machine")).toString();
    file.name = root.value(QStringLiteral("name")).toString();
    // The name is shown to the user: nothing that could break or disguise the text around it.
    if (!isMachine(file.machine) || file.name.trimmed().isEmpty() || file.name.size() > kMaxNameLength ||
        hasControlCharacter(file.name)) {
        refuse(error, QStringLiteral("its machine or name is malformed"));
        return std::nullopt;
    }
    return file;
}

// Sorts system errors into the few codes of the mirror's error domain, so callers can tell a
// missing folder from a full disk or a lack of rights. Errors not listed stay InputOutputFailure.
// The number must be captured before another system call can overwrite errno.
KesErrorPtr SyncChangeFileCodec::errorForErrno(int errorNumber, const QString &what)
{
    qint64 code = StoreMirror::InputOutputFailure;
    switch (errorNumber) {
    case ENOENT:
    case ENOTDIR:
    case ENODEV:
    case ENXIO:
    case ESTALE:
    case ENOTCONN:
        code = StoreMirror::FolderUnavailable;
        break;
    case ENOSPC:
    case EDQUOT:
        code = StoreMirror::StorageFull;
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        code = StoreMirror::PermissionDenied;
        break;
    default:
        break;
    }
    return mirrorError(code,
                       what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errorNumber)));
}

// Returns the bytes of a regular file owned by the current user, up to maxBytes. The checks use
// the open descriptor and not the path, so the file that was checked is the file that is read,
// even if the name is replaced meanwhile. O_NOFOLLOW makes open() fail when the last part of the
// path is a symbolic link.
std::optional<QByteArray> SyncChangeFileCodec::readFile(const QString &path, qint64 maxBytes,
                                                        KesErrorPtr *error)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK: a FIFO planted under a file's name must not hang the mirror.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (error)
            *error = errorForErrno(errno, QStringLiteral("Cannot open %1").arg(path));
        return std::nullopt;
    }
    struct stat info {};
    // The size is compared before the buffer is allocated, so maxBytes also limits the memory
    // used.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxBytes) {
        ::close(fd);
        if (error)
            *error = mirrorError(
                StoreMirror::InternalError,
                QStringLiteral("Refused a sync file: %1 is no regular file or too large").arg(path));
        return std::nullopt;
    }
    // The digest shows a file is whole, not who wrote it: only this user's own files are read, so that
    // nobody else who can write into a shared folder can plant rows.
    if (info.st_uid != ::geteuid()) {
        ::close(fd);
        if (error)
            *error = mirrorError(StoreMirror::PermissionDenied,
                                 QStringLiteral("Refused a sync file: %1 is owned by another user (uid %2)")
                                     .arg(path)
                                     .arg(info.st_uid));
        return std::nullopt;
    }
    QByteArray data;
    // Sized from fstat(). Bytes appended to the file after that are not read.
    data.resize(static_cast<qsizetype>(info.st_size));
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t got = ::read(fd, data.data() + done, static_cast<size_t>(data.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Kept aside because close() may change errno.
            const int saved = errno;
            ::close(fd);
            if (error)
                *error = errorForErrno(saved, QStringLiteral("Cannot read %1").arg(path));
            return std::nullopt;
        }
        if (got == 0)
            break; // shorter than it was a moment ago: the digest will say so
        done += got;
    }
    ::close(fd);
    // Drops the unread tail if the file shrank, so no filler bytes are returned as content.
    data.truncate(done);
    return data;
}

// Writes a temporary file and renames it, so a reader sees either the old content or the whole new
// one. The temporary lies in the same folder because rename() is atomic only within one file
// system. An existing file of that name is replaced.
bool SyncChangeFileCodec::writeFileAtomically(const QString &folder, const QString &name,
                                              const QByteArray &data, KesErrorPtr *error)
{
    const QString temporary =
        QDir(folder).filePath(QStringLiteral(".%1.%2.tmp")
                                  .arg(name)
                                  .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0')));
    const QByteArray native = QFile::encodeName(temporary);
    // O_EXCL refuses a name that already exists and so never writes into another file. Mode 0600
    // limits access to this user from the moment the file appears.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = errorForErrno(errno, QStringLiteral("Cannot create %1").arg(temporary));
        return false;
    }
    qsizetype done = 0;
    int failure = 0;
    // write() may accept only part of the data or be interrupted by a signal, so it is repeated
    // from where it stopped.
    while (done < data.size()) {
        const ssize_t wrote = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0) {
            failure = errno;
            break;
        }
        done += wrote;
    }
    // The data has to reach the disk before the rename. Otherwise a crash could leave the final
    // name on an empty or partial file.
    if (!failure && ::fsync(fd) != 0)
        failure = errno;
    // Some file systems, network ones above all, report a failed write only on close. The first
    // failure is the one kept.
    if (::close(fd) != 0 && !failure)
        failure = errno;
    if (!failure &&
        ::rename(native.constData(), QFile::encodeName(QDir(folder).filePath(name)).constData()) != 0)
        failure = errno;
    // The temporary is removed on each failure after its creation, and the file under the final
    // name is left as it was.
    if (failure) {
        ::unlink(native.constData());
        if (error)
            *error =
                errorForErrno(failure, QStringLiteral("Cannot write %1").arg(QDir(folder).filePath(name)));
        return false;
    }
    return true;
}

namespace {

// Whether the group is the user's private group: the user's primary group, named after the user, with
// nobody else in it.
bool isOwnPrivateGroup(gid_t group)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf() returns -1 when the system names no size, and the fixed size is used then. The
    // names found below point into this buffer, so it has to live until the last comparison.
    std::vector<char> userBuffer(size > 0 ? size_t(size) : 16384);
    struct passwd user {};
    struct passwd *foundUser = nullptr;
    // A user who does not exist gives a return value of 0 and a null result, so both are tested. A
    // failed lookup counts as "not private".
    if (::getpwuid_r(::geteuid(), &user, userBuffer.data(), userBuffer.size(), &foundUser) != 0 ||
        !foundUser || user.pw_gid != group)
        return false;
    size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> groupBuffer(size > 0 ? size_t(size) : 16384);
    struct group entry {};
    struct group *foundGroup = nullptr;
    if (::getgrgid_r(group, &entry, groupBuffer.data(), groupBuffer.size(), &foundGroup) != 0 ||
        !foundGroup || std::strcmp(entry.gr_name, user.pw_name) != 0)
        return false;
    // The member list may be empty or name the user; one other name is enough to fail.
    for (char **member = entry.gr_mem; member && *member; ++member) {
        if (std::strcmp(*member, user.pw_name) != 0)
            return false;
    }
    return true;
}

} // namespace

// stat() follows symbolic links, so a linked folder is judged by its target. Mode 0755 passes,
// 0777 is refused, and 0775 passes only if the group is the user's private one. mustOwn adds the
// demand that the folder belong to the current user.
bool SyncChangeFileCodec::checkFolderIsPrivate(const QString &folder, bool mustOwn, KesErrorPtr *error)
{
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0) {
        if (error)
            *error = errorForErrno(errno, QStringLiteral("Cannot read the folder %1").arg(folder));
        return false;
    }
    // Holds the end of the error sentence; staying empty means the folder passed. Only the first
    // problem found is reported.
    QString problem;
    if (!S_ISDIR(info.st_mode))
        problem = QStringLiteral("is no folder");
    else if (mustOwn && info.st_uid != ::geteuid())
        problem = QStringLiteral("is owned by another user (uid %1)").arg(info.st_uid);
    else if ((info.st_mode & S_IWOTH) || ((info.st_mode & S_IWGRP) && !isOwnPrivateGroup(info.st_gid)))
        problem = QStringLiteral("can be written by other users");
    if (problem.isEmpty())
        return true;
    if (error)
        *error = mirrorError(StoreMirror::PermissionDenied,
                             QStringLiteral("Refused the sync folder %1: it %2").arg(folder, problem));
    return false;
}

// The parent folder must exist. Something already present under that name counts as success
// whatever its type, owner or mode, so checkFolderIsPrivate() is still needed afterwards.
bool SyncChangeFileCodec::makePrivateFolder(const QString &folder, KesErrorPtr *error)
{
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || errno == EEXIST)
        return true;
    if (error)
        *error = errorForErrno(errno, QStringLiteral("Cannot create the folder %1").arg(folder));
    return false;
}

// Clears temporaries that an interrupted writeFileAtomically() left behind. Only those of the
// given machine are removed, because another machine may be writing its own at this moment. For
// the same reason it must not run while this machine is writing to the folder.
void SyncChangeFileCodec::removeLeftoverTemporaryFiles(const QString &folder, const QString &machine)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.([0-9a-f]{32})\\..+\\.[0-9a-f]{8}\\.tmp$"));
    const QDir dir(folder);
    // QDir::Hidden is needed because the temporary names begin with a dot and would not be listed
    // otherwise.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (match.hasMatch() && match.captured(1) == machine)
            QFile::remove(dir.filePath(name));
    }
}

} // namespace platform
