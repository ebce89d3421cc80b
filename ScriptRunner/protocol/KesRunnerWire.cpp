#include "ScriptRunner/protocol/KesRunnerWire.h"

#include <QStringDecoder>

namespace kesrunner {
namespace {

using Kind = KesRunnerValue::Kind;

void put32(QByteArray &out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((value >> shift) & 0xffu));
}

void put64(QByteArray &out, std::uint64_t value)
{
    for (int shift = 0; shift < 64; shift += 8)
        out.append(char((value >> shift) & 0xffu));
}

std::uint64_t readLE(const char *bytes, int count)
{
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | std::uint8_t(bytes[i]);
    return value;
}

void putText(QByteArray &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    put32(out, std::uint32_t(utf8.size()));
    out.append(utf8);
}

void encodeDescriptor(QByteArray &out, const KesAppleEventDescriptor &descriptor);

void encodeInto(QByteArray &out, const KesRunnerValue &value)
{
    switch (value.kind()) {
    case Kind::Null:
        out.append('N');
        break;
    case Kind::Bool:
        out.append(value.toBool() ? 'T' : 'F');
        break;
    case Kind::Integer:
        out.append('I');
        put64(out, std::uint64_t(value.toInteger()));
        break;
    case Kind::String:
        out.append('S');
        putText(out, value.toString());
        break;
    case Kind::List:
        out.append('L');
        put32(out, std::uint32_t(value.toList().size()));
        for (const auto &item : value.toList())
            encodeInto(out, item);
        break;
    case Kind::Map:
        out.append('M');
        put32(out, std::uint32_t(value.toMap().size()));
        for (const auto &[key, item] : value.toMap()) {
            putText(out, key);
            encodeInto(out, item);
        }
        break;
    case Kind::Descriptor:
        encodeDescriptor(out, value.toDescriptor());
        break;
    }
}

void encodeDescriptor(QByteArray &out, const KesAppleEventDescriptor &descriptor)
{
    out.append('D');
    put32(out, descriptor.typeCode());
    const auto &content = descriptor.content();
    if (const auto *text = std::get_if<QString>(&content)) {
        out.append('S');
        putText(out, *text);
    } else if (const auto *items = std::get_if<QList<KesAppleEventDescriptor>>(&content)) {
        out.append('L');
        put32(out, std::uint32_t(items->size()));
        for (const auto &item : *items)
            encodeDescriptor(out, item);
    } else if (const auto *flag = std::get_if<bool>(&content)) {
        out.append(*flag ? 'T' : 'F');
    } else if (const auto *number = std::get_if<qint64>(&content)) {
        out.append('I');
        put64(out, std::uint64_t(*number));
    } else if (const auto *bytes = std::get_if<QByteArray>(&content)) {
        out.append('B');
        put32(out, std::uint32_t(bytes->size()));
        out.append(*bytes);
    } else {
        out.append('N');
    }
}

class Reader {
public:
    Reader(const QByteArray &bytes, KindSet allowed) : m_bytes(bytes), m_allowed(allowed) {}

    std::optional<KesRunnerValue> value(int depth)
    {
        char tag = 0;
        if (!byte(tag))
            return fail(QStringLiteral("truncated value"));
        if (depth > kMaxValueDepth)
            return fail(QStringLiteral("value nested too deeply"));
        const Kind kind = kindOfTag(tag);
        if (tag != 'D' && tag != 'N' && tag != 'F' && tag != 'T' && tag != 'I' && tag != 'S' && tag != 'L' &&
            tag != 'M')
            return fail(QStringLiteral("unknown tag"));
        if (!(m_allowed & kindBit(kind)))
            return fail(QStringLiteral("value kind not allowed in this message"));
        switch (tag) {
        case 'N':
            return KesRunnerValue();
        case 'F':
            return KesRunnerValue(false);
        case 'T':
            return KesRunnerValue(true);
        case 'I': {
            qint64 number = 0;
            if (!integer(number))
                return fail(QStringLiteral("truncated integer"));
            return KesRunnerValue(number);
        }
        case 'S': {
            QString text;
            if (!string(text, kMaxFramePayloadBytes))
                return std::nullopt;
            return KesRunnerValue(text);
        }
        case 'L': {
            std::uint32_t count = 0;
            if (!counted(count, kMaxListItems))
                return std::nullopt;
            KesRunnerValue::List list;
            list.reserve(count);
            for (std::uint32_t i = 0; i < count; ++i) {
                auto item = value(depth + 1);
                if (!item)
                    return std::nullopt;
                list.append(std::move(*item));
            }
            return KesRunnerValue(list);
        }
        case 'M': {
            std::uint32_t count = 0;
            if (!counted(count, kMaxMapEntries))
                return std::nullopt;
            KesRunnerValue::Map map;
            for (std::uint32_t i = 0; i < count; ++i) {
                QString key;
                if (!string(key, kMaxKeyBytes))
                    return std::nullopt;
                for (const auto &entry : map)
                    if (entry.first == key)
                        return fail(QStringLiteral("duplicate key"));
                auto item = value(depth + 1);
                if (!item)
                    return std::nullopt;
                map.append({key, std::move(*item)});
            }
            return KesRunnerValue(map);
        }
        default: {
            auto descriptor = this->descriptor(depth);
            if (!descriptor)
                return std::nullopt;
            return KesRunnerValue(*descriptor);
        }
        }
    }

    bool atEnd() const { return m_offset == m_bytes.size(); }
    QString reason() const { return m_reason; }
    std::nullopt_t fail(const QString &reason)
    {
        if (m_reason.isEmpty())
            m_reason = reason;
        return std::nullopt;
    }

private:
    static Kind kindOfTag(char tag)
    {
        switch (tag) {
        case 'F':
        case 'T':
            return Kind::Bool;
        case 'I':
            return Kind::Integer;
        case 'S':
            return Kind::String;
        case 'L':
            return Kind::List;
        case 'M':
            return Kind::Map;
        case 'D':
            return Kind::Descriptor;
        default:
            return Kind::Null;
        }
    }

    // After the 'D' tag: the type code and content that fits it.
    std::optional<KesAppleEventDescriptor> descriptor(int depth)
    {
        std::uint32_t type = 0;
        char tag = 0;
        if (!word(type) || !byte(tag))
            return fail(QStringLiteral("truncated descriptor"));
        using D = KesAppleEventDescriptor;
        if (type == D::kTypeText && tag == 'S') {
            QString text;
            if (!string(text, kMaxFramePayloadBytes))
                return std::nullopt;
            return D::textDescriptor(text);
        }
        if (type == D::kTypeList && tag == 'L') {
            if (depth + 1 > kMaxValueDepth)
                return fail(QStringLiteral("value nested too deeply"));
            std::uint32_t count = 0;
            if (!counted(count, kMaxListItems))
                return std::nullopt;
            QList<D> items;
            items.reserve(count);
            for (std::uint32_t i = 0; i < count; ++i) {
                char itemTag = 0;
                if (!byte(itemTag) || itemTag != 'D')
                    return fail(QStringLiteral("list descriptor holds a non-descriptor"));
                auto item = descriptor(depth + 1);
                if (!item)
                    return std::nullopt;
                items.append(std::move(*item));
            }
            return D::listDescriptor(items);
        }
        if (type == D::kTypeBoolean && (tag == 'T' || tag == 'F'))
            return D::booleanDescriptor(tag == 'T');
        if (type == D::kTypeInteger && tag == 'I') {
            qint64 number = 0;
            if (!integer(number))
                return fail(QStringLiteral("truncated integer"));
            return D::integerDescriptor(number);
        }
        if (type == D::kTypeNull && tag == 'N')
            return D();
        if (tag == 'B') {
            std::uint32_t length = 0;
            if (!counted(length, kMaxFramePayloadBytes))
                return std::nullopt;
            auto raw = D::rawDescriptor(type, m_bytes.mid(m_offset, length));
            m_offset += length;
            if (raw)
                return raw;
        }
        return fail(QStringLiteral("descriptor content does not fit its type"));
    }

    bool byte(char &out)
    {
        if (m_offset >= m_bytes.size())
            return false;
        out = m_bytes.at(m_offset++);
        return true;
    }
    bool word(std::uint32_t &out)
    {
        if (m_bytes.size() - m_offset < 4)
            return false;
        out = std::uint32_t(readLE(m_bytes.constData() + m_offset, 4));
        m_offset += 4;
        return true;
    }
    bool integer(qint64 &out)
    {
        if (m_bytes.size() - m_offset < 8)
            return false;
        out = qint64(readLE(m_bytes.constData() + m_offset, 8));
        m_offset += 8;
        return true;
    }
    // A count or length: within the cap and, since every element takes a byte, within what is left.
    bool counted(std::uint32_t &out, std::uint32_t cap)
    {
        if (!word(out))
            return fail(QStringLiteral("truncated length")), false;
        if (out > cap)
            return fail(QStringLiteral("length over the limit")), false;
        if (qsizetype(out) > m_bytes.size() - m_offset)
            return fail(QStringLiteral("length past the end of the message")), false;
        return true;
    }
    bool string(QString &out, std::uint32_t cap)
    {
        std::uint32_t length = 0;
        if (!counted(length, cap))
            return false;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        out = decoder(QByteArrayView(m_bytes.constData() + m_offset, length));
        m_offset += length;
        if (decoder.hasError())
            return fail(QStringLiteral("text is not UTF-8")), false;
        return true;
    }

    const QByteArray &m_bytes;
    KindSet m_allowed;
    qsizetype m_offset = 0;
    QString m_reason;
};

} // namespace

QByteArray encodeFrame(std::uint32_t kind, std::uint64_t callId, const QByteArray &payload)
{
    QByteArray frame;
    frame.reserve(qsizetype(kFrameHeaderBytes) + payload.size());
    put32(frame, kind);
    put32(frame, std::uint32_t(payload.size()));
    put64(frame, callId);
    frame.append(payload);
    return frame;
}

std::optional<Frame> FrameDecoder::next()
{
    if (m_failed || m_buffer.size() - m_offset < qsizetype(kFrameHeaderBytes))
        return std::nullopt;
    const char *header = m_buffer.constData() + m_offset;
    const auto length = std::uint32_t(readLE(header + 4, 4));
    if (length > kMaxFramePayloadBytes) {
        m_failed = true;
        return std::nullopt;
    }
    if (m_buffer.size() - m_offset - qsizetype(kFrameHeaderBytes) < qsizetype(length))
        return std::nullopt;
    Frame frame{std::uint32_t(readLE(header, 4)), readLE(header + 8, 8),
                m_buffer.mid(m_offset + qsizetype(kFrameHeaderBytes), length)};
    m_offset += qsizetype(kFrameHeaderBytes) + length;
    if (m_offset == m_buffer.size()) {
        m_buffer.clear();
        m_offset = 0;
    } else if (m_offset > (1 << 20)) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
    return frame;
}

QByteArray encodeValue(const KesRunnerValue &value)
{
    QByteArray out;
    encodeInto(out, value);
    return out;
}

std::optional<KesRunnerValue> decodeValue(const QByteArray &payload, const KindSet &allowed, QString *reason)
{
    Reader reader(payload, allowed);
    auto value = reader.value(1);
    if (value && !reader.atEnd()) {
        reader.fail(QStringLiteral("trailing bytes"));
        value.reset();
    }
    if (!value && reason)
        *reason = reader.reason();
    return value;
}

} // namespace kesrunner
