// The bar's dropdowns through the built program in the test desktop, played with real XTest input: a drag
// over the misspelt "quik" in the test application's editor (US English, so the shipped Spelling action
// has guesses) brings the bar; resting the pointer on "Spelling" drops its guesses below the bar, clear of
// the bar's own row; a click on a guess, or a press on "Spelling" dragged to a guess and released there,
// replaces the word and leaves the user's clipboard as it was; a quick click on "Spelling" while its
// dropdown is open closes the dropdown only, and the editor stays the active window; a submenu a user's
// extension declares does the same. Each at ratio 1, at ratio 2 and under a compositing manager. Screenshots
// are left in artefacts/ beside the test binary.

#include "Kes/popup/KesPopupShadow.h"
#include "Platform/compositor/linux/X11Compositor.h"
#include "Platform/pasteboard/linux/X11Pasteboard.h"
#include "XVKit/XVUIElement.h"
#include "support/KestrixProcess.h"
#include "support/RoadSupport.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace {

using kestest::findInApp;
using kestest::moveTo;
using kestest::popupWindowFrame;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

struct Setting {
    const char *name;
    const char *scaleFactor;
    bool compositor;
};

void PrintTo(const Setting &setting, std::ostream *os)
{
    *os << setting.name;
}

const QByteArray kUserPage = "<p>the <b>user's</b> page</p>";
const QByteArray kUserText = "the user's page";

// The user's clipboard as a web page's HTML with its text, every target its owner offers.
const QMap<QString, QByteArray> kUserClipboard{
    {s("text/html"), kUserPage},  {s("UTF8_STRING"), kUserText}, {s("text/plain;charset=utf-8"), kUserText},
    {s("text/plain"), kUserText}, {s("STRING"), kUserText},      {s("TEXT"), kUserText},
};

// Every target on the clipboard with its bytes, without the selection protocol's own targets and the
// program's transient marker on contents it put back.
QMap<QString, QByteArray> clipboardContents()
{
    QMap<QString, QByteArray> contents;
    const QString targets = QString::fromUtf8(kestest::xclipRead(s("TARGETS")));
    for (const QString &target : targets.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (QStringList{s("TARGETS"), s("MULTIPLE"), s("TIMESTAMP"), s("SAVE_TARGETS"),
                        s("application/x-kestrix-transient")}
                .contains(target))
            continue;
        contents.insert(target, kestest::xclipRead(target));
    }
    return contents;
}

std::string describe(const QMap<QString, QByteArray> &contents)
{
    std::string text;
    for (auto it = contents.cbegin(); it != contents.cend(); ++it)
        text += it.key().toStdString() + " (" + it.value().left(40).toStdString() + ") ";
    return text;
}

QImage grabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

std::string describe(const QRectF &r)
{
    return std::to_string(int(r.x())) + "," + std::to_string(int(r.y())) + " " +
           std::to_string(int(r.width())) + "x" + std::to_string(int(r.height()));
}

class KesPopupDropdownRoad : public ::testing::TestWithParam<Setting> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        ASSERT_TRUE(QFileInfo(kestest::KestrixProcess::programPath()).isExecutable())
            << "build the Kestrix target first";
        if (GetParam().compositor) {
            m_compositorProcess.start(s("xcompmgr"), {});
            ASSERT_TRUE(m_compositorProcess.waitForStarted(5000));
            ASSERT_TRUE(kestest::pumpUntil([&] { return m_compositor.isRunning(); })) << "xcompmgr runs";
        }

        m_app = std::make_unique<kestest::TestApp>(kestest::TestApp::Options{});
        ASSERT_TRUE(m_app->isReady());
        m_text = findInApp(
            qint32(m_app->pid()),
            [](const XVUIElementRef &e) {
                return e->title() == QLatin1String("Text") && e->role() == QLatin1String("AXTextArea");
            },
            10000);
        ASSERT_TRUE(m_text) << "the text widget is on the accessibility bus";
        ASSERT_NO_FATAL_FAILURE(typeTheWord());

        // US English, so that the spelling checker has a dictionary for the word.
        m_kestrix.options().environment = {{s("LANG"), s("en_US.UTF-8")},
                                           {s("QT_SCALE_FACTOR"), s(GetParam().scaleFactor)}};
        m_kestrix.options().removedEnvironment = {s("LANGUAGE"), s("LC_ALL")};
        ASSERT_TRUE(m_kestrix.start());
        ASSERT_TRUE(m_kestrix.waitUntilReady()) << output().toStdString();
        // The helper and the enabled state need a moment after that: drag until the bar shows. This first
        // showing is dismissed, so that every test meets the window as it is shown again.
        ASSERT_TRUE(kestest::repeatUntilTheBarShows([this] { dragOverTheWord(); }))
            << "the bar appears after a drag\n"
            << output().toStdString();
        dismiss();

        m_owner = std::make_unique<platform::X11Pasteboard>();
        platform::PasteboardItem item;
        item.setData(platform::kPasteboardHtmlType, kUserPage);
        item.setData(platform::kPasteboardPlainTextType, kUserText);
        m_owner->clearContents();
        ASSERT_TRUE(m_owner->writeItems({item}));
        ASSERT_TRUE(kestest::pumpUntil([] { return clipboardContents() == kUserClipboard; }, 3000))
            << describe(clipboardContents());
    }

    void TearDown() override
    {
        kestest::xdotool({s("key"), s("Escape")});
        m_kestrix.stop();
        if (HasFailure())
            std::cerr << output().toStdString() << std::endl;
        if (m_compositorProcess.state() != QProcess::NotRunning) {
            m_compositorProcess.terminate();
            if (!m_compositorProcess.waitForFinished(2000))
                m_compositorProcess.kill();
        }
    }

    QString output() { return m_kestrix.output(); }

    QString name(const char *what) const
    {
        return s("dropdown-road-") + s(GetParam().name) + s("-") + s(what);
    }

    /// The editor holds only the misspelt word, typed by the user.
    void typeTheWord()
    {
        const QRectF frame = m_text->frame();
        moveTo(frame.center());
        kestest::xdotool({s("click"), s("1")});
        kestest::xdotool({s("key"), s("ctrl+a")});
        kestest::xdotool({s("type"), s("quik")});
        ASSERT_TRUE(kestest::pumpUntil([&] { return m_app->lastText() == s("quik"); }, 5000))
            << m_app->lastText().toStdString();
        kestest::pumpFor(600); // past the double-click interval
    }

    /// Drags from before the word's first letter past its end.
    void dragOverTheWord()
    {
        const QRectF frame = m_text->frame();
        kestest::dragFrom(frame.topLeft() + QPointF(3, 12), frame.topLeft() + QPointF(90, 12));
    }

    /// Clicks into the editor below its line, which dismisses the bar and clears the selection.
    void dismiss() { kestest::dismissBarByClickingIn(m_text->frame()); }

    void showTheBar()
    {
        dragOverTheWord();
        ASSERT_TRUE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000))
            << output().toStdString();
        kestest::pumpFor(300); // the fade-in
        m_bar = popupWindowFrame();
        // Under a compositor the window reaches the shadow margin beyond the bar's row.
        const double margin =
            GetParam().compositor
                ? KesPopupShadow::kMarginPoints * QString::fromLatin1(GetParam().scaleFactor).toDouble()
                : 0;
        m_barRow = m_bar.adjusted(margin, margin, -margin, -margin);
    }

    XVUIElementRef popupElement(const QString &title, int timeoutMs = 5000)
    {
        return findInApp(
            qint32(m_kestrix.pid()), [&title](const XVUIElementRef &e) { return e->title() == title; },
            timeoutMs);
    }

    /// A popup element's frame in physical pixels, whatever the program's device pixel ratio.
    QRectF physicalFrame(const XVUIElementRef &element) const
    {
        const QRectF f = element->frame();
        const double ratio = QString::fromLatin1(GetParam().scaleFactor).toDouble();
        if (m_framesInPoints)
            return QRectF(f.x() * ratio, f.y() * ratio, f.width() * ratio, f.height() * ratio);
        return f;
    }

    void findSpelling()
    {
        m_spelling = popupElement(s("Spelling"));
        ASSERT_TRUE(m_spelling);
        // A frame that misses the bar's window is in the program's device-independent pixels.
        m_framesInPoints = !m_bar.contains(m_spelling->frame().center());
        m_spellingFrame = physicalFrame(m_spelling);
        ASSERT_TRUE(m_bar.contains(m_spellingFrame.center()));
    }

    /// Rests the pointer on "Spelling" and waits until its dropdown is on screen.
    void openSpelling()
    {
        ASSERT_NO_FATAL_FAILURE(findSpelling());
        moveTo(m_spellingFrame.center());
        ASSERT_TRUE(kestest::pumpUntil([&] { return popupWindowFrame().height() > m_bar.height(); }, 3000))
            << "the window grows for the dropdown";
        kestest::pumpFor(300);
    }

    QRectF guessFrame(const char *guess)
    {
        const XVUIElementRef item = popupElement(s(guess));
        return item ? physicalFrame(item) : QRectF();
    }

    bool dropdownOpen() { return popupWindowFrame().height() > m_bar.height(); }

    std::unique_ptr<kestest::TestApp> m_app;
    XVUIElementRef m_text;
    XVUIElementRef m_spelling;
    QRectF m_spellingFrame;
    bool m_framesInPoints = false;
    QRectF m_bar;    // the popup window with the bar alone
    QRectF m_barRow; // the bar's row on screen
    kestest::KestrixProcess m_kestrix;
    platform::X11Compositor m_compositor;
    QProcess m_compositorProcess;
    std::unique_ptr<platform::X11Pasteboard> m_owner;
};

// The guesses drop below the bar: the window grows downwards, every guess lies below the bar's row, and the
// bar's own buttons right of "Spelling" look exactly as they did before the dropdown opened.
TEST_P(KesPopupDropdownRoad, TheDropdownOpensBelowTheBarAndLeavesItsRowAlone)
{
    ASSERT_NO_FATAL_FAILURE(showTheBar());
    const QImage before = grabScreen();
    ASSERT_NO_FATAL_FAILURE(openSpelling());
    const QImage after = grabScreen();
    kestest::saveScreenshot(name("open"));

    const QRectF window = popupWindowFrame();
    EXPECT_EQ(window.top(), m_bar.top()) << "the bar stays where it was";
    for (const char *guess : {"quirk", "quick", "quin", "quit", "quid"}) {
        SCOPED_TRACE(guess);
        const QRectF item = guessFrame(guess);
        ASSERT_FALSE(item.isEmpty()) << "the guess is in the dropdown";
        EXPECT_GE(item.top(), m_barRow.bottom())
            << describe(item) << " against the bar " << describe(m_barRow);
        EXPECT_TRUE(window.contains(item.center())) << describe(item) << " in " << describe(window);
        // The dropdown is drawn where its item is.
        const QRect drawn = item.toAlignedRect().intersected(after.rect());
        EXPECT_NE(before.copy(drawn), after.copy(drawn)) << "nothing drawn at " << describe(item);
    }
    // The row right of the highlighted "Spelling", a few pixels clear of the bar's rounded outline.
    const QRect row = QRectF(QPointF(m_spellingFrame.right() + 2, m_barRow.top() + 3),
                             QPointF(m_barRow.right() - 8, m_barRow.bottom() - 3))
                          .toAlignedRect();
    EXPECT_TRUE(before.copy(row) == after.copy(row))
        << "the bar's row " << describe(QRectF(row)) << " changed";
}

// A real click on the second guess, and a press on "Spelling" dragged to the third and released there: the
// word is replaced, the bar closes and the user's clipboard is as it was, every target and byte.
TEST_P(KesPopupDropdownRoad, AGuessTakesAClickOrAReleaseAndReplacesTheWord)
{
    struct Case {
        const char *gesture;
        const char *guess;
    };
    for (const Case &c : {Case{"click", "quick"}, Case{"press-drag-release", "quin"}}) {
        SCOPED_TRACE(c.gesture);
        ASSERT_NO_FATAL_FAILURE(showTheBar());
        if (QLatin1String(c.gesture) == QLatin1String("click")) {
            ASSERT_NO_FATAL_FAILURE(openSpelling());
            const QRectF item = guessFrame(c.guess);
            ASSERT_FALSE(item.isEmpty());
            moveTo(item.center());
            kestest::pumpFor(150);
            kestest::saveScreenshot(name("before-click"));
            kestest::xdotool({s("click"), s("1")});
        } else {
            ASSERT_NO_FATAL_FAILURE(findSpelling());
            const QPointF from = m_spellingFrame.center();
            moveTo(from);
            kestest::pumpFor(150);
            kestest::xdotool({s("mousedown"), s("1")});
            ASSERT_TRUE(kestest::pumpUntil([&] { return dropdownOpen(); }, 3000));
            const QRectF item = guessFrame(c.guess);
            ASSERT_FALSE(item.isEmpty());
            for (int i = 1; i <= 10; ++i) {
                moveTo(from + (item.center() - from) * (i / 10.0));
                kestest::pumpFor(25);
            }
            kestest::pumpFor(100);
            kestest::xdotool({s("mouseup"), s("1")});
        }
        EXPECT_TRUE(kestest::pumpUntil([&] { return m_app->lastText() == s(c.guess); }, 3000))
            << m_app->lastText().toStdString() << "\n"
            << output().toStdString();
        EXPECT_TRUE(kestest::pumpUntil([] { return popupWindowFrame().isEmpty(); }, 3000))
            << "the bar closes";
        EXPECT_TRUE(kestest::pumpUntil([] { return clipboardContents() == kUserClipboard; }, 3000))
            << "after the paste: " << describe(clipboardContents());
        ASSERT_NO_FATAL_FAILURE(typeTheWord());
        dismiss();
    }
}

// With the dropdown open a quick click on "Spelling" closes the dropdown and nothing else; the next click
// opens it again, and a press held on it keeps it. The editor stays the active window throughout.
TEST_P(KesPopupDropdownRoad, AClickOnTheOpenDropdownsButtonTogglesItOnly)
{
    ASSERT_NO_FATAL_FAILURE(showTheBar());
    ASSERT_NO_FATAL_FAILURE(openSpelling());
    const QByteArray editor = QByteArray::number(m_app->windowId());
    ASSERT_EQ(kestest::runTool(s("xdotool"), {s("getactivewindow")}).trimmed(), editor);

    kestest::xdotool({s("click"), s("1")});
    EXPECT_TRUE(kestest::pumpUntil([&] { return popupWindowFrame() == m_bar; }, 3000))
        << "the window is the bar again: " << describe(popupWindowFrame());
    kestest::pumpFor(300); // nothing else follows
    kestest::saveScreenshot(name("toggled-closed"));
    EXPECT_EQ(popupWindowFrame(), m_bar);
    EXPECT_EQ(kestest::runTool(s("xdotool"), {s("getactivewindow")}).trimmed(), editor);

    kestest::xdotool({s("click"), s("1")});
    EXPECT_TRUE(kestest::pumpUntil([&] { return dropdownOpen(); }, 3000)) << "a second click opens it again";

    // A press held still is no click: the dropdown stays.
    kestest::xdotool({s("mousedown"), s("1")});
    kestest::pumpFor(400);
    kestest::xdotool({s("mouseup"), s("1")});
    kestest::pumpFor(300);
    EXPECT_TRUE(dropdownOpen()) << describe(popupWindowFrame());
    EXPECT_EQ(kestest::runTool(s("xdotool"), {s("getactivewindow")}).trimmed(), editor);
    EXPECT_EQ(m_app->lastText(), s("quik"));
    EXPECT_EQ(clipboardContents(), kUserClipboard) << describe(clipboardContents());
}

// A submenu an extension declares drops below the bar the same way: a real click on its second item runs
// it, and a quick click on its button closes it again.
TEST_P(KesPopupDropdownRoad, ADeclaredSubmenuTakesClicksAndToggles)
{
    const QString extension = kestest::makeTempDir() + s("/cases.js");
    QFile file(extension);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("// #kestrix.name: Cases\n"
               "// #kestrix.identifier: com.example.cases\n"
               "exports.actions = [{\n"
               "    title: 'Cases',\n"
               "    submenu: [\n"
               "        {title: 'Lower', after: 'paste-result', code: (input) => input.text.toLowerCase()},\n"
               "        {title: 'Upper', after: 'paste-result', code: (input) => input.text.toUpperCase()},\n"
               "    ],\n"
               "}];\n");
    file.close();
    // Opened with a second launch, the running copy installs it.
    QProcess launch;
    launch.setProcessEnvironment(m_kestrix.process().processEnvironment());
    launch.start(kestest::KestrixProcess::programPath(), {extension});
    ASSERT_TRUE(launch.waitForFinished(20000));
    ASSERT_EQ(launch.exitCode(), 0) << launch.readAll().toStdString();
    // The install ends by showing the settings window and activating it, after the second launch has
    // returned: a gesture made before then leaves that window holding the keyboard, and the result's
    // paste goes there.
    ASSERT_TRUE(
        kestest::pumpUntil([] { return !kestest::visibleWindowFrame(s("Kestrix")).isEmpty(); }, 10000))
        << output().toStdString();
    kestest::pumpFor(500);

    XVUIElementRef cases;
    for (int attempt = 0; attempt < 10 && !cases; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(showTheBar());
        cases = popupElement(s("Cases"), 1000);
        if (!cases)
            dismiss();
    }
    ASSERT_TRUE(cases) << "the bar shows the extension's button\n" << output().toStdString();
    m_framesInPoints = !m_bar.contains(cases->frame().center());
    const QRectF button = physicalFrame(cases);
    moveTo(button.center());
    ASSERT_TRUE(kestest::pumpUntil([&] { return dropdownOpen(); }, 3000)) << "the dropdown opens";
    kestest::pumpFor(300);
    kestest::saveScreenshot(name("declared-open"));
    const QRectF upper = guessFrame("Upper");
    ASSERT_FALSE(upper.isEmpty());
    EXPECT_GE(upper.top(), m_barRow.bottom()) << describe(upper) << " against the bar " << describe(m_barRow);

    // The button toggles it closed and open again.
    kestest::xdotool({s("click"), s("1")});
    EXPECT_TRUE(kestest::pumpUntil([&] { return popupWindowFrame() == m_bar; }, 3000))
        << describe(popupWindowFrame());
    kestest::xdotool({s("click"), s("1")});
    ASSERT_TRUE(kestest::pumpUntil([&] { return dropdownOpen(); }, 3000));
    kestest::pumpFor(300);

    moveTo(guessFrame("Upper").center());
    kestest::pumpFor(150);
    kestest::xdotool({s("click"), s("1")});
    EXPECT_TRUE(kestest::pumpUntil([&] { return m_app->lastText() == s("QUIK"); }, 5000))
        << m_app->lastText().toStdString() << "\n"
        << output().toStdString();
    EXPECT_TRUE(kestest::pumpUntil([] { return clipboardContents() == kUserClipboard; }, 3000))
        << "after the paste: " << describe(clipboardContents());
}

INSTANTIATE_TEST_SUITE_P(Settings, KesPopupDropdownRoad,
                         ::testing::Values(Setting{"ratio1", "1", false}, Setting{"ratio2", "2", false},
                                           Setting{"composited", "1", true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
