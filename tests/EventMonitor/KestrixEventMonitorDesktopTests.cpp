// The event-monitor helper in the test desktop, spoken to directly over a socket pair: xdotool plays
// the user over the test application's window.

#include "EventMonitor/protocol/KesMonitorProtocol.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

namespace {

using Frames = std::vector<std::pair<std::uint32_t, std::int64_t>>;

class HelperSession {
public:
    HelperSession()
    {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        m_fd = fds[0];
        const int childEnd = fds[1];
        m_process.setProgram(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() +
                             QStringLiteral("/Helper/KestrixEventMonitor"));
        m_process.setArguments({QStringLiteral("com.harrowind.kestrix-monitor-port.TEST")});
        m_process.setChildProcessModifier([childEnd] { dup2(childEnd, kesmon::kMonitorSocketFd); });
        m_process.start();
        EXPECT_TRUE(m_process.waitForStarted());
        close(childEnd);
    }
    ~HelperSession()
    {
        closeMainSide();
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    /// Event frames received within timeoutMs, stopping early once count of them arrived. The times
    /// sent before an event are kept in times(), one entry (or none) per event read.
    Frames read(std::size_t count, int timeoutMs = 5000)
    {
        Frames frames;
        while (frames.size() < count) {
            while (auto frame = m_decoder.next()) {
                if (frame->messageId == kesmon::kEventTimes) {
                    m_pendingTimes = kesmon::decodeEventTimes(frame->payload);
                    EXPECT_TRUE(m_pendingTimes) << frame->payload;
                    continue;
                }
                frames.emplace_back(frame->messageId, std::stoll(frame->payload));
                m_times.push_back(std::exchange(m_pendingTimes, std::nullopt));
            }
            if (frames.size() >= count)
                break;
            pollfd in{m_fd, POLLIN, 0};
            if (poll(&in, 1, timeoutMs) <= 0)
                break;
            char buffer[512];
            const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            m_decoder.feed(std::string_view(buffer, std::size_t(n)));
        }
        return frames;
    }

    /// Clicks until the helper reports one (it may not watch yet when it starts), then drains.
    bool waitUntilWatching()
    {
        for (int attempt = 0; attempt < 50; ++attempt) {
            kestest::xdotool({QStringLiteral("click"), QStringLiteral("1")});
            if (!read(1, 200).empty()) {
                while (!read(1, 500).empty()) {
                }
                return true;
            }
        }
        return false;
    }

    void closeMainSide()
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }
    QProcess &process() { return m_process; }
    std::vector<std::optional<kesmon::EventTimes>> takeTimes() { return std::exchange(m_times, {}); }

private:
    QProcess m_process;
    int m_fd = -1;
    kesmon::FrameDecoder m_decoder;
    std::optional<kesmon::EventTimes> m_pendingTimes;
    std::vector<std::optional<kesmon::EventTimes>> m_times;
};

// The X server's time now: the stamp of a property change on a window of our own.
std::uint32_t serverTimeNow()
{
    xcb_connection_t *conn = xcb_connect(nullptr, nullptr);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    const xcb_window_t window = xcb_generate_id(conn);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_change_property(conn, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(conn);
    std::uint32_t time = 0;
    while (xcb_generic_event_t *event = xcb_wait_for_event(conn)) {
        const bool found = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
        if (found)
            time = reinterpret_cast<xcb_property_notify_event_t *>(event)->time;
        std::free(event);
        if (found)
            break;
    }
    xcb_disconnect(conn);
    return time;
}

// Relative moves go through XTest, so they make raw motion like a real mouse; mousemove warps the pointer.
bool moveBy(int dx, int dy)
{
    return kestest::xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("--sync"),
                             QStringLiteral("--"), QString::number(dx), QString::number(dy)});
}

bool moveTo(quint64 window, int x, int y)
{
    // No --sync: it waits for a move, and there is none when the pointer is already there.
    return kestest::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window),
                             QString::number(x), QString::number(y)});
}

} // namespace

TEST(KestrixEventMonitorDesktop, ForwardsLeftButtonEventsOverTheWindowAndNothingElse)
{
    ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
    kestest::TestApp app;
    ASSERT_TRUE(app.isReady());
    const std::int64_t N = app.windowId();

    HelperSession helper;
    ASSERT_TRUE(moveTo(app.windowId(), 200, 200));
    ASSERT_TRUE(helper.waitUntilWatching());

    // A plain window of our own for the right button: the test application's text edit would open
    // a context menu that takes the next click.
    QWidget plain;
    plain.resize(200, 150);
    plain.show();
    ASSERT_TRUE(
        kestest::pumpUntil([&] { return plain.windowHandle() && plain.windowHandle()->isExposed(); }));
    ASSERT_TRUE(moveTo(plain.winId(), 20, 20));
    ASSERT_TRUE(moveBy(30, 40)); // plain motion
    ASSERT_TRUE(kestest::xdotool({QStringLiteral("click"), QStringLiteral("3")}));
    ASSERT_TRUE(kestest::xdotool({QStringLiteral("mousedown"), QStringLiteral("3")}));
    ASSERT_TRUE(moveBy(20, 20)); // a right drag
    ASSERT_TRUE(kestest::xdotool({QStringLiteral("mouseup"), QStringLiteral("3")}));
    ASSERT_TRUE(kestest::xdotool({QStringLiteral("key"), QStringLiteral("a"), QStringLiteral("shift+b")}));

    // Then a left click over the test application: its frames are the first to arrive.
    ASSERT_TRUE(moveTo(app.windowId(), 150, 150));
    ASSERT_TRUE(kestest::xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    ASSERT_TRUE(kestest::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    EXPECT_EQ(helper.read(2), (Frames{{1, N}, {2, N}}));

    // A drag: down, moves with the button held, up.
    ASSERT_TRUE(kestest::xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    ASSERT_TRUE(moveBy(20, 10));
    ASSERT_TRUE(moveBy(-15, 5));
    ASSERT_TRUE(kestest::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    Frames drag;
    for (Frames more; drag.empty() || drag.back().first != 2;
         drag.insert(drag.end(), more.begin(), more.end())) {
        more = helper.read(1);
        ASSERT_FALSE(more.empty()) << "the drag's mouse up did not arrive";
    }
    ASSERT_GE(drag.size(), 3u);
    EXPECT_EQ(drag.front(), (std::pair<std::uint32_t, std::int64_t>{1, N}));
    for (std::size_t i = 1; i + 1 < drag.size(); ++i)
        EXPECT_EQ(drag[i], (std::pair<std::uint32_t, std::int64_t>{6, N}));
    EXPECT_EQ(drag.back(), (std::pair<std::uint32_t, std::int64_t>{2, N}));
}

// Each button event comes with when it happened, by the server's clock and by the machine's monotonic
// one as the helper read it, so that the main application can count its waits from the release itself.
TEST(KestrixEventMonitorDesktop, AButtonEventComesWithItsServerTimeAndWhenItWasRead)
{
    ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
    kestest::TestApp app;
    ASSERT_TRUE(app.isReady());
    const std::int64_t N = app.windowId();
    HelperSession helper;
    ASSERT_TRUE(moveTo(app.windowId(), 200, 200));
    ASSERT_TRUE(helper.waitUntilWatching());
    helper.takeTimes();

    ASSERT_TRUE(moveTo(app.windowId(), 150, 150));
    const std::uint32_t serverBefore = serverTimeNow();
    const std::int64_t before = kesmon::monotonicMicroseconds();
    ASSERT_TRUE(kestest::xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    ASSERT_TRUE(kestest::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_EQ(helper.read(2), (Frames{{1, N}, {2, N}}));
    const std::int64_t after = kesmon::monotonicMicroseconds();
    const std::uint32_t serverAfter = serverTimeNow();
    const std::vector<std::optional<kesmon::EventTimes>> times = helper.takeTimes();
    ASSERT_EQ(times.size(), 2u);
    ASSERT_TRUE(times[0] && times[1]) << "every button event has its times";
    EXPECT_LE(serverBefore, times[0]->serverTimeMs);
    EXPECT_LE(times[0]->serverTimeMs, times[1]->serverTimeMs);
    EXPECT_LE(times[1]->serverTimeMs, serverAfter);
    EXPECT_LE(before, times[0]->readMicroseconds);
    EXPECT_LE(times[0]->readMicroseconds, times[1]->readMicroseconds);
    EXPECT_LE(times[1]->readMicroseconds, after);
}

TEST(KestrixEventMonitorDesktop, QuitsWhenTheMainSideCloses)
{
    ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
    HelperSession helper;
    helper.process().setReadChannel(QProcess::StandardError);
    ASSERT_TRUE(helper.process().waitForReadyRead(10000)); // "Event monitor started"
    helper.closeMainSide();
    ASSERT_TRUE(helper.process().waitForFinished(20000));
    EXPECT_EQ(helper.process().exitCode(), 0);
    const QString log = QString::fromUtf8(helper.process().readAllStandardError());
    EXPECT_TRUE(log.endsWith(QStringLiteral("Port became invalid\nEvent monitor will terminate\n")))
        << log.toStdString();
}

// A drag whose pointer moves absolutely (here warped, as xdotool's mousemove does): no raw motion reaches
// the helper, yet the pointer's new place while the button is held is a drag, never a click.
TEST(KestrixEventMonitorDesktop, ADragWithAbsolutePointerMotionIsADrag)
{
    ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
    kestest::TestApp app;
    ASSERT_TRUE(app.isReady());
    const std::int64_t N = app.windowId();
    HelperSession helper;
    ASSERT_TRUE(moveTo(app.windowId(), 200, 200));
    ASSERT_TRUE(helper.waitUntilWatching());

    ASSERT_TRUE(moveTo(app.windowId(), 150, 150));
    ASSERT_TRUE(kestest::xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    for (int x = 160; x <= 240; x += 20) {
        ASSERT_TRUE(moveTo(app.windowId(), x, 150));
        kestest::pumpFor(50);
    }
    ASSERT_TRUE(kestest::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    Frames drag;
    for (Frames more; drag.empty() || drag.back().first != 2;
         drag.insert(drag.end(), more.begin(), more.end())) {
        more = helper.read(1);
        ASSERT_FALSE(more.empty()) << "the drag's mouse up did not arrive";
    }
    ASSERT_GE(drag.size(), 3u) << "a down, at least one dragged and an up";
    EXPECT_EQ(drag.front(), (std::pair<std::uint32_t, std::int64_t>{1, N}));
    for (std::size_t i = 1; i + 1 < drag.size(); ++i)
        EXPECT_EQ(drag[i], (std::pair<std::uint32_t, std::int64_t>{6, N}));
    EXPECT_EQ(drag.back(), (std::pair<std::uint32_t, std::int64_t>{2, N}));
}
