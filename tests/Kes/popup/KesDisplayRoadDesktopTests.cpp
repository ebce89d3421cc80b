// The program's main job, end to end in the test desktop: the built Kestrix with a fresh home (so the
// shipped configuration and the built-in actions), the Qt and the GTK test application, and xdotool
// playing the user. A drag over text brings the bar beside the selection; pressing its "Copy" puts the
// selection on the clipboard; "Paste" replaces the selection with the clipboard; the summon command
// (D-Bus Appear) shows the bar for the current selection; the feedback window shows its tick over the
// pressed button. An application off the accessibility bus is read through its clipboard (a pressed
// Ctrl+C, the user's clipboard put back after) or its PRIMARY selection; one that gives nothing brings no
// bar and leaves the clipboard alone. The bar also sits beside a selection on the second of two monitors.
// Screenshots of the screen are left in artefacts/ beside the test binary.

#include "Platform/pasteboard/linux/X11Pasteboard.h"
#include "XVKit/XVUIElement.h"
#include "support/KestrixProcess.h"
#include "support/RoadSupport.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QUrl>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <iostream>

namespace {

using kestest::dragFrom;
using kestest::findInApp;
using kestest::moveTo;
using kestest::popupWindowFrame;
using kestest::visibleWindowFrame;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

QRectF feedbackWindowFrame()
{
    return visibleWindowFrame(s("Kestrix Feedback"));
}

// Splits the screen into two monitors side by side for as long as it lives.
class TwoMonitors {
public:
    TwoMonitors()
    {
        // The output goes with the left monitor, so that the server adds no monitor of its own for it.
        const QString query = QString::fromUtf8(kestest::runTool(s("xrandr"), {s("-q")}));
        QString output = s("none");
        for (const QString &line : query.split(QLatin1Char('\n'))) {
            if (line.contains(s(" connected")))
                output = line.section(QLatin1Char(' '), 0, 0);
        }
        int left = -1;
        int right = -1;
        kestest::runTool(s("xrandr"), {s("--setmonitor"), s("kes-left"), s("800/200x1000/250+0+0"), output},
                         &left);
        kestest::runTool(s("xrandr"),
                         {s("--setmonitor"), s("kes-right"), s("800/200x1000/250+800+0"), s("none")}, &right);
        m_ok = left == 0 && right == 0;
    }
    ~TwoMonitors()
    {
        for (const char *name : {"kes-left", "kes-right"})
            kestest::runTool(s("xrandr"), {s("--delmonitor"), QString::fromLatin1(name)});
    }
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
};

/// A "<name> x y width height" line of the GTK test application's as a rectangle.
QRectF announcedFrame(kestest::TestApp &app, const QString &name)
{
    for (const QString &line : app.lines()) {
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() == 5 && parts[0] == name)
            return QRectF(parts[1].toDouble(), parts[2].toDouble(), parts[3].toDouble(), parts[4].toDouble());
    }
    return {};
}

QString screenshot(const QString &name)
{
    return kestest::saveScreenshot(name);
}

class KesDisplayRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        ASSERT_TRUE(QFileInfo(kestest::KestrixProcess::programPath()).isExecutable())
            << "build the Kestrix target first";
        if (m_useTwoMonitors) {
            m_monitors = std::make_unique<TwoMonitors>();
            ASSERT_TRUE(m_monitors->ok()) << "xrandr --setmonitor";
        }

        m_appOptions.text = s("alpha beta gamma delta epsilon zeta eta theta iota kappa");
        m_app = std::make_unique<kestest::TestApp>(m_appOptions);
        ASSERT_TRUE(m_app->isReady());
        if (m_accessible) {
            m_text = findInApp(
                qint32(m_app->pid()),
                [](const XVUIElementRef &e) {
                    return e->title() == QLatin1String("Text") && (e->role() == QLatin1String("AXTextArea") ||
                                                                   e->role() == QLatin1String("AXTextField"));
                },
                10000);
            ASSERT_TRUE(m_text) << "the text widget is on the accessibility bus";
        } else {
            m_textFrame = announcedFrame(*m_app, s("text-frame"));
            ASSERT_FALSE(m_textFrame.isEmpty()) << "the application says where its text is";
        }
        if (m_windowX >= 0) {
            const QRectF before = textFrame();
            ASSERT_TRUE(kestest::xdotool(
                {s("windowmove"), QString::number(m_app->windowId()), QString::number(m_windowX), s("100")}));
            ASSERT_TRUE(kestest::pumpUntil([&] { return textFrame().left() >= m_windowX; }, 5000))
                << "the window moves from " << before.left() << " to " << m_windowX;
        }

        m_home = m_kestrix.home();
        makeRecordingBrowser();
        m_kestrix.options().environment = m_extraEnvironment;
        ASSERT_TRUE(m_kestrix.start());
        // Ready once its scripting commands answer on the session bus.
        ASSERT_TRUE(m_kestrix.waitUntilReady()) << output().toStdString();
        // The helper and the KesEnabled observation need a moment after that: drag until the bar shows.
        ASSERT_TRUE(kestest::repeatUntilTheBarShows([this] { dragOverWords(); }))
            << "the bar appears after a drag\n"
            << output().toStdString();
        dismiss();
    }

    void TearDown() override
    {
        kestest::xdotool({s("key"), s("Escape")});
        m_kestrix.stop();
        if (HasFailure())
            std::cerr << output().toStdString() << std::endl;
    }

    /// A browser of the fresh home's own that writes the address it is asked to open into a file.
    void makeRecordingBrowser()
    {
        QDir().mkpath(m_home + s("/data/applications"));
        QDir().mkpath(m_home + s("/config"));
        m_browserLog = m_home + s("/opened.txt");
        const QString script = m_home + s("/browser.sh");
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(m_browserLog).toUtf8());
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        QFile entry(m_home + s("/data/applications/kestrix-recording-browser.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Recording Browser\nExec=%1 %u\n"
                                   "MimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;\n")
                        .arg(script)
                        .toUtf8());
        entry.close();
        QFile defaults(m_home + s("/config/mimeapps.list"));
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        defaults.write("[Default Applications]\nx-scheme-handler/http=kestrix-recording-browser.desktop\n"
                       "x-scheme-handler/https=kestrix-recording-browser.desktop\n"
                       "text/html=kestrix-recording-browser.desktop\n");
    }

    QString openedAddresses() const
    {
        QFile file(m_browserLog);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QString output() { return m_kestrix.output(); }

    /// The text edit's frame on screen, by accessibility when the application is on the bus.
    QRectF textFrame() const { return m_text ? m_text->frame() : m_textFrame; }

    /// Drags over "beta gamma" (from the start of "beta" past the end of "gamma").
    QPointF dragOverWords(double dy = 0) { return dragOverWordsIn(textFrame(), dy); }

    static QPointF dragOverWordsIn(const QRectF &frame, double dy = 0)
    {
        const QPointF from = frame.topLeft() + QPointF(40, 12);
        const QPointF to = frame.topLeft() + QPointF(120, 12 + dy);
        dragFrom(from, to);
        return to;
    }

    /// Clicks into the text below its line, which dismisses the bar and clears the selection (a drag that
    /// starts inside a selection would drag the text away instead of selecting).
    void dismiss() { kestest::dismissBarByClickingIn(textFrame()); }

    XVUIElementRef popupButton(const QString &title) { return kestest::popupButton(m_kestrix.pid(), title); }

    void press(const XVUIElementRef &button)
    {
        ASSERT_TRUE(button);
        kestest::clickElement(button);
    }

    /// Set before SetUp: the test application, whether it is on the accessibility bus, where its window
    /// goes (none when negative), two monitors, and more of the program's environment.
    kestest::TestApp::Options m_appOptions;
    bool m_accessible = true;
    int m_windowX = -1;
    bool m_useTwoMonitors = false;
    QHash<QString, QString> m_extraEnvironment;
    std::unique_ptr<TwoMonitors> m_monitors;
    QRectF m_textFrame;
    std::unique_ptr<kestest::TestApp> m_app;
    XVUIElementRef m_text;
    QString m_home;
    QString m_browserLog;
    kestest::KestrixProcess m_kestrix;
};

class KesDisplayRoadDesktop : public KesDisplayRoad, public ::testing::WithParamInterface<const char *> {
protected:
    void SetUp() override
    {
        m_appOptions.toolkit = QString::fromLatin1(GetParam());
        KesDisplayRoad::SetUp();
    }
};

TEST_P(KesDisplayRoadDesktop, ADragShowsTheBarBesideTheSelectionAndItsButtonsWork)
{
    const QString toolkit = QString::fromLatin1(GetParam());
    ASSERT_TRUE(kestest::xclipWrite("the user's clipboard"));
    const QPointF end = dragOverWords();
    ASSERT_TRUE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000))
        << output().toStdString();
    kestest::pumpFor(300); // the fade-in
    const QRectF bar = popupWindowFrame();
    screenshot(s("display-road-") + toolkit + s("-bar"));
    EXPECT_LE(bar.bottom(), end.y()) << "above the pointer";
    EXPECT_GE(bar.bottom(), end.y() - 80) << "and close to it";
    EXPECT_LE(bar.left(), end.x());
    EXPECT_GE(bar.right(), end.x());

    const QByteArray selected = m_text->selectedText().toUtf8();
    ASSERT_FALSE(selected.isEmpty());
    const XVUIElementRef copy = popupButton(s("Copy"));
    ASSERT_TRUE(copy);
    const QPointF pressedAt = copy->frame().center();
    press(copy);
    // The feedback window shows its tick over the pressed button.
    EXPECT_TRUE(kestest::pumpUntil([] { return !feedbackWindowFrame().isEmpty(); }, 3000))
        << output().toStdString();
    const QRectF feedback = feedbackWindowFrame();
    screenshot(s("display-road-") + toolkit + s("-copied-tick"));
    EXPECT_TRUE(feedback.contains(pressedAt))
        << "feedback at " << feedback.x() << "," << feedback.y() << " " << feedback.width() << "x"
        << feedback.height() << ", pressed at " << pressedAt.x() << "," << pressedAt.y();
    EXPECT_TRUE(kestest::pumpUntil([&] { return kestest::xclipRead() == selected; }, 3000))
        << kestest::xclipRead().toStdString() << " instead of " << selected.toStdString();
    EXPECT_TRUE(kestest::pumpUntil([] { return feedbackWindowFrame().isEmpty(); }, 3000))
        << "the feedback window is hidden after its fade";
    EXPECT_TRUE(kestest::pumpUntil([] { return popupWindowFrame().isEmpty(); }, 2000)) << "the bar closes";
    dismiss();

    // The side rule: a drag that ends more than 20 points lower puts the bar below.
    const QPointF lower = dragOverWords(30);
    ASSERT_TRUE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000));
    kestest::pumpFor(300);
    EXPECT_GE(popupWindowFrame().top(), lower.y()) << "below the pointer";
    screenshot(s("display-road-") + toolkit + s("-below"));
    dismiss();

    // Paste replaces the selection with what the clipboard holds.
    ASSERT_TRUE(kestest::xclipWrite("PASTED"));
    dragOverWords();
    ASSERT_TRUE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000));
    kestest::pumpFor(300);
    press(popupButton(s("Paste")));
    EXPECT_TRUE(kestest::pumpUntil([this] { return m_app->lastText().contains(s("PASTED")); }, 3000))
        << m_app->lastText().toStdString();
    screenshot(s("display-road-") + toolkit + s("-pasted"));
}

TEST_P(KesDisplayRoadDesktop, SearchOpensTheSelectionInTheBrowser)
{
    dragOverWords();
    ASSERT_TRUE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000));
    kestest::pumpFor(300);
    const QString selected = m_text->selectedText().trimmed();
    press(popupButton(s("Search")));
    ASSERT_TRUE(kestest::pumpUntil([this] { return !openedAddresses().isEmpty(); }, 5000))
        << output().toStdString();
    const QUrl opened(openedAddresses().trimmed());
    EXPECT_TRUE(opened.scheme().startsWith(s("http"))) << opened.toString().toStdString();
    EXPECT_TRUE(QUrl::fromPercentEncoding(opened.toEncoded()).contains(selected.split(' ').last()))
        << opened.toString().toStdString() << " for " << selected.toStdString();
}

TEST_P(KesDisplayRoadDesktop, TheSummonCommandShowsTheBarForTheCurrentSelection)
{
    dragOverWords();
    ASSERT_TRUE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000));
    // A key pressed in the application dismisses the bar and keeps the selection.
    kestest::xdotool({s("key"), s("Escape")});
    ASSERT_TRUE(kestest::pumpUntil([] { return popupWindowFrame().isEmpty(); }, 3000));
    ASSERT_FALSE(m_text->selectedText().isEmpty());
    const QByteArray reply = kestest::runTool(
        s("gdbus"), {s("call"), s("--session"), s("--dest"), s("com.harrowind.kestrix"), s("--object-path"),
                     s("/com/harrowind/kestrix"), s("--method"), s("com.harrowind.kestrix.Appear")});
    EXPECT_TRUE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000))
        << reply.toStdString();
    screenshot(s("display-road-") + QString::fromLatin1(GetParam()) + s("-summoned"));
}

INSTANTIATE_TEST_SUITE_P(Toolkits, KesDisplayRoadDesktop, ::testing::Values("qt", "gtk"));

// An application off the accessibility bus whose text view never takes the PRIMARY selection: the
// shipped policy copies by its Ctrl+C, and the user's clipboard holds what it held before.
class KesDisplayRoadGrabDesktop : public KesDisplayRoad {
protected:
    void SetUp() override
    {
        m_appOptions.toolkit = s("gtk");
        m_appOptions.environment.insert(s("NO_AT_BRIDGE"), s("1"));
        m_appOptions.extraArguments << s("--no-primary");
        m_accessible = false;
        ASSERT_TRUE(kestest::xclipWrite("the user's clipboard"));
        KesDisplayRoad::SetUp();
    }
};

TEST_F(KesDisplayRoadGrabDesktop, TheClipboardGrabBringsTheBarAndPutsTheClipboardBack)
{
    EXPECT_EQ(kestest::xclipRead(), QByteArray("the user's clipboard")) << "after the first grab";
    ASSERT_TRUE(kestest::xclipWrite("what the user copied"));
    const QPointF end = dragOverWords();
    ASSERT_TRUE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000))
        << output().toStdString();
    kestest::pumpFor(300);
    const QRectF bar = popupWindowFrame();
    screenshot(s("display-road-grab-bar"));
    EXPECT_LE(bar.left(), end.x());
    EXPECT_GE(bar.right(), end.x());
    EXPECT_LE(bar.bottom(), end.y() + 30) << "beside the pointer";
    EXPECT_TRUE(kestest::pumpUntil([] { return kestest::xclipRead() == "what the user copied"; }, 2000))
        << kestest::xclipRead().toStdString();

    // Copy still copies: the grabbed text, on the clipboard for good this time.
    press(popupButton(s("Copy")));
    EXPECT_TRUE(kestest::pumpUntil(
        [] {
            const QByteArray copied = kestest::xclipRead();
            return !copied.isEmpty() && copied != "what the user copied" &&
                   QByteArray("alpha beta gamma delta epsilon zeta").contains(copied.trimmed());
        },
        3000))
        << kestest::xclipRead().toStdString();
}

// What the user has on the clipboard: every target its owner offers with its bytes, without the
// selection protocol's own targets and the program's transient marker on the contents it put back.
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
        text += it.key().toStdString() + " (" + std::to_string(it.value().size()) +
                " bytes: " + it.value().left(40).toStdString() + ") ";
    return text;
}

QByteArray pngImage()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(30, 140, 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

const QByteArray kUserPage = "<p>the <b>user's</b> page</p>";
const QByteArray kUserText = "the user's page";
const QByteArray kUserFiles = "file:///home/user/report.pdf\r\nfile:///home/user/notes%20one.txt\r\n";

// The user's clipboard in the three shapes that hold no plain text, or more than plain text: an image
// alone (TARGETS, image/png), copied files (text/uri-list), and a web page's HTML with its text, owned
// by another program that offers it under every name of its own.
struct UserClipboard {
    const char *name;
    QMap<QString, QByteArray> expected;
};

class UserClipboardOwner {
public:
    bool put(const UserClipboard &clipboard)
    {
        if (clipboard.expected.contains(s("image/png")))
            return kestest::xclipWrite(clipboard.expected.value(s("image/png")), s("image/png"));
        if (clipboard.expected.contains(s("text/uri-list")))
            return kestest::xclipWrite(clipboard.expected.value(s("text/uri-list")), s("text/uri-list"));
        m_agent = std::make_unique<platform::X11Pasteboard>();
        platform::PasteboardItem item;
        item.setData(platform::kPasteboardHtmlType, kUserPage);
        item.setData(platform::kPasteboardPlainTextType, kUserText);
        m_agent->clearContents();
        return m_agent->writeItems({item}) &&
               kestest::pumpUntil([] { return kestest::xclipRead(s("text/html")) == kUserPage; }, 3000);
    }

private:
    std::unique_ptr<platform::X11Pasteboard> m_agent;
};

const QList<UserClipboard> &userClipboards()
{
    static const QList<UserClipboard> clipboards{
        {"image", {{s("image/png"), pngImage()}}},
        {"files", {{s("text/uri-list"), kUserFiles}}},
        {"html-and-text",
         {{s("text/html"), kUserPage},
          {s("UTF8_STRING"), kUserText},
          {s("text/plain;charset=utf-8"), kUserText},
          {s("text/plain"), kUserText},
          {s("STRING"), kUserText},
          {s("TEXT"), kUserText}}},
    };
    return clipboards;
}

// Whatever the user had on the clipboard is what they have after the program read a selection through
// it (a drag, the summon command): every target, every byte.
TEST_F(KesDisplayRoadGrabDesktop, TheUsersClipboardComesBackWithEveryTargetAndByte)
{
    for (const UserClipboard &clipboard : userClipboards()) {
        SCOPED_TRACE(clipboard.name);
        UserClipboardOwner owner;
        ASSERT_TRUE(owner.put(clipboard));
        ASSERT_EQ(clipboardContents(), clipboard.expected) << describe(clipboardContents());

        // A drag: the selection is copied by Ctrl+C and read from the clipboard.
        dragOverWords();
        ASSERT_TRUE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000))
            << output().toStdString();
        kestest::pumpFor(500);
        screenshot(s("display-road-clipboard-") + s(clipboard.name) + s("-bar"));
        EXPECT_EQ(clipboardContents(), clipboard.expected)
            << "after the drag: " << describe(clipboardContents()) << output().toStdString();

        // The summon command reads the current selection the same way.
        kestest::xdotool({s("key"), s("Escape")});
        ASSERT_TRUE(kestest::pumpUntil([] { return popupWindowFrame().isEmpty(); }, 3000));
        kestest::runTool(s("gdbus"), {s("call"), s("--session"), s("--dest"), s("com.harrowind.kestrix"),
                                      s("--object-path"), s("/com/harrowind/kestrix"), s("--method"),
                                      s("com.harrowind.kestrix.Appear")});
        ASSERT_TRUE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000))
            << output().toStdString();
        kestest::pumpFor(500);
        EXPECT_EQ(clipboardContents(), clipboard.expected)
            << "after the summon: " << describe(clipboardContents());

        dismiss();
    }
}

// Paste puts the clipboard's text in place of the selection, then the whole clipboard back, every time.
TEST_P(KesDisplayRoadDesktop, PasteLeavesTheUsersWholeClipboard)
{
    const UserClipboard &clipboard = userClipboards().last();
    UserClipboardOwner owner;
    ASSERT_TRUE(owner.put(clipboard));
    for (int paste = 1; paste <= 4; ++paste) {
        SCOPED_TRACE(paste);
        dragOverWords();
        ASSERT_TRUE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000))
            << output().toStdString();
        kestest::pumpFor(300);
        const QString before = m_app->lastText();
        press(popupButton(s("Paste")));
        EXPECT_TRUE(kestest::pumpUntil(
            [&] {
                const QString text = m_app->lastText();
                return text != before && text.contains(QString::fromUtf8(kUserText));
            },
            3000))
            << m_app->lastText().toStdString();
        if (paste == 1)
            screenshot(s("display-road-") + QString::fromLatin1(GetParam()) + s("-pasted-html-and-text"));
        EXPECT_TRUE(kestest::pumpUntil([&] { return clipboardContents() == clipboard.expected; }, 3000))
            << "after the paste: " << describe(clipboardContents());
        dismiss();
    }
}

// A clipboard larger than one grab may read ("MaxPasteboardGrabBytes", 64 MiB as shipped) could not be put
// back whole: the program does not take it at all, shows nothing, and says why.
TEST_F(KesDisplayRoadGrabDesktop, AClipboardTooLargeToSaveIsNotTaken)
{
    QByteArray large(65 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char((i * 131 + i / 4096) & 0xff);
    // An owner that keeps answering while a transfer it began is left unfinished (xclip would not).
    platform::X11Pasteboard owner;
    platform::PasteboardItem item;
    item.setData(s("public.png"), large);
    owner.clearContents();
    ASSERT_TRUE(owner.writeItems({item}));
    ASSERT_TRUE(kestest::pumpUntil([] { return kestest::xclipRead(s("TARGETS")).contains("image/png"); }));

    dragOverWords();
    EXPECT_FALSE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000));
    screenshot(s("display-road-clipboard-too-large"));
    EXPECT_TRUE(kestest::pumpUntil(
        [this] {
            return output().contains(
                s("The selection was not read through the clipboard: the clipboard holds "
                  "more than the bytes one grab may read (MaxPasteboardGrabBytes)"));
        },
        3000))
        << output().toStdString();
    EXPECT_EQ(kestest::xclipRead(s("TARGETS")), QByteArray("TARGETS\nMULTIPLE\nTIMESTAMP\nimage/png\n"));
    EXPECT_TRUE(kestest::xclipRead(s("image/png")) == large) << "the user's clipboard is untouched";
}

// At quit the program hands the clipboard it put back to the desktop's clipboard manager, or, with none,
// to its helper program's keeper: either way the user's clipboard is still there once it has gone.
class KesDisplayRoadQuitDesktop : public KesDisplayRoadGrabDesktop,
                                  public ::testing::WithParamInterface<bool> {};

TEST_P(KesDisplayRoadQuitDesktop, TheClipboardOutlivesTheProgram)
{
    const bool withManager = GetParam();
    QProcess manager;
    if (withManager) {
        manager.start(QCoreApplication::applicationDirPath() + s("/KestrixTestClipboardManager"), {});
        ASSERT_TRUE(manager.waitForStarted(5000));
        ASSERT_TRUE(kestest::pumpUntil([&] { return manager.canReadLine(); }));
        ASSERT_EQ(manager.readLine().trimmed(), "ready");
    }
    const UserClipboard &clipboard = userClipboards().last();
    UserClipboardOwner owner;
    ASSERT_TRUE(owner.put(clipboard));
    dragOverWords();
    ASSERT_TRUE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000))
        << output().toStdString();
    kestest::pumpFor(500);
    ASSERT_EQ(clipboardContents(), clipboard.expected) << describe(clipboardContents());
    dismiss();

    m_kestrix.process().terminate();
    ASSERT_TRUE(m_kestrix.process().waitForFinished(10000));
    EXPECT_EQ(clipboardContents(), clipboard.expected) << "after quit: " << describe(clipboardContents());
    // What outlives the program is the user's own clipboard, no longer marked as a passing one.
    EXPECT_FALSE(kestest::xclipRead(s("TARGETS")).contains("application/x-kestrix-transient"));
    if (withManager) {
        EXPECT_TRUE(manager.readAll().contains("saved"));
        manager.kill();
        manager.waitForFinished(2000);
    }
    ASSERT_TRUE(kestest::xclipWrite("the user's next copy"));
}

INSTANTIATE_TEST_SUITE_P(ClipboardManager, KesDisplayRoadQuitDesktop, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "WithManager" : "WithoutManager"; });

// Nothing to read: an application off the bus, without a PRIMARY selection, whose Copy copies nothing,
// over the ready program's usual one. A drag over its text brings no bar and the clipboard stays the
// user's.
TEST_F(KesDisplayRoad, AnUnreadableSelectionBringsNothingAndKeepsTheClipboard)
{
    kestest::TestApp::Options options;
    options.toolkit = s("gtk");
    options.title = s("Unreadable");
    options.text = s("alpha beta gamma delta epsilon zeta eta theta iota kappa");
    options.environment.insert(s("NO_AT_BRIDGE"), s("1"));
    options.extraArguments << s("--no-primary") << s("--no-copy");
    kestest::TestApp unreadable(options);
    ASSERT_TRUE(unreadable.isReady());
    const QRectF frame = announcedFrame(unreadable, s("text-frame"));
    ASSERT_FALSE(frame.isEmpty());
    ASSERT_TRUE(kestest::xclipWrite("the user's clipboard"));
    dragOverWordsIn(frame);
    // Nothing to wait for but the time the reading takes: its copy gives up after its timeout.
    EXPECT_FALSE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 2500))
        << output().toStdString();
    screenshot(s("display-road-unreadable"));
    EXPECT_EQ(kestest::xclipRead(), QByteArray("the user's clipboard"));
}

// A terminal (xterm, off the accessibility bus): its selection is read from PRIMARY, Copy puts it on the
// clipboard, and Ctrl+C, which would interrupt the terminal's program, is never pressed.
TEST_F(KesDisplayRoad, ATerminalIsReadFromPrimaryAndNeverGetsCtrlC)
{
    const QString interrupted = m_home + s("/interrupted");
    QProcess terminal;
    terminal.start(s("xterm"),
                   {s("-title"), s("Kestrix Road Terminal"), s("-geometry"), s("60x5+100+100"), s("-e"),
                    s("sh"), s("-c"),
                    s("trap 'echo INT >> %1' INT; echo alpha beta gamma delta; while :; do sleep 0.2; done")
                        .arg(interrupted)});
    ASSERT_TRUE(terminal.waitForStarted(5000));
    ASSERT_TRUE(
        kestest::pumpUntil([] { return !visibleWindowFrame(s("Kestrix Road Terminal")).isEmpty(); }, 10000));
    // Where the terminal's own window lies inside the window manager's frame (xdotool counts the frame in).
    QPointF origin;
    for (const QString &line :
         QString::fromUtf8(kestest::runTool(s("xwininfo"), {s("-name"), s("Kestrix Road Terminal")}))
             .split('\n')) {
        if (line.contains(s("Absolute upper-left X:")))
            origin.setX(line.section(':', 1).trimmed().toDouble());
        if (line.contains(s("Absolute upper-left Y:")))
            origin.setY(line.section(':', 1).trimmed().toDouble());
    }
    const QRectF frame(origin, QSizeF(300, 60));
    kestest::pumpFor(500); // the shell's first line
    ASSERT_TRUE(kestest::xclipWrite("the user's clipboard"));
    // The core "fixed" font: 6 pixels a character, the first row 13 pixels high, 2 pixels in.
    const double y = frame.top() + 8;
    dragFrom(QPointF(frame.left() + 2 + 6 * 6 + 2, y), QPointF(frame.left() + 2 + 6 * 16 - 1, y));
    const bool shown = kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000);
    kestest::pumpFor(300);
    screenshot(s("display-road-terminal-bar"));
    const QByteArray primary = kestest::runTool(s("xclip"), {s("-o"), s("-selection"), s("primary")});
    ASSERT_TRUE(shown) << "terminal at " << frame.x() << "," << frame.y() << ", PRIMARY "
                       << primary.toStdString() << "\n"
                       << output().toStdString();
    EXPECT_TRUE(primary.startsWith("beta gam")) << primary.toStdString();
    EXPECT_EQ(kestest::xclipRead(), QByteArray("the user's clipboard")) << "reading touches no clipboard";
    press(popupButton(s("Copy")));
    EXPECT_TRUE(kestest::pumpUntil([&] { return kestest::xclipRead() == primary; }, 3000))
        << kestest::xclipRead().toStdString();
    EXPECT_FALSE(QFile::exists(interrupted)) << "the terminal got Ctrl+C";
    EXPECT_EQ(terminal.state(), QProcess::Running);
    terminal.kill();
    terminal.waitForFinished(3000);
}

// The second of two monitors: the bar beside the selection there, wholly on that monitor.
class KesDisplayRoadSecondMonitorDesktop : public KesDisplayRoad {
protected:
    void SetUp() override
    {
        m_appOptions.toolkit = s("qt");
        m_useTwoMonitors = true;
        m_windowX = 900;
        KesDisplayRoad::SetUp();
    }
};

TEST_F(KesDisplayRoadSecondMonitorDesktop, TheBarSitsBesideTheSelectionOnTheSecondMonitor)
{
    const QPointF end = dragOverWords();
    ASSERT_GE(end.x(), 800);
    ASSERT_TRUE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000))
        << output().toStdString();
    kestest::pumpFor(300);
    const QRectF bar = popupWindowFrame();
    screenshot(s("display-road-second-monitor"));
    EXPECT_LE(bar.bottom(), end.y()) << "above the pointer";
    EXPECT_GE(bar.bottom(), end.y() - 80) << "and close to it";
    EXPECT_LE(bar.left(), end.x());
    EXPECT_GE(bar.right(), end.x());
    EXPECT_GE(bar.left(), 800) << "on the second monitor";
    EXPECT_LE(bar.right(), 1600);
}

// The program at a device pixel ratio of 2: the capture's physical pixels become the popup's points once,
// so the bar still sits beside the pointer and the side rule still counts points.
class KesDisplayRoadScaledDesktop : public KesDisplayRoadDesktop {
protected:
    void SetUp() override
    {
        m_extraEnvironment.insert(s("QT_SCALE_FACTOR"), s("2"));
        KesDisplayRoadDesktop::SetUp();
    }
};

TEST_P(KesDisplayRoadScaledDesktop, AtRatioTwoTheBarSitsBesideTheSelection)
{
    const QPointF end = dragOverWords();
    ASSERT_TRUE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000))
        << output().toStdString();
    kestest::pumpFor(300);
    const QRectF bar = popupWindowFrame();
    screenshot(s("display-road-scaled-bar"));
    EXPECT_LE(bar.bottom(), end.y()) << "above the pointer";
    EXPECT_GE(bar.bottom(), end.y() - 160) << "and close to it";
    EXPECT_LE(bar.left(), end.x());
    EXPECT_GE(bar.right(), end.x());
    dismiss();
    // 30 physical pixels lower are 15 points: still above (at ratio 1 the same drag puts the bar below).
    const QPointF lower = dragOverWords(30);
    ASSERT_TRUE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000));
    kestest::pumpFor(300);
    EXPECT_LE(popupWindowFrame().bottom(), lower.y());
}

// Screen readers and automation aim at the extents the bus reports: device pixels, inside the bar's window.
TEST_P(KesDisplayRoadScaledDesktop, AtRatioTwoEveryButtonIsReportedInsideTheBar)
{
    dragOverWords();
    ASSERT_TRUE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000))
        << output().toStdString();
    kestest::pumpFor(300);
    const QRectF bar = popupWindowFrame();
    QList<XVUIElementRef> buttons;
    kestest::pumpUntil(
        [&] {
            buttons.clear();
            if (const XVUIElementRef app = XVUIElement::applicationElementForPid(qint32(m_kestrix.pid())))
                app->enumerateDescendentsToDepth(
                    12, [&](const XVUIElementRef &e, unsigned, const unsigned *, bool *) {
                        if (e->role() == QLatin1String("AXButton"))
                            buttons.append(e);
                    });
            return buttons.size() >= 3;
        },
        5000);
    screenshot(s("display-road-scaled-extents"));
    ASSERT_GE(buttons.size(), 3) << "the bar's buttons are on the bus";
    double widths = 0;
    for (const XVUIElementRef &button : std::as_const(buttons)) {
        const QRectF frame = button->frame();
        SCOPED_TRACE(button->title().toStdString());
        EXPECT_TRUE(bar.contains(frame))
            << "button at " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
            << ", bar at " << bar.x() << "," << bar.y() << " " << bar.width() << "x" << bar.height();
        widths += frame.width();
    }
    // The buttons fill the bar side by side, so together they are about as wide as it is.
    EXPECT_GE(widths, bar.width() * 0.8);
    // A click at the middle of the reported Copy presses Copy: the selection lands on the clipboard.
    const QByteArray selected = m_text->selectedText().toUtf8();
    ASSERT_FALSE(selected.isEmpty());
    press(popupButton(s("Copy")));
    EXPECT_TRUE(kestest::pumpUntil([&] { return kestest::xclipRead() == selected; }, 3000))
        << kestest::xclipRead().toStdString() << " instead of " << selected.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Qt, KesDisplayRoadScaledDesktop, ::testing::Values("qt"));

} // namespace
