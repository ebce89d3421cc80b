// Discovery through the running program in the test desktop: the built Kestrix with a fresh home, xterm
// (off the accessibility bus, read from PRIMARY) and the Qt test application (read by accessibility),
// with XTest playing the user. A double-click on a word in the terminal brings the bar, again and again
// once the program knows the terminal has no accessible text, and its Copy leaves exactly that word on
// the clipboard; the Qt application's selection is still read by accessibility. Screenshots are left in
// artefacts/ beside the test binary.

#include "XVKit/XVUIElement.h"
#include "support/KestrixProcess.h"
#include "support/RoadSupport.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"
#include "support/TestTerminal.h"

#include <QMap>

#include <gtest/gtest.h>

namespace {

using kestest::moveTo;
using kestest::popupWindowFrame;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Every target the clipboard's owner offers with its bytes, TARGETS itself included (the selection
// protocol's MULTIPLE and TIMESTAMP are listed there, but hold no contents).
QMap<QString, QByteArray> clipboardContents()
{
    QMap<QString, QByteArray> contents;
    const QByteArray targets = kestest::xclipRead(s("TARGETS"));
    contents.insert(s("TARGETS"), targets);
    for (const QString &target : QString::fromUtf8(targets).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!QStringList{s("TARGETS"), s("MULTIPLE"), s("TIMESTAMP")}.contains(target))
            contents.insert(target, kestest::xclipRead(target));
    }
    return contents;
}

std::string describe(const QMap<QString, QByteArray> &contents)
{
    std::string text;
    for (auto it = contents.cbegin(); it != contents.cend(); ++it)
        text += it.key().toStdString() + "=" + it.value().toStdString() + " | ";
    return text;
}

class KesDiscoveryDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        ASSERT_TRUE(m_kestrix.start());
        ASSERT_TRUE(m_kestrix.waitUntilReady()) << m_kestrix.output().toStdString();
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cerr << m_kestrix.output().toStdString() << std::endl;
        m_kestrix.stop();
    }

    /// A click on the desktop away from every window dismisses the bar; then past the double-click time.
    void dismiss()
    {
        moveTo(QPointF(700, 550));
        kestest::pumpFor(100);
        kestest::xdotool({s("click"), s("1")});
        kestest::pumpUntil([] { return popupWindowFrame().isEmpty(); }, 3000);
        kestest::pumpFor(600);
    }

    XVUIElementRef popupButton(const QString &title)
    {
        return kestest::findInApp(
            qint32(m_kestrix.pid()),
            [&title](const XVUIElementRef &e) {
                return e->title() == title && e->role() == QLatin1String("AXButton");
            },
            5000);
    }

    void pressCopy()
    {
        const XVUIElementRef copy = popupButton(s("Copy"));
        ASSERT_TRUE(copy) << "the bar has a Copy button";
        moveTo(copy->frame().center());
        kestest::pumpFor(120);
        kestest::xdotool({s("click"), s("1")});
    }

    kestest::KestrixProcess m_kestrix;
};

// The first double-click teaches the program that the terminal has no accessible text; the ones after it
// go to PRIMARY at once. Each brings the bar, reading touches no clipboard, and Copy leaves the word.
TEST_F(KesDiscoveryDesktop, ADoubleClickInATerminalBringsTheBarAndCopyLeavesThatWord)
{
    kestest::TestTerminal::Options options;
    options.title = s("Kestrix Discovery Terminal");
    options.text = s("alpha beta gamma delta");
    options.geometry = s("40x4+120+120");
    kestest::TestTerminal terminal(options);
    ASSERT_TRUE(terminal.isReady());

    // "beta" is columns 6 to 9, "gamma" 11 to 15, "delta" 17 to 21.
    const struct {
        const char *word;
        int column;
    } words[] = {{"beta", 7}, {"gamma", 13}, {"delta", 19}, {"beta", 8}};
    int round = 0;
    for (const auto &w : words) {
        SCOPED_TRACE(w.word);
        ASSERT_TRUE(kestest::xclipWrite("the user's clipboard"));
        dismiss();
        moveTo(terminal.cellCenter(w.column));
        kestest::pumpFor(100);
        ASSERT_TRUE(kestest::xdotool({s("click"), s("--repeat"), s("2"), s("--delay"), s("80"), s("1")}));
        const bool shown = kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000);
        kestest::pumpFor(300);
        kestest::saveScreenshot(s("discovery-terminal-bar-%1").arg(++round));
        ASSERT_TRUE(shown) << "the bar shows for the double-click";
        EXPECT_EQ(kestest::runTool(s("xclip"), {s("-o"), s("-selection"), s("primary")}), QByteArray(w.word));
        EXPECT_EQ(kestest::xclipRead(), QByteArray("the user's clipboard")) << "reading touches no clipboard";

        pressCopy();
        ASSERT_TRUE(kestest::pumpUntil([&] { return kestest::xclipRead() == QByteArray(w.word); }, 3000))
            << kestest::xclipRead().toStdString();
        const QMap<QString, QByteArray> expected{
            {s("TARGETS"),
             "TARGETS\nMULTIPLE\nTIMESTAMP\nSTRING\nUTF8_STRING\nTEXT\ntext/plain;charset=utf-8\ntext/"
             "plain\n"},
            {s("UTF8_STRING"), QByteArray(w.word)},
            {s("text/plain;charset=utf-8"), QByteArray(w.word)},
            {s("text/plain"), QByteArray(w.word)},
            {s("STRING"), QByteArray(w.word)},
            {s("TEXT"), QByteArray(w.word)},
        };
        EXPECT_EQ(clipboardContents(), expected) << describe(clipboardContents());
    }
}

// The Qt test application is on the accessibility bus: its selection is read there, and Copy leaves it.
TEST_F(KesDiscoveryDesktop, TheQtApplicationIsStillReadByAccessibility)
{
    kestest::TestApp::Options options;
    options.text = s("alpha beta gamma delta epsilon");
    kestest::TestApp app(options);
    ASSERT_TRUE(app.isReady());
    const XVUIElementRef text = kestest::findInApp(
        qint32(app.pid()),
        [](const XVUIElementRef &e) {
            return e->title() == QLatin1String("Text") && e->role() == QLatin1String("AXTextArea");
        },
        10000);
    ASSERT_TRUE(text);
    const QRectF frame = text->frame();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(kestest::xclipWrite("the user's clipboard"));
        moveTo(frame.topLeft() + QPointF(frame.width() - 20, frame.height() - 20));
        kestest::xdotool({s("click"), s("1")});
        kestest::pumpUntil([] { return popupWindowFrame().isEmpty(); }, 3000);
        kestest::pumpFor(600);
        kestest::dragFrom(frame.topLeft() + QPointF(40, 12), frame.topLeft() + QPointF(120, 12));
        const bool shown = kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000);
        kestest::pumpFor(300);
        kestest::saveScreenshot(s("discovery-qt-bar-%1").arg(round));
        ASSERT_TRUE(shown) << "the bar shows for the drag";
        const QByteArray selected = text->selectedText().toUtf8();
        ASSERT_FALSE(selected.isEmpty());
        EXPECT_EQ(kestest::xclipRead(), QByteArray("the user's clipboard")) << "reading touches no clipboard";
        pressCopy();
        EXPECT_TRUE(kestest::pumpUntil([&] { return kestest::xclipRead() == selected; }, 3000))
            << kestest::xclipRead().toStdString() << " instead of " << selected.toStdString();
    }
}

} // namespace
