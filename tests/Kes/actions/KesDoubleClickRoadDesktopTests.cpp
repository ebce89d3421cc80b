// The double-click road through the running program: the built Kestrix with a fresh home, the Qt and
// the GTK test application on the accessibility bus, and XTest playing the user's clicks. A double-click
// on a word brings the bar for that word, whose Copy leaves exactly the word on the clipboard; a drag
// begun at once after a double-click ends with the bar for the drag's text alone, and no bar shows for the
// double-click meanwhile. Screenshots are left in artefacts/ beside the test binary.

#include "XVKit/XVUIElement.h"
#include "support/KestrixProcess.h"
#include "support/RoadSupport.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QMap>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <iostream>

namespace {

using kestest::moveTo;
using kestest::popupWindowFrame;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

void button(bool press)
{
    xcb_connection_t *connection = kestest::xtestConnection();
    xcb_test_fake_input(connection, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// Two clicks at a user's pace: each held 30 ms, 60 ms apart.
void doubleClickAt(QPointF point)
{
    moveTo(point);
    kestest::pumpFor(120);
    for (int click = 0; click < 2; ++click) {
        if (click)
            kestest::pumpFor(60);
        button(true);
        kestest::pumpFor(30);
        button(false);
    }
}

// Every target the clipboard's owner offers with its bytes, without the selection protocol's own.
QMap<QString, QByteArray> clipboardContents()
{
    QMap<QString, QByteArray> contents;
    const QString targets = QString::fromUtf8(kestest::xclipRead(s("TARGETS")));
    for (const QString &target : targets.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (QStringList{s("TARGETS"), s("MULTIPLE"), s("TIMESTAMP"), s("SAVE_TARGETS")}.contains(target))
            continue;
        contents.insert(target, kestest::xclipRead(target));
    }
    return contents;
}

std::string describe(const QMap<QString, QByteArray> &contents)
{
    std::string text;
    for (auto it = contents.cbegin(); it != contents.cend(); ++it)
        text += it.key().toStdString() + "=\"" + it.value().toStdString() + "\" ";
    return text;
}

// What xclip offers for the user's own text.
const QMap<QString, QByteArray> kUsersClipboard{{QStringLiteral("UTF8_STRING"), "the user's clipboard"}};

// What the bar's Copy leaves for a plain text: the text under every text target.
QMap<QString, QByteArray> copiedText(const QByteArray &text)
{
    QMap<QString, QByteArray> contents;
    for (const char *target : {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT"})
        contents.insert(s(target), text);
    return contents;
}

class KesDoubleClickRoadDesktop : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        kestest::TestApp::Options options;
        options.toolkit = QString::fromLatin1(GetParam());
        options.text = s("alpha bravo charlie delta");
        m_app = std::make_unique<kestest::TestApp>(options);
        ASSERT_TRUE(m_app->isReady());
        m_text = kestest::findInApp(
            qint32(m_app->pid()),
            [](const XVUIElementRef &e) {
                return e->title() == QLatin1String("Text") && e->role() == QLatin1String("AXTextArea");
            },
            10000);
        ASSERT_TRUE(m_text) << "the text view is on the accessibility bus";
        m_frame = m_text->frame();
        ASSERT_FALSE(m_frame.isEmpty());

        ASSERT_TRUE(m_kestrix.start());
        ASSERT_TRUE(m_kestrix.waitUntilReady()) << m_kestrix.output().toStdString();
        // The helper and the switch's observation need a moment after that: double-click until a bar shows.
        for (int attempt = 0; attempt < 10 && popupWindowFrame().isEmpty(); ++attempt) {
            doubleClickAt(wordPoint(0));
            kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 1500);
        }
        ASSERT_FALSE(popupWindowFrame().isEmpty()) << "a bar after a double-click\n"
                                                   << m_kestrix.output().toStdString();
        dismiss();
    }

    void TearDown() override
    {
        kestest::xdotool({s("key"), s("Escape")});
        if (HasFailure())
            std::cerr << m_kestrix.output().toStdString() << std::endl;
        m_kestrix.stop();
    }

    QString toolkit() const { return QString::fromLatin1(GetParam()); }

    /// Inside the nth word of the first line (the words are 5 to 7 letters of a proportional font).
    QPointF wordPoint(int word) const
    {
        static const double offsets[] = {14, 52, 95, 140};
        return m_frame.topLeft() + QPointF(offsets[word], 12);
    }

    /// A click in the empty part of the text: the bar goes, the selection is cleared, and the
    /// double-click interval passes.
    void dismiss()
    {
        moveTo(m_frame.topLeft() + QPointF(m_frame.width() - 20, m_frame.height() - 20));
        kestest::pumpFor(100);
        button(true);
        button(false);
        kestest::pumpUntil([] { return popupWindowFrame().isEmpty(); }, 3000);
        kestest::pumpFor(600);
    }

    /// Presses the bar's Copy and waits until the clipboard holds something other than before.
    void pressCopy(const QByteArray &before)
    {
        const XVUIElementRef copy = kestest::findInApp(
            qint32(m_kestrix.pid()),
            [](const XVUIElementRef &e) {
                return e->title() == QLatin1String("Copy") && e->role() == QLatin1String("AXButton");
            },
            5000);
        ASSERT_TRUE(copy) << "the bar has its Copy button";
        moveTo(copy->frame().center());
        kestest::pumpFor(120);
        button(true);
        button(false);
        ASSERT_TRUE(kestest::pumpUntil([&] { return kestest::xclipRead() != before; }, 3000))
            << "Copy copied nothing";
        kestest::pumpFor(200);
    }

    std::unique_ptr<kestest::TestApp> m_app;
    XVUIElementRef m_text;
    QRectF m_frame;
    kestest::KestrixProcess m_kestrix;
};

TEST_P(KesDoubleClickRoadDesktop, ADoubleClickOnAWordShowsTheBarForThatWord)
{
    ASSERT_TRUE(kestest::xclipWrite("the user's clipboard"));
    doubleClickAt(wordPoint(1));
    ASSERT_TRUE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000))
        << m_kestrix.output().toStdString();
    kestest::pumpFor(300); // the fade-in
    kestest::saveScreenshot(s("double-click-road-") + toolkit() + s("-bar"));
    const QRectF bar = popupWindowFrame();
    EXPECT_EQ(m_text->selectedText(), s("bravo"));
    EXPECT_LE(bar.left(), wordPoint(1).x());
    EXPECT_GE(bar.right(), wordPoint(1).x());
    EXPECT_LE(bar.bottom(), wordPoint(1).y() + 40) << "beside the word";
    EXPECT_EQ(clipboardContents(), kUsersClipboard) << "reading the word left the clipboard alone";

    pressCopy("the user's clipboard");
    EXPECT_EQ(clipboardContents(), copiedText("bravo")) << describe(clipboardContents());
}

TEST_P(KesDoubleClickRoadDesktop, ADragAtOnceAfterADoubleClickEndsWithTheBarForTheDragAlone)
{
    ASSERT_TRUE(kestest::xclipWrite("the user's clipboard"));
    doubleClickAt(wordPoint(0));
    // At once, from beyond the end of the line back to its start: the press is away from the
    // double-click, so the application takes it as a new press, not a third click.
    const QPointF from = m_frame.topLeft() + QPointF(m_frame.width() - 30, 12);
    const QPointF to = m_frame.topLeft() + QPointF(1, 12);
    moveTo(from);
    kestest::pumpFor(20);
    button(true);
    bool barDuringDrag = false;
    for (int i = 1; i <= 10; ++i) {
        moveTo(from + (to - from) * (i / 10.0));
        kestest::pumpFor(25);
        barDuringDrag = barDuringDrag || !popupWindowFrame().isEmpty();
    }
    kestest::pumpFor(80);
    barDuringDrag = barDuringDrag || !popupWindowFrame().isEmpty();
    button(false);
    EXPECT_FALSE(barDuringDrag) << "no bar for the double-click";
    ASSERT_TRUE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000))
        << m_kestrix.output().toStdString();
    kestest::pumpFor(300);
    kestest::saveScreenshot(s("double-click-then-drag-") + toolkit() + s("-bar"));
    EXPECT_EQ(m_text->selectedText(), s("alpha bravo charlie delta"));
    const QRectF bar = popupWindowFrame();
    EXPECT_LE(bar.left(), to.x() + 40) << "beside where the drag ended";
    EXPECT_LE(bar.bottom(), to.y() + 40);
    EXPECT_EQ(clipboardContents(), kUsersClipboard);

    pressCopy("the user's clipboard");
    EXPECT_EQ(clipboardContents(), copiedText("alpha bravo charlie delta")) << describe(clipboardContents());
}

INSTANTIATE_TEST_SUITE_P(Toolkits, KesDoubleClickRoadDesktop, ::testing::Values("qt", "gtk"));

} // namespace
