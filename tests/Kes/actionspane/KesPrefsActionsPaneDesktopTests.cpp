// The Actions pane in the running program, played by the user's keys: the built Kestrix with a fresh
// home, its settings opened on the Actions pane over D-Bus, then Delete, the Menu key, Shift+F10 and
// Ctrl+Z on the rows, each looked at on the screen.

#include "support/KestrixProcess.h"
#include "support/RoadSupport.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <iostream>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

bool showSettings(const QString &pane)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(s("com.harrowind.kestrix"), s("/com/harrowind/kestrix"),
                                       s("com.harrowind.kestrix"), s("ShowSettings"));
    call << pane;
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(call, 10000));
    kestest::pumpUntil([&] { return watcher.isFinished(); }, 12000);
    return watcher.isFinished() && !watcher.isError();
}

QRectF settingsFrame()
{
    return kestest::visibleWindowFrame(s("Kestrix"));
}

bool key(const QString &combination)
{
    return kestest::xdotool({s("key"), s("--clearmodifiers"), combination});
}

/// The screen under the settings window, and any menu over its list, left in artefacts/.
QImage shoot(const QString &name, const QRect &area)
{
    kestest::pumpFor(300);
    const QImage image = QGuiApplication::primaryScreen()
                             ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                             .toImage();
    const QString dir = QCoreApplication::applicationDirPath() + s("/artefacts");
    QDir().mkpath(dir);
    const QString path = dir + s("/") + name + s(".png");
    image.save(path);
    std::cerr << "screenshot: " << path.toStdString() << std::endl;
    return image;
}

/// Whether the screen changes from the image within the time, and what it shows then.
bool changesFrom(const QImage &before, const QRect &area, QImage *after)
{
    return kestest::pumpUntil(
        [&] {
            *after = QGuiApplication::primaryScreen()
                         ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                         .toImage();
            return *after != before;
        },
        5000);
}

TEST(KesPrefsActionsPaneDesktop, DeleteTheMenuKeysAndUndoWorkOnTheRows)
{
    ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
    ASSERT_TRUE(QFileInfo(kestest::KestrixProcess::programPath()).isExecutable()) << "build Kestrix first";
    kestest::KestrixProcess kestrix;
    ASSERT_TRUE(kestrix.start());
    ASSERT_TRUE(kestrix.waitUntilReady()) << kestrix.output().toStdString();
    ASSERT_TRUE(showSettings(s("Actions"))) << kestrix.output().toStdString();
    ASSERT_TRUE(kestest::pumpUntil([] { return settingsFrame().height() >= 300; }, 8000))
        << kestrix.output().toStdString();
    kestest::moveTo(QPointF(2, 2));
    const QRect frame = settingsFrame().toRect();
    // The list and room below it for a menu that opens there.
    const QRect area(frame.x(), frame.y(), frame.width(), frame.height() + 250);
    const QImage start = shoot(s("actions-pane-start"), area);

    // The first row, by the keyboard: Ctrl+F to the filter field, Down to the list's first row.
    key(s("ctrl+f"));
    kestest::pumpFor(300);
    key(s("Down"));
    QImage selected;
    ASSERT_TRUE(changesFrom(start, area, &selected)) << "Down selects the first row";
    shoot(s("actions-pane-selected"), area);

    // The Menu key and Shift+F10 open the row's menu below it; Escape closes it.
    for (const char *combination : {"Menu", "shift+F10"}) {
        SCOPED_TRACE(combination);
        key(s(combination));
        QImage menu;
        ASSERT_TRUE(changesFrom(selected, area, &menu)) << "the menu opens";
        shoot(s("actions-pane-menu-") + s(combination).replace('+', '-'), area);
        key(s("Escape"));
        QImage closed;
        EXPECT_TRUE(changesFrom(menu, area, &closed)) << "Escape closes the menu";
        kestest::pumpFor(300);
    }

    // Delete takes the row away; Ctrl+Z brings the list back exactly as it was.
    key(s("Delete"));
    QImage deleted;
    ASSERT_TRUE(changesFrom(selected, area, &deleted)) << "Delete removes the row";
    shoot(s("actions-pane-deleted"), area);
    key(s("ctrl+z"));
    QImage undone;
    EXPECT_TRUE(kestest::pumpUntil(
        [&] {
            undone = QGuiApplication::primaryScreen()
                         ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                         .toImage();
            return undone == selected;
        },
        5000))
        << "Ctrl+Z restores the row, selected, where it was\n"
        << kestrix.output().toStdString();
    shoot(s("actions-pane-undone"), area);
    kestrix.stop();
}

} // namespace
