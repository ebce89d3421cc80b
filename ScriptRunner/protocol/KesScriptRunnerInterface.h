#pragma once

// The messages of KesScriptRunning on the wire (KesRunnerWire) and the value kinds each may contain.
// Both ends check every message against the same table, so neither accepts what the other may not send.
//
// Transport: one end of a Unix stream socket pair that the application makes and the runner inherits
// as descriptor kScriptRunnerSocketFd. Nothing has a name another process could connect to.

#include "ScriptRunner/protocol/KesRunnerWire.h"
#include "ScriptRunner/protocol/KesScriptRunnerRequest.h"
#include "ScriptRunner/protocol/KesScriptRunnerResponse.h"

#include <cstdint>
#include <optional>

inline constexpr const char *kKesScriptRunnerServiceName = "com.harrowind.kestrix.script-runner";
inline constexpr int kScriptRunnerSocketFd = 3;

namespace kesrunner {

enum MessageKind : std::uint32_t {
    Ping = 1,           // payload: empty map
    Execute = 2,        // payload: the archived request
    CrashPlease = 3,    // payload: empty map; no reply
    PingReply = 101,    // payload: {"pid": integer}
    ExecuteReply = 102, // payload: the archived response
};

} // namespace kesrunner

struct KesScriptRunnerMessageRule {
    /// The kinds that may appear anywhere in the payload (a descriptor's content follows its own rules).
    kesrunner::KindSet allowedKinds = 0;
    /// The kind of the answer, 0 when none is sent.
    std::uint32_t replyKind = 0;
};

/// The rule of a message kind; nullopt for a kind the interface does not have.
std::optional<KesScriptRunnerMessageRule> KesScriptRunnerInterface(std::uint32_t messageKind);

namespace kesrunner {

QByteArray encodeMessage(std::uint32_t kind, std::uint64_t callId, const KesRunnerValue &payload);
/// The payload of a frame checked against its kind's rule; nullopt (with a reason) on any violation.
std::optional<KesRunnerValue> decodeMessage(const Frame &frame, QString *reason = nullptr);

/// {"pid": n} and back; nullopt for anything else.
KesRunnerValue pingReplyValue(qint32 pid);
std::optional<qint32> pidFromPingReply(const KesRunnerValue &value);
/// Whether the value is the empty map that Ping and CrashPlease carry.
bool isEmptyMap(const KesRunnerValue &value);

} // namespace kesrunner
