// The stand-alone icon picker in the running program, on the test desktop: the built Kestrix with a fresh
// home, its ShowIconPicker command on the session bus, the user's keys and clicks through XTest, the
// window read back through xdotool, xprop and AT-SPI, and the clipboard through xclip. A picture of the
// window is left in artefacts/iconpicker-window-*.png beside the test binary.

#include "XVKit/XVUIElement.h"
#include "support/KestrixProcess.h"
#include "support/RoadSupport.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <iostream>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

const QString kTitle = s("Kestrix  Icon Picker");

bool showIconPicker()
{
    const QDBusMessage call =
        QDBusMessage::createMethodCall(s("com.harrowind.kestrix"), s("/com/harrowind/kestrix"),
                                       s("com.harrowind.kestrix"), s("ShowIconPicker"));
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(call, 10000));
    kestest::pumpUntil([&] { return watcher.isFinished(); }, 12000);
    return watcher.isFinished() && !watcher.isError();
}

QRectF pickerFrame()
{
    return kestest::visibleWindowFrame(kTitle);
}

// The visible windows of the picker's title (Qt makes a new native window each time it shows again).
QStringList windowIds()
{
    const QString found =
        QString::fromUtf8(kestest::runTool(s("xdotool"), {s("search"), s("--onlyvisible"), s("--name"),
                                                          s("^") + kTitle + s("$")})
                              .trimmed());
    return found.isEmpty() ? QStringList() : found.split(QLatin1Char('\n'));
}

XVUIElementRef element(qint64 pid, const QString &role, const QString &title)
{
    return kestest::findInApp(
        qint32(pid),
        [&](const XVUIElementRef &e) {
            return e->role() == role &&
                   (e->title() == title || e->stringAttributeWithName(s("AXDescription")) == title);
        },
        5000);
}

} // namespace

TEST(KesIconPickerWindowDesktop, ShowIconPickerOpensOneFloatingWindowThatKeepsItsState)
{
    ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
    ASSERT_TRUE(QFileInfo(kestest::KestrixProcess::programPath()).isExecutable()) << "build Kestrix first";
    kestest::KestrixProcess kestrix;
    ASSERT_TRUE(kestrix.start());
    ASSERT_TRUE(kestrix.waitUntilReady()) << kestrix.output().toStdString();
    const qint64 pid = kestrix.pid();

    ASSERT_TRUE(showIconPicker());
    ASSERT_TRUE(kestest::pumpUntil([] { return !pickerFrame().isEmpty(); }, 8000))
        << kestrix.output().toStdString();
    kestest::pumpFor(300);
    const QRectF first = pickerFrame();
    EXPECT_GE(first.width(), 336);
    EXPECT_EQ(kestest::runTool(s("xdotool"), {s("getactivewindow"), s("getwindowname")}).trimmed(),
              kTitle.toUtf8());
    const QStringList ids = windowIds();
    ASSERT_EQ(ids.size(), 1);
    // Floating: kept above normal windows.
    const QByteArray state =
        kestest::runTool(s("xprop"), {s("-id"), windowIds().first(), s("_NET_WM_STATE")});
    EXPECT_TRUE(state.contains("_NET_WM_STATE_ABOVE")) << state.toStdString();
    // In the middle of the screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_NEAR(first.center().x(), screen.center().x(), 2);
    EXPECT_NEAR(first.center().y(), screen.center().y(), 40); // less the title bar

    // The Text tab, then two characters typed by the user and Return: copy mode copies the specifier.
    const XVUIElementRef textTab = element(pid, s("AXRadioButton"), s("Text"));
    ASSERT_TRUE(textTab) << "no Text tab";
    kestest::clickElement(textTab);
    kestest::pumpFor(300);
    const XVUIElementRef field = element(pid, s("AXTextField"), s("Characters"));
    ASSERT_TRUE(field) << "no characters field";
    kestest::clickElement(field);
    kestest::pumpFor(200);
    kestest::xdotool({s("type"), s("Kw")});
    kestest::pumpFor(500);
    kestest::pressKey(s("Return"));
    ASSERT_TRUE(kestest::pumpUntil([] { return kestest::xclipRead() == "text:Kw"; }, 5000))
        << kestest::xclipRead().toStdString();
    const QByteArray targets = kestest::xclipRead(s("TARGETS"));
    EXPECT_TRUE(targets.contains("UTF8_STRING")) << targets.toStdString();
    EXPECT_EQ(kestest::xclipRead(s("text/plain;charset=utf-8")), "text:Kw");
    // "Copy Specifier" leaves the window open.
    EXPECT_FALSE(pickerFrame().isEmpty());
    std::cerr << "screenshot: " << kestest::saveScreenshot(s("iconpicker-window-text")).toStdString() << "\n";

    // Escape in the characters field closes the window; it only hides.
    kestest::pressKey(s("Escape"));
    ASSERT_TRUE(kestest::pumpUntil([] { return pickerFrame().isEmpty(); }, 5000));

    // Shown again: the same window, on the Text tab with its characters, centred again.
    ASSERT_TRUE(showIconPicker());
    ASSERT_TRUE(kestest::pumpUntil([] { return !pickerFrame().isEmpty(); }, 8000));
    kestest::pumpFor(300);
    EXPECT_EQ(windowIds().size(), 1);
    const XVUIElementRef again = element(pid, s("AXTextField"), s("Characters"));
    ASSERT_TRUE(again) << "the Text tab did not stay";
    EXPECT_EQ(again->stringAttributeWithName(s("AXValue")), s("Kw"));
    EXPECT_NEAR(pickerFrame().center().x(), first.center().x(), 2);
    EXPECT_NEAR(pickerFrame().center().y(), first.center().y(), 2);

    // Asked again while it shows: still one window, only brought to the front.
    ASSERT_TRUE(showIconPicker());
    kestest::pumpFor(500);
    EXPECT_EQ(windowIds().size(), 1);
    EXPECT_EQ(kestest::runTool(s("xdotool"), {s("getactivewindow"), s("getwindowname")}).trimmed(),
              kTitle.toUtf8());
    std::cerr << "screenshot: " << kestest::saveScreenshot(s("iconpicker-window-again")).toStdString()
              << "\n";
    kestrix.stop();
}

TEST(KesIconPickerWindowDesktop, ChooseSVGOrPNGSetsTheSpecifierFromAFile)
{
    ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
    kestest::KestrixProcess kestrix;
    ASSERT_TRUE(kestrix.start());
    ASSERT_TRUE(kestrix.waitUntilReady()) << kestrix.output().toStdString();
    const qint64 pid = kestrix.pid();
    ASSERT_TRUE(showIconPicker());
    ASSERT_TRUE(kestest::pumpUntil([] { return !pickerFrame().isEmpty(); }, 8000));
    kestest::pumpFor(300);

    const XVUIElementRef customTab = element(pid, s("AXRadioButton"), s("Custom"));
    ASSERT_TRUE(customTab);
    kestest::clickElement(customTab);
    kestest::pumpFor(300);
    const XVUIElementRef choose = element(pid, s("AXButton"), s("Choose SVG or PNG…"));
    ASSERT_TRUE(choose) << "no Choose button";
    kestest::clickElement(choose);
    const QString dialogTitle = s("Choose an SVG or PNG image file to use as the icon.");
    ASSERT_TRUE(
        kestest::pumpUntil([&] { return !kestest::visibleWindowFrame(dialogTitle).isEmpty(); }, 8000));
    kestest::pumpFor(500);
    // The file name field has the focus: the user types the fixture's path and presses Return.
    kestest::xdotool({s("type"), s(KES_SOURCE_DIR "/tests/Kes/iconpicker/fixtures/badge.svg")});
    kestest::pumpFor(300);
    kestest::pressKey(s("Return"));
    ASSERT_TRUE(kestest::pumpUntil([&] { return kestest::visibleWindowFrame(dialogTitle).isEmpty(); }, 5000));

    const QString expected =
        s("svg:<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\">\n"
          "  <circle cx=\"8\" cy=\"8\" r=\"7\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\"/>\n"
          "  <rect x=\"5\" y=\"5\" width=\"6\" height=\"6\" rx=\"1\" opacity=\"50%25\"/>\n"
          "</svg>");
    const XVUIElementRef text = element(pid, s("AXTextArea"), s("Icon Specifier"));
    ASSERT_TRUE(text) << "no specifier text";
    EXPECT_TRUE(
        kestest::pumpUntil([&] { return text->stringAttributeWithName(s("AXValue")) == expected; }, 5000))
        << text->stringAttributeWithName(s("AXValue")).toStdString();
    kestest::pumpFor(500); // the preview draws the new icon
    std::cerr << "screenshot: " << kestest::saveScreenshot(s("iconpicker-window-custom-file")).toStdString()
              << "\n";

    // "Copy Specifier" puts exactly that text on the clipboard and leaves the window open.
    const XVUIElementRef copy = element(pid, s("AXButton"), s("Copy Specifier"));
    ASSERT_TRUE(copy);
    kestest::clickElement(copy);
    ASSERT_TRUE(kestest::pumpUntil([&] { return kestest::xclipRead() == expected.toUtf8(); }, 5000))
        << kestest::xclipRead().toStdString();
    EXPECT_FALSE(pickerFrame().isEmpty());
    kestrix.stop();
}
