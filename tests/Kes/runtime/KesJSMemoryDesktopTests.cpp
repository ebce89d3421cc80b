// The running program once start-up's memory has gone back: the built Kestrix with a fresh home, left idle
// past both of its releases (the compiler let go of, the helper modules' compiled code dropped, the built-in
// actions' shared context collected, the executable's own code pages dropped from the process), and the Qt
// test application with xdotool playing the user. The bar still comes with the built-in actions, and its
// Copy puts the selected words on the clipboard. Screenshots are left in artefacts/ beside the test binary.

#include "support/KestrixProcess.h"
#include "support/RoadSupport.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Start-up gives its memory back 7 s and again 15 s after the start.
constexpr int kPastTheIdleReleasesMs = 17000;

TEST(KesJSMemoryDesktop, TheBuiltInActionsRunOnceStartUpsMemoryHasGoneBack)
{
    ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
    kestest::TestApp::Options options;
    options.text = s("alpha bravo charlie delta");
    kestest::TestApp app(options);
    ASSERT_TRUE(app.isReady());
    const XVUIElementRef text = kestest::findInApp(
        qint32(app.pid()),
        [](const XVUIElementRef &e) {
            return e->title() == QLatin1String("Text") && e->role() == QLatin1String("AXTextArea");
        },
        10000);
    ASSERT_TRUE(text) << "the text view is on the accessibility bus";

    kestest::KestrixProcess kestrix;
    ASSERT_TRUE(kestrix.start());
    ASSERT_TRUE(kestrix.waitUntilReady()) << kestrix.output().toStdString();
    kestest::pumpFor(kPastTheIdleReleasesMs);
    ASSERT_TRUE(kestrix.isRunning()) << kestrix.output().toStdString();
    ASSERT_TRUE(kestest::xclipWrite("the user's clipboard"));

    const QRectF frame = text->frame();
    kestest::dragFrom(frame.topLeft() + QPointF(4, 12), frame.topLeft() + QPointF(90, 12));
    ASSERT_TRUE(kestest::pumpUntil([] { return !kestest::popupWindowFrame().isEmpty(); }, 5000))
        << kestrix.output().toStdString();
    kestest::pumpFor(300);
    kestest::saveScreenshot(s("idle-memory-bar"));
    const QString selected = text->selectedText();
    ASSERT_TRUE(selected.startsWith(s("alpha b"))) << selected.toStdString();
    for (const char *title : {"Search", "Cut", "Copy", "Paste", "Look Up"}) {
        SCOPED_TRACE(title);
        EXPECT_TRUE(kestest::findInApp(
            qint32(kestrix.pid()),
            [&](const XVUIElementRef &e) {
                return e->title() == s(title) && e->role() == QLatin1String("AXButton");
            },
            5000));
    }
    const XVUIElementRef copy = kestest::findInApp(
        qint32(kestrix.pid()),
        [](const XVUIElementRef &e) {
            return e->title() == QLatin1String("Copy") && e->role() == QLatin1String("AXButton");
        },
        5000);
    ASSERT_TRUE(copy);
    kestest::moveTo(copy->frame().center());
    kestest::pumpFor(120);
    kestest::xdotool({s("click"), s("1")});

    EXPECT_TRUE(kestest::pumpUntil([&] { return kestest::xclipRead() == selected.toUtf8(); }, 5000))
        << "clipboard " << kestest::xclipRead().toStdString() << " instead of " << selected.toStdString();
    const QList<QByteArray> targets = kestest::xclipRead(s("TARGETS")).split('\n');
    EXPECT_TRUE(targets.contains("UTF8_STRING")) << kestest::xclipRead(s("TARGETS")).toStdString();
    EXPECT_EQ(kestest::xclipRead(s("text/plain;charset=utf-8")), selected.toUtf8());
    EXPECT_TRUE(kestest::pumpUntil([] { return kestest::popupWindowFrame().isEmpty(); }, 3000));
    EXPECT_EQ(text->stringAttributeWithName(s("AXValue")), s("alpha bravo charlie delta"))
        << "Copy leaves the text as it was";
    kestest::saveScreenshot(s("idle-memory-copied"));
    EXPECT_TRUE(kestrix.isRunning()) << kestrix.output().toStdString();
}

} // namespace
