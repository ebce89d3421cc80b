/*
 * Pins the bytes that the event-monitor helper and the main application exchange, and which
 * pointer input leads to a message. Encoders are compared with literal bytes, and the decoder is
 * fed whole, split and oversized frames. The mapper test runs raw input through RawInputMapper and
 * then the protocol's own filter. The last test starts the built helper as a process and compares
 * its exit code and error output.
 */
#include "EventMonitor/protocol/KesMonitorProtocol.h"
#include "Platform/rawinput/RawInputMapper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kesmon;

TEST(KesMonitorProtocol, FrameIsLittleEndianIdentifierLengthAndPayload)
{
    const std::string frame = encodeFrame(1, encodeWindowNumber(4711));
    // The literal is split because a hex escape takes every hex digit after it: "\x004711" would
    // be one escape. The explicit size 12, eight header bytes and four of payload, keeps the NULs.
    EXPECT_EQ(frame, std::string("\x01\x00\x00\x00\x04\x00\x00\x00"
                                 "4711",
                                 12));
    EXPECT_EQ(encodeFrame(0x01020304, ""), std::string("\x04\x03\x02\x01\x00\x00\x00\x00", 8));
}

TEST(KesMonitorProtocol, WindowNumbersAreBareJsonNumbers)
{
    EXPECT_EQ(encodeWindowNumber(0), "0");
    EXPECT_EQ(encodeWindowNumber(-42), "-42");
    EXPECT_EQ(encodeWindowNumber(4294967295LL), "4294967295");
}

TEST(KesMonitorProtocol, EventTimesAreTwoBareIntegersThatOnlyReadBackExactly)
{
    // The largest values both fields can hold; the refused list below has each of them one higher.
    const EventTimes times{4294967295u, 9223372036854775807LL};
    EXPECT_EQ(encodeEventTimes(times), "[4294967295,9223372036854775807]");
    EXPECT_EQ(decodeEventTimes(encodeEventTimes(times)), times);
    EXPECT_EQ(decodeEventTimes("[0,0]"), (EventTimes{0, 0}));
    // An older main application reads the identifier as no event type of its own and drops the frame.
    EXPECT_FALSE(isForwardedEventType(kEventTimes));
    for (const char *bad :
         {"", "[]", "[1]", "[1,]", "[,1]", "[1,2,3]", "[-1,2]", "[1,-2]", "[+1,2]", "[1, 2]",
          "[4294967296,1]", "[1,9223372036854775808]", "1,2", "[1,2", "[1.5,2]", "[0x1,2]"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(decodeEventTimes(bad), std::nullopt);
    }
}

TEST(KesMonitorProtocol, DecoderReassemblesFramesSplitAtEveryByte)
{
    const std::string stream = encodeFrame(1, "12") + encodeFrame(6, "") + encodeFrame(2, "-7");
    FrameDecoder decoder;
    std::vector<Frame> frames;
    // The 28 bytes arrive singly, and next() is asked after each one, so it must answer with
    // nothing until a frame is whole. The middle frame has no payload and is complete with its
    // eighth header byte.
    for (char byte : stream) {
        decoder.feed(std::string_view(&byte, 1));
        while (auto frame = decoder.next())
            frames.push_back(*frame);
    }
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].messageId, 1u);
    EXPECT_EQ(frames[0].payload, "12");
    EXPECT_EQ(frames[1].messageId, 6u);
    EXPECT_EQ(frames[1].payload, "");
    EXPECT_EQ(frames[2].messageId, 2u);
    EXPECT_EQ(frames[2].payload, "-7");
    EXPECT_EQ(decoder.pendingBytes(), 0u);
    EXPECT_FALSE(decoder.failed());
}

TEST(KesMonitorProtocol, DecoderRefusesAnOversizedLengthInsteadOfWaitingForIt)
{
    FrameDecoder decoder;
    std::string header;
    appendLittleEndian32(header, 1);
    // One byte over the limit is refused from the header alone; exactly the limit, further down,
    // still passes.
    appendLittleEndian32(header, kMaxFramePayloadBytes + 1);
    decoder.feed(header);
    decoder.feed(std::string(100, 'x'));
    EXPECT_FALSE(decoder.next());
    EXPECT_TRUE(decoder.failed());
    decoder.feed(encodeFrame(1, "1"));
    EXPECT_FALSE(decoder.next()) << "a failed stream stays failed";

    FrameDecoder largest;
    largest.feed(encodeFrame(2, std::string(kMaxFramePayloadBytes, '9')));
    auto frame = largest.next();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->payload.size(), kMaxFramePayloadBytes);
}

// The helper maps raw pointer input as the input monitor does and forwards only what the protocol names.
TEST(KesMonitorProtocol, OnlyTheLeftButtonAndDragsBecomeMessages)
{
    using Input = platform::RawInputMapper::Input;
    struct Step {
        Input input;
        std::uint32_t button;
        std::optional<std::uint32_t> expected;
    };
    // One mapper takes all steps in order, since the same Motion input is a drag or nothing
    // depending on whether the left button is held.
    const std::vector<Step> steps = {
        {Input::Motion, 0, std::nullopt},      // plain motion
        {Input::ButtonPress, 3, std::nullopt}, // right button
        {Input::Motion, 0, std::nullopt},      // right drag
        {Input::ButtonRelease, 3, std::nullopt},
        {Input::ButtonPress, 2, std::nullopt}, // middle and wheel buttons
        {Input::ButtonPress, 4, std::nullopt},
        {Input::ButtonRelease, 2, std::nullopt},
        {Input::ButtonPress, 1, kLeftMouseDown},
        {Input::Motion, 0, kLeftMouseDragged},
        {Input::ButtonPress, 3, std::nullopt}, // right press during a left drag
        {Input::Motion, 0, kLeftMouseDragged},
        {Input::ButtonRelease, 1, kLeftMouseUp},
        {Input::Motion, 0, std::nullopt},        // drag ended
        {Input::ButtonRelease, 1, kLeftMouseUp}, // a stray release still reports the up
    };
    platform::RawInputMapper mapper;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        std::optional<std::uint32_t> sent = mapper.map(steps[i].input, steps[i].button);
        // The mapper may name event types the protocol does not forward; these count as nothing
        // sent.
        if (sent && !isForwardedEventType(*sent))
            sent.reset();
        EXPECT_EQ(sent, steps[i].expected);
    }
}

#include <QFileInfo>
#include <QProcess>

// The helper started without a connection name finds no port and goes through its normal ending.
TEST(KestrixEventMonitor, WithoutAnArgumentItReportsTheInvalidPortAndEnds)
{
    // The helper is looked up beside the test binary, links resolved, so the working directory
    // does not matter.
    const QString helper = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() +
                           QStringLiteral("/Helper/KestrixEventMonitor");
    ASSERT_TRUE(QFileInfo(helper).isExecutable()) << helper.toStdString();
    QProcess process;
    process.start(helper, {});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    // The whole error output is compared, so one additional line from the helper fails the test.
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()),
              QStringLiteral("Event monitor started\nPort became invalid\nEvent monitor will terminate\n"));
}
