/*
 * Plays a user's input on the X desktop and looks at what the program shows in return. Pointer
 * motion goes through one shared XTest connection, while clicks, keys and window lookups run
 * xdotool as a separate process; moveTo() therefore has to be finished before a click is sent. The
 * waits turn the test's event loop, so the test can answer requests meanwhile. The helpers for the
 * bar and the settings window combine these parts with accessibility searches and a call on the
 * session bus.
 */
#include "RoadSupport.h"

#include "TestDesktop.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace kestest {

xcb_connection_t *xtestConnection()
{
    // Opened on the first call and kept until the test process ends; callers must not disconnect
    // it.
    static xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    return connection;
}

void moveTo(QPointF point)
{
    xcb_connection_t *connection = xtestConnection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // The zero detail makes the motion absolute from the root window's origin. The casts cut
    // fractions off: 100.7 becomes 100.
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(point.x()),
                        int16_t(point.y()), 0);
    // The server handles a connection's requests in order, so this reply proves that the motion
    // was processed. Without the round trip the motion could still sit in the buffer when xdotool
    // clicks over its own connection. The reply belongs to the caller and is freed here.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

void dragFrom(QPointF from, QPointF to)
{
    moveTo(from);
    pumpFor(120);
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    pumpFor(80);
    for (int i = 1; i <= 10; ++i) {
        // From (100, 100) to (200, 150), step 3 lies at (130, 115), and step 10 is exactly the end
        // point.
        moveTo(from + (to - from) * (i / 10.0));
        pumpFor(25);
    }
    pumpFor(80);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

XVUIElementRef findInApp(qint32 pid, const std::function<bool(const XVUIElementRef &)> &match, int timeoutMs)
{
    XVUIElementRef found;
    pumpUntil(
        [&] {
            // Fetched afresh on each try, so a process that has no accessible application yet
            // counts as a miss and is asked again.
            const XVUIElementRef app = XVUIElement::applicationElementForPid(pid);
            if (!app)
                return false;
            app->enumerateDescendentsToDepth(
                12, [&](const XVUIElementRef &e, unsigned, const unsigned *, bool *stop) {
                    // Stopping at the first match matters: a later match would otherwise overwrite
                    // found.
                    if (match(e)) {
                        found = e;
                        *stop = true;
                    }
                });
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

QRectF visibleWindowFrame(const QString &name)
{
    const QString xdotoolProgram = QStringLiteral("xdotool");
    int status = 0;
    // xdotool takes the name as a regular expression. The anchors keep "Kestrix" from matching
    // "Kestrix Popup", and special characters in name keep their pattern meaning.
    const QByteArray ids =
        runTool(xdotoolProgram,
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                 QStringLiteral("^") + name + QStringLiteral("$")},
                &status);
    // When several windows match, the first one listed is used.
    const QByteArray id = ids.trimmed().split('\n').value(0);
    if (status != 0 || id.isEmpty())
        return {};
    const QByteArray shell = runTool(xdotoolProgram, {QStringLiteral("getwindowgeometry"),
                                                      QStringLiteral("--shell"), QString::fromLatin1(id)});
    QHash<QByteArray, int> values;
    // The output has lines such as "X=10". If the window vanished after the search, the values are
    // missing, read as 0, and the rectangle is empty.
    for (const QByteArray &line : shell.split('\n')) {
        const QList<QByteArray> pair = line.split('=');
        if (pair.size() == 2)
            values.insert(pair[0], pair[1].toInt());
    }
    return QRectF(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"));
}

QRectF popupWindowFrame()
{
    return visibleWindowFrame(QStringLiteral("Kestrix Popup"));
}

bool repeatUntilTheBarShows(const std::function<void()> &gesture, int attempts, int waitMs)
{
    const auto shows = [] {
        return !popupWindowFrame().isEmpty();
    };
    // The check comes before each gesture, so a bar that already shows gets none. With the
    // defaults, the waits add up to at most about 15 seconds.
    for (int attempt = 0; attempt < attempts && !shows(); ++attempt) {
        gesture();
        pumpUntil(shows, waitMs);
    }
    return shows();
}

void dismissBarByClickingIn(const QRectF &frame)
{
    // A frame at (100, 100) of 400 by 300 is clicked at (480, 380).
    moveTo(frame.topLeft() + QPointF(frame.width() - 20, frame.height() - 20));
    pumpFor(100);
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    pumpUntil([] { return popupWindowFrame().isEmpty(); }, 3000);
    pumpFor(600); // past the double-click interval
}

XVUIElementRef popupButton(qint64 pid, const QString &title, int timeoutMs)
{
    return findInApp(
        qint32(pid),
        [&title](const XVUIElementRef &e) {
            return e->title() == title && e->role() == QLatin1String("AXButton");
        },
        timeoutMs);
}

void clickElement(const XVUIElementRef &element)
{
    // A null element is ignored, so the result of a search that timed out can be passed straight
    // in.
    if (!element)
        return;
    moveTo(element->frame().center());
    pumpFor(120);
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

QString saveScreenshot(const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts");
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/") + name + QStringLiteral(".png");
    // The virtual desktop may start at a negative position. With a monitor at x = -1920,
    // subtracting the origin paints that monitor at 0 in the image.
    const QRect whole = QGuiApplication::primaryScreen()->virtualGeometry();
    QImage image(whole.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    for (QScreen *screen : QGuiApplication::screens())
        painter.drawPixmap(screen->geometry().topLeft() - whole.topLeft(), screen->grabWindow(0));
    painter.end();
    image.save(path);
    return path;
}

bool showSettings(const QString &pane)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("com.harrowind.kestrix"), QStringLiteral("/com/harrowind/kestrix"),
        QStringLiteral("com.harrowind.kestrix"), QStringLiteral("ShowSettings"));
    call << pane;
    // Asked without blocking: the test's own event loop keeps turning (a portal stand-in may live in it).
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(call, 10000));
    // This limit exceeds the call's own 10 seconds, so an unanswered call ends as an error reply
    // before the pumping gives up.
    pumpUntil([&] { return watcher.isFinished(); }, 12000);
    return watcher.isFinished() && !watcher.isError();
}

QRectF settingsWindowFrame()
{
    return visibleWindowFrame(QStringLiteral("Kestrix"));
}

bool pressKey(const QString &combination)
{
    return xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), combination});
}

} // namespace kestest
