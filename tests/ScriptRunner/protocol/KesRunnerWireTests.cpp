// The wire between the application and the script runner: round trips of requests and responses, and
// the strict decoder's refusals.

#include "ScriptRunner/protocol/KesScriptRunnerInterface.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using D = KesAppleEventDescriptor;
using Kind = KesRunnerValue::Kind;

namespace {

// Both sets are read from the interface entries, so the cases below run under the limits that real
// messages get. The sets judge plain values: a bare boolean is refused in a request, yet a boolean
// descriptor passes as a parameter.
const kesrunner::KindSet kExecuteKinds = KesScriptRunnerInterface(kesrunner::Execute)->allowedKinds;
const kesrunner::KindSet kReplyKinds = KesScriptRunnerInterface(kesrunner::ExecuteReply)->allowedKinds;

// Sends a request through the whole path: archive, Execute frame with call id 9, frame decoder,
// value decoder, unarchive. A failure at any stage gives null, which the caller has to assert
// before it reads a field.
KesScriptRunnerRequestPtr roundTrip(const KesScriptRunnerRequest &request)
{
    const QByteArray frame = kesrunner::encodeMessage(kesrunner::Execute, 9, request.archive());
    kesrunner::FrameDecoder decoder;
    decoder.feed(frame.constData(), std::size_t(frame.size()));
    const auto decoded = decoder.next();
    // ASSERT_TRUE needs a function returning void, so the failure is recorded here and the
    // explicit return below keeps the empty result from being dereferenced.
    EXPECT_TRUE(decoded);
    if (!decoded)
        return nullptr;
    EXPECT_EQ(decoded->callId, 9u);
    QString reason;
    const auto value = kesrunner::decodeMessage(*decoded, &reason);
    EXPECT_TRUE(value) << reason.toStdString();
    return value ? KesScriptRunnerRequest::unarchive(*value, &reason) : nullptr;
}

// Writes the lowest byte first whatever the byte order of the host: 258 becomes 02 01 00 00. The
// hand-built payloads below use it for lengths, counts and type codes.
QByteArray le32(quint32 v)
{
    QByteArray out;
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
    return out;
}

} // namespace

TEST(KesScriptRunnerRequest, ASourceRequestArrivesWithNilFieldsAndNumberZero)
{
    const auto request =
        roundTrip(*KesScriptRunnerRequest::requestWithSource(QStringLiteral("return text hi")));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->source(), QStringLiteral("return text hi"));
    // isNull() is stricter than isEmpty(): a field that was never set has to come back as nil, not
    // as an empty text.
    EXPECT_TRUE(request->compiledScriptPath().isNull());
    EXPECT_TRUE(request->handlerName().isNull());
    EXPECT_FALSE(request->parameters());
    EXPECT_EQ(request->requestId(), 0u);
}

TEST(KesScriptRunnerRequest, EveryFieldSurvivesTheWire)
{
    KesScriptRunnerRequest request;
    request.setCompiledScriptPath(QStringLiteral("/tmp/a b/\u00e9t\u00e9.scpt"));
    request.setSource(QStringLiteral(""));
    request.setHandlerName(QStringLiteral("greet"));
    // The mix covers a default-constructed descriptor, a nested list and raw data. The raw bytes
    // start with a zero, so their length of 3 is given explicitly; measured as a C string they
    // would be empty.
    const QList<D> params{D::textDescriptor(QStringLiteral("x\u2603")),
                          D::booleanDescriptor(true),
                          D::integerDescriptor(-5),
                          D(),
                          D::listDescriptor({D::textDescriptor(QStringLiteral("nested"))}),
                          *D::rawDescriptor(KesFourCharCode("furl"), QByteArray("\0\1\2", 3))};
    request.setParameters(params);
    // Read as a signed 64-bit number this id is -16, so it survives only if the wire keeps all 64
    // bits and nothing refuses or clamps negative numbers.
    request.setRequestId(0xfffffffffffffff0ull);
    const auto copy = roundTrip(request);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->compiledScriptPath(), request.compiledScriptPath());
    EXPECT_FALSE(copy->source().isNull()); // an empty text stays empty, not nil
    EXPECT_TRUE(copy->source().isEmpty());
    EXPECT_EQ(copy->handlerName(), QStringLiteral("greet"));
    ASSERT_TRUE(copy->parameters());
    EXPECT_EQ(*copy->parameters(), params);
    EXPECT_EQ(copy->requestId(), 0xfffffffffffffff0ull);
}

TEST(KesScriptRunnerRequest, UnarchivingRefusesWrongKindsAndUnknownKeys)
{
    // These values are built directly and never pass the byte decoder, so each refusal has to come
    // from unarchive() itself. An unknown key is refused rather than skipped.
    const struct {
        const char *name;
        KesRunnerValue value;
    } cases[] = {
        {"source holds a number", KesRunnerValue::Map{{QStringLiteral("source"), qint64(3)}}},
        {"handler holds a list",
         KesRunnerValue::Map{{QStringLiteral("handlerName"), KesRunnerValue::List{}}}},
        {"parameters hold a text",
         KesRunnerValue::Map{{QStringLiteral("parameters"), KesRunnerValue::List{QStringLiteral("x")}}}},
        {"parameters is a text", KesRunnerValue::Map{{QStringLiteral("parameters"), QStringLiteral("x")}}},
        {"requestId is a text", KesRunnerValue::Map{{QStringLiteral("requestId"), QStringLiteral("1")}}},
        {"unknown key", KesRunnerValue::Map{{QStringLiteral("shell"), QStringLiteral("rm -rf")}}},
        {"not a map", KesRunnerValue(QStringLiteral("source"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new string for each case, so a reason left by an earlier refusal cannot satisfy the
        // check.
        QString reason;
        EXPECT_FALSE(KesScriptRunnerRequest::unarchive(c.value, &reason));
        EXPECT_FALSE(reason.isEmpty());
    }
}

TEST(KesScriptRunnerResponse, FactoriesAndTheirReadings)
{
    // A null result text is still a success, only one without a descriptor.
    const auto nilString = KesScriptRunnerResponse::responseWithResultString(QString());
    EXPECT_TRUE(nilString->isSuccess());
    EXPECT_FALSE(nilString->resultDescriptor());

    const auto text = KesScriptRunnerResponse::responseWithResultString(QStringLiteral("ok"));
    ASSERT_TRUE(text->resultDescriptor());
    EXPECT_EQ(text->resultDescriptor()->stringValue(), QStringLiteral("ok"));

    // The reading depends on the number -1708. The same message with no number, or with -1700,
    // does not count as a missing handler.
    EXPECT_TRUE(
        KesScriptRunnerResponse::responseWithErrorNumber(-1708, QStringLiteral("x"))->isHandlerNotFound());
    EXPECT_FALSE(KesScriptRunnerResponse::responseWithErrorNumber(std::nullopt, QStringLiteral("x"))
                     ->isHandlerNotFound());
    EXPECT_FALSE(
        KesScriptRunnerResponse::responseWithErrorNumber(-1700, QStringLiteral("x"))->isHandlerNotFound());

    // Neither this response nor the next one has a number, so only the message tells them apart.
    // Rewording the message where it is produced can change what isEngineUnavailable() answers.
    const auto unavailable = KesScriptRunnerResponse::responseWithErrorNumber(
        std::nullopt, QStringLiteral("AppleScript is not available on this system"));
    EXPECT_TRUE(unavailable->isEngineUnavailable());
    EXPECT_FALSE(KesScriptRunnerResponse::responseWithErrorNumber(std::nullopt,
                                                                  QStringLiteral("Could not load script"))
                     ->isEngineUnavailable());
}

TEST(KesScriptRunnerResponse, RoundTripsAndRefusesWhatAResponseCannotHold)
{
    // The four shapes a response can take here: success with and without a descriptor, and an
    // error with number and message or with neither.
    const KesScriptRunnerResponsePtr responses[] = {
        KesScriptRunnerResponse::responseWithResultDescriptor(
            D::listDescriptor({D::textDescriptor(QStringLiteral("a")), D::integerDescriptor(2)})),
        KesScriptRunnerResponse::responseWithResultDescriptor(std::nullopt),
        KesScriptRunnerResponse::responseWithErrorNumber(-2700, QStringLiteral("boom")),
        KesScriptRunnerResponse::responseWithErrorNumber(std::nullopt, QString()),
    };
    for (const auto &response : responses) {
        // Goes through the value encoding alone, without a frame, under the kinds allowed in a
        // reply. The list result passes because it travels as a descriptor; a plain list is
        // refused there.
        const auto value = kesrunner::decodeValue(kesrunner::encodeValue(response->archive()), kReplyKinds);
        ASSERT_TRUE(value);
        const auto copy = KesScriptRunnerResponse::unarchive(*value);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->isSuccess(), response->isSuccess());
        EXPECT_EQ(copy->resultDescriptor(), response->resultDescriptor());
        EXPECT_EQ(copy->errorNumber(), response->errorNumber());
        EXPECT_EQ(copy->errorMessage(), response->errorMessage());
    }
    // An empty map lacks the success flag. The two maps after it have the flag, so they must fail
    // for the text in errorNumber and for the unknown key.
    EXPECT_FALSE(KesScriptRunnerResponse::unarchive(KesRunnerValue::Map{}));
    EXPECT_FALSE(KesScriptRunnerResponse::unarchive(KesRunnerValue::Map{
        {QStringLiteral("success"), true}, {QStringLiteral("errorNumber"), QStringLiteral("1")}}));
    EXPECT_FALSE(KesScriptRunnerResponse::unarchive(
        KesRunnerValue::Map{{QStringLiteral("success"), true}, {QStringLiteral("extra"), true}}));
}

TEST(KesRunnerWire, TheDecoderRefusesEveryBrokenOrDisallowedValue)
{
    // A text is its tag, a 32-bit byte count and the UTF-8 bytes, here 1 + 4 + 2 = 7 bytes.
    const QByteArray okText = QByteArray("S") + le32(2) + "hi";
    QByteArray deep;
    // Each turn adds the five-byte head of a list with one item, so the closing null lies inside
    // kMaxValueDepth lists.
    for (int i = 0; i < kesrunner::kMaxValueDepth; ++i)
        deep += QByteArray("L") + le32(1);
    deep += "N";
    QByteArray deepDescriptors;
    // The same nesting built from list descriptors, one level more than the limit. The innermost
    // item is a null descriptor because a list descriptor may hold only descriptors; a plain null
    // could be refused for that instead of for the depth.
    for (int i = 0; i < kesrunner::kMaxValueDepth + 1; ++i)
        deepDescriptors += QByteArray("D") + le32(D::kTypeList) + "L" + le32(1);
    deepDescriptors += QByteArray("D") + le32(D::kTypeNull) + "N";
    // Each payload aims at one rule. The 33 map entries are backed by 33 * 6 bytes, the size of
    // that many entries with a one-letter key and a null (4 + 1 + 1), so the count is not refused
    // merely for lack of data. In the UTF-8 case, c3 opens a two-byte sequence that 28 cannot
    // continue. Raw bytes are refused for a type that has a decoded form, while an unknown type
    // may carry them.
    const struct {
        const char *name;
        QByteArray bytes;
        kesrunner::KindSet allowed;
    } cases[] = {
        {"empty payload", QByteArray(), kExecuteKinds},
        {"unknown tag", QByteArray("X"), kExecuteKinds},
        {"trailing bytes", okText + "N", kExecuteKinds},
        {"text past the end", QByteArray("S") + le32(50) + "hi", kExecuteKinds},
        {"invalid UTF-8", QByteArray("S") + le32(2) + "\xc3\x28", kExecuteKinds},
        {"truncated integer", QByteArray("I\1\2"), kExecuteKinds},
        {"boolean in a request", QByteArray("T"), kExecuteKinds},
        {"list in a reply", QByteArray("L") + le32(0), kReplyKinds},
        {"duplicate key", QByteArray("M") + le32(2) + le32(1) + "a" + "N" + le32(1) + "a" + "N",
         kExecuteKinds},
        {"key over the limit", QByteArray("M") + le32(1) + le32(65) + QByteArray(65, 'k') + "N",
         kExecuteKinds},
        {"too many map entries", QByteArray("M") + le32(33) + QByteArray(33 * 6, 'N'), kExecuteKinds},
        {"list count past the end", QByteArray("L") + le32(1000) + "N", kExecuteKinds},
        {"nested too deeply", QByteArray("L") + le32(1) + deep, kExecuteKinds},
        {"descriptors nested too deeply", deepDescriptors, kExecuteKinds},
        {"text descriptor holding an integer",
         QByteArray("D") + le32(D::kTypeText) + "I" + QByteArray(8, '\0'), kExecuteKinds},
        {"list descriptor holding a text", QByteArray("D") + le32(D::kTypeList) + "L" + le32(1) + okText,
         kExecuteKinds},
        {"known type as raw bytes", QByteArray("D") + le32(D::kTypeText) + "B" + le32(0), kExecuteKinds},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString reason;
        EXPECT_FALSE(kesrunner::decodeValue(c.bytes, c.allowed, &reason));
        EXPECT_FALSE(reason.isEmpty());
    }
    // Dropping the first five bytes removes one list head and leaves kMaxValueDepth - 1 lists
    // around the null. This shows that the refusals above come from the depth and not from nesting
    // as such.
    EXPECT_TRUE(kesrunner::decodeValue(deep.mid(5), kExecuteKinds)); // at the limit
    EXPECT_TRUE(kesrunner::decodeValue(okText, kExecuteKinds));
}

TEST(KesRunnerWire, FramesReassembleFromEveryByteAndOversizedHeadersFail)
{
    const QByteArray stream =
        kesrunner::encodeMessage(kesrunner::Ping, 1, KesRunnerValue::Map{}) +
        kesrunner::encodeMessage(kesrunner::PingReply, 2, kesrunner::pingReplyValue(77));
    kesrunner::FrameDecoder decoder;
    QList<kesrunner::Frame> frames;
    // Feeding single bytes puts a break at every position, inside headers and payloads alike.
    // next() has to give nothing until a frame is complete, and the inner loop drains whatever is
    // ready after each byte.
    for (char byte : stream) {
        decoder.feed(&byte, 1);
        while (auto frame = decoder.next())
            frames.append(*frame);
    }
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0].kind, quint32(kesrunner::Ping));
    EXPECT_EQ(frames[1].callId, 2u);
    EXPECT_EQ(kesrunner::pidFromPingReply(*kesrunner::decodeMessage(frames[1])), 77);
    // Running out of bytes in the middle of a frame is normal waiting; it must not leave the
    // decoder in its failed state.
    EXPECT_FALSE(decoder.failed());

    kesrunner::FrameDecoder oversized;
    // The header announces one byte more than the limit and no payload follows, so the decoder has
    // to fail on the announced length alone instead of waiting for the data.
    const QByteArray header =
        le32(kesrunner::Execute) + le32(kesrunner::kMaxFramePayloadBytes + 1) + QByteArray(8, '\0');
    oversized.feed(header.constData(), std::size_t(header.size()));
    EXPECT_FALSE(oversized.next());
    EXPECT_TRUE(oversized.failed());

    // The payload is a well-formed null, so the refusal comes from the unknown kind 55.
    EXPECT_FALSE(kesrunner::decodeMessage(kesrunner::Frame{55, 1, QByteArray("N")}));
    // A process id of zero is refused, and so is a valid id that comes with an extra key.
    EXPECT_FALSE(kesrunner::pidFromPingReply(KesRunnerValue::Map{{QStringLiteral("pid"), qint64(0)}}));
    EXPECT_FALSE(kesrunner::pidFromPingReply(
        KesRunnerValue::Map{{QStringLiteral("pid"), qint64(5)}, {QStringLiteral("x"), qint64(1)}}));
}
