#include "ScriptRunner/protocol/KesScriptRunnerInterface.h"

#include <limits>

using Kind = KesRunnerValue::Kind;

std::optional<KesScriptRunnerMessageRule> KesScriptRunnerInterface(std::uint32_t messageKind)
{
    using namespace kesrunner;
    switch (messageKind) {
    case Ping:
        return KesScriptRunnerMessageRule{kinds({Kind::Map}), PingReply};
    case Execute:
        // The request, its texts, the parameter list and its descriptors (and nil fields, the number).
        return KesScriptRunnerMessageRule{
            kinds({Kind::Map, Kind::String, Kind::List, Kind::Descriptor, Kind::Integer, Kind::Null}),
            ExecuteReply};
    case CrashPlease:
        return KesScriptRunnerMessageRule{kinds({Kind::Map}), 0};
    case PingReply:
        return KesScriptRunnerMessageRule{kinds({Kind::Map, Kind::Integer}), 0};
    case ExecuteReply:
        // The response: its flag, texts, numbers and descriptors.
        return KesScriptRunnerMessageRule{
            kinds({Kind::Map, Kind::Bool, Kind::String, Kind::Integer, Kind::Descriptor, Kind::Null}), 0};
    default:
        return std::nullopt;
    }
}

namespace kesrunner {

QByteArray encodeMessage(std::uint32_t kind, std::uint64_t callId, const KesRunnerValue &payload)
{
    return encodeFrame(kind, callId, encodeValue(payload));
}

std::optional<KesRunnerValue> decodeMessage(const Frame &frame, QString *reason)
{
    const auto rule = KesScriptRunnerInterface(frame.kind);
    if (!rule) {
        if (reason)
            *reason = QStringLiteral("unknown message kind %1").arg(frame.kind);
        return std::nullopt;
    }
    return decodeValue(frame.payload, rule->allowedKinds, reason);
}

KesRunnerValue pingReplyValue(qint32 pid)
{
    return KesRunnerValue::Map{{QStringLiteral("pid"), qint64(pid)}};
}

std::optional<qint32> pidFromPingReply(const KesRunnerValue &value)
{
    if (value.kind() != Kind::Map || value.toMap().size() != 1)
        return std::nullopt;
    const auto &[key, item] = value.toMap().first();
    if (key != QLatin1String("pid") || item.kind() != Kind::Integer || item.toInteger() < 1 ||
        item.toInteger() > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(item.toInteger());
}

bool isEmptyMap(const KesRunnerValue &value)
{
    return value.kind() == Kind::Map && value.toMap().isEmpty();
}

} // namespace kesrunner
