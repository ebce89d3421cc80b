// The selection road end to end in the test desktop with the shipped configuration: the real helper's
// mouse messages, the click detector, the event pipeline with discovery over AT-SPI, the PRIMARY
// selection or the clipboard, the text analysis and the movement gate, up to a recording display (the
// menu is one fixed action). xdotool plays the user.

#include "Kes/actions/KesEventPipeline.h"
#include "Kes/capture/KesClickDetector.h"
#include "Kes/capture/KesIntel.h"
#include "Kes/capture/KesMovementGate.h"
#include "Kes/shell/core/KesConfig.h"
#include "Kes/shell/core/KesLogger.h"

#include "XVKit/XVConfig.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVKeyCommander.h"
#include "XVKit/XVLogger.h"
#include "XVKit/XVSystemQueries.h"
#include "XVKit/XVUIElement.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <signal.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Keeps the events and drops the nodes: the fixture's menu is fixed, so the events alone tell what
// came through the pipeline.
class RecordingDisplay final : public KesEventDisplaying {
public:
    QList<KesEventPtr> presented;
    void presentResolvedMenuNodes(const KesResolvedMenuNodeList &, const KesEventPtr &event) override
    {
        presented.append(event);
    }
};

// Joins the two halves under test. What the click detector reports goes straight into the
// pipeline, and a click sequence that goes on withdraws the event in progress, so that the look-up
// of an earlier click cannot present a menu in the middle of a double click.
class Forwarder final : public KesClickDetectorDelegate {
public:
    // Not owned. The fixture sets it before it activates the detector, since the callbacks use it
    // without a null check.
    KesEventPipeline *pipeline = nullptr;
    // Counted before the pipeline filters anything, so a plain click that leads to no menu still
    // shows that the helper is heard. It is not reset between gestures.
    int detected = 0;
    bool clickDetectorSuppressMouseEvent() override { return false; }
    void clickDetectorDidDetectEvent(const KesEventPtr &event) override
    {
        ++detected;
        pipeline->processEvent(event);
    }
    void clickDetectorDidAbortHold() override {}
    void clickDetectorDidContinueSequence() override { pipeline->abandonCurrentEvent(); }
};

// Pointer motion through XTest, which (unlike a warp) makes the raw motion events the helper reports.
void moveTo(QPointF p)
{
    // Opened on the first call and kept for the life of the process; the null arguments select the
    // display named by the environment.
    static xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // Detail 0 makes the coordinates absolute on the root window. The cast cuts fractions off:
    // 212.7 becomes 212.
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(p.x()),
                        int16_t(p.y()), 0);
    // The reply is awaited for its round trip alone: it flushes the motion request and shows that
    // the server has handled it. Without it, a click from xdotool, which has its own connection,
    // could overtake the motion and land at the old place.
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

void doubleClickAt(QPointF p)
{
    moveTo(p);
    kestest::pumpFor(150);
    kestest::xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
}

void dragFrom(QPointF from, QPointF to)
{
    moveTo(from);
    kestest::pumpFor(150);
    kestest::xdotool({"mousedown", "1"});
    kestest::pumpFor(100);
    // Ten steps instead of one jump, so that the application and the helper see a pointer moving
    // with the button down. From x 100 to x 200 the stops are 110, 120 and so on; the last factor
    // is exactly 1, so the button is released at the target.
    for (int i = 1; i <= 10; ++i) {
        moveTo(from + (to - from) * (i / 10.0));
        kestest::pumpFor(30);
    }
    kestest::pumpFor(100);
    kestest::xdotool({"mouseup", "1"});
}

// Walks the application's accessibility tree again and again until an element matches, running the
// event loop in between. The first match in walk order wins; null comes back when the time is
// over.
XVUIElementRef findInApp(qint32 pid, const std::function<bool(const XVUIElementRef &)> &match,
                         int timeoutMs = 10000)
{
    XVUIElementRef found;
    kestest::pumpUntil(
        [&] {
            // Looked up anew in each round, because an application that has just started may not
            // be on the accessibility bus yet.
            const XVUIElementRef app = XVUIElement::applicationElementForPid(pid);
            if (!app)
                return false;
            app->enumerateDescendentsToDepth(
                XVUIElement::kMaxWalkDepth,
                [&](const XVUIElementRef &e, unsigned, const unsigned *, bool *stop) {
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

XVUIElementRef textWidgetOf(qint32 pid)
{
    // Either role will do, so one look-up serves the text widgets of both toolkits. The title
    // keeps other text elements of the window out.
    return findInApp(pid, [](const XVUIElementRef &e) {
        return e->title() == QLatin1String("Text") &&
               (e->role() == QLatin1String("AXTextArea") || e->role() == QLatin1String("AXTextField"));
    });
}

// The latest entry of the in-memory log that starts with the header line, joined.
QString lastEntry(const QString &header)
{
    // Lets pending events run before the sink is processed, so that messages logged just now are
    // in the array.
    kestest::pumpFor(0);
    const auto sink = KesLogger::sink();
    sink->process();
    QStringList lines;
    for (const QVariantMap &entry : sink->logArray())
        lines.append(entry.value(XVLoggerMessageKey).toString());
    // The header must be a whole message, and the result runs to the end of the log. From
    // "Discovery:", "a", "Discovery:", "b" comes the text "Discovery:" and "b"; messages logged
    // after the entry are included too.
    const qsizetype start = lines.lastIndexOf(header);
    return start < 0 ? QString() : lines.mid(start).join(QLatin1Char('\n'));
}

// The screen point of the character at the offset of a text widget (its bounds, by accessibility).
std::optional<QPointF> pointOfCharacter(const XVUIElementRef &text, qint64 offset)
{
    const QVariant bounds = text->parameterizedAttributeWithName(
        s("AXBoundsForRange"), QVariant::fromValue(platform::AXTextRange{offset, 1}));
    // A widget that does not know the attribute, or gives a rectangle without area, has no point
    // to click. Callers turn the missing value into a null point.
    if (bounds.typeId() != QMetaType::QRectF || bounds.toRectF().isEmpty())
        return std::nullopt;
    return bounds.toRectF().center();
}

// Builds the road from detector to display with a single seam, the menu. The order in SetUp
// matters: the pipeline exists before the forwarder points to it, and the detector is activated
// last, when a click can already be taken all the way.
class PipelineDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        KesConfig::resetForTesting();
        XVKeyCommander::sharedInstance().setKeyCombosWithDictionary(
            XVConfigUtils::dictionaryWithConfigName(QStringLiteral("KeyCombos")));
        // The menu: one action, so that what arrives is the pipeline's own work.
        KesEventPipeline::Seams seams;
        // Completes at once, inside the call. One node is needed: an event whose menu is empty
        // ends without reaching the display.
        seams.buildMenu = [](const KesEventPtr &, KesMenuBuilder::Completion completion) {
            completion({std::make_shared<KesResolvedMenuNode>(
                std::make_shared<KesMenuNode>(s("Copy"), nullptr, KesMenuNodeList(), false), nullptr)});
        };
        m_pipeline =
            std::make_unique<KesEventPipeline>(nullptr, m_display, QList<KesMenuTransformerPtr>(), seams);
        m_forwarder->pipeline = m_pipeline.get();
        KesClickDetector::Environment env;
        // Collected for two uses: as the explanation in failed assertions, and as a sign in
        // waitForHelper that a click was heard, even if it was turned down.
        env.logFail = [this](const QString &reason, const QVariant &) {
            m_fails.append(reason);
        };
        m_detector = std::make_unique<KesClickDetector>(env);
        m_detector->setDelegate(m_forwarder);
        m_detector->setActive(true);
    }

    void TearDown() override
    {
        // TearDown also runs after a SetUp that stopped at its first assertion, when there is no
        // detector yet.
        if (m_detector)
            m_detector->setActive(false);
        // The clipboard test writes this key. It is removed before the reset, so that the next
        // test starts from the shipped policy again.
        XVDefaults::defaults().removeObjectForKey(s("Policy"));
        KesConfig::resetForTesting();
    }

    // The helper needs a moment after its launch: click at the point until it is heard.
    void waitForHelper(QPointF point)
    {
        moveTo(point);
        // A detected event or a logged refusal both prove that the helper reports the mouse. With
        // 40 rounds of 700 ms the wait ends after about 28 seconds at the latest.
        for (int attempt = 0; attempt < 40 && m_forwarder->detected == 0 && m_fails.isEmpty(); ++attempt) {
            kestest::xdotool({"click", "1"});
            kestest::pumpFor(700);
        }
        ASSERT_FALSE(m_forwarder->detected == 0 && m_fails.isEmpty()) << "the helper reports clicks";
        // Otherwise the test's own double click could be counted as a continuation of the last
        // click made here.
        kestest::pumpFor(800); // past the double-click interval
        m_display->presented.clear();
        m_fails.clear();
    }

    KesEventPtr waitForPresented(int timeoutMs = 5000)
    {
        // Counts from the moment of the call: an event presented earlier is not returned. Call it
        // straight after the gesture, and expect null when the time runs out.
        const qsizetype before = m_display->presented.size();
        kestest::pumpUntil([&] { return m_display->presented.size() > before; }, timeoutMs);
        return m_display->presented.size() > before ? m_display->presented.last() : nullptr;
    }

    std::shared_ptr<RecordingDisplay> m_display = std::make_shared<RecordingDisplay>();
    // Declared before the forwarder and the detector, and so destroyed after them: the forwarder's
    // plain pointer does not outlive its target while the detector still exists.
    std::unique_ptr<KesEventPipeline> m_pipeline;
    std::shared_ptr<Forwarder> m_forwarder = std::make_shared<Forwarder>();
    std::unique_ptr<KesClickDetector> m_detector;
    QStringList m_fails;
};

// Adds a test application of the toolkit named by the parameter, with a known text whose character
// offsets the tests rely on.
class PipelineToolkitDesktop : public PipelineDesktop, public ::testing::WithParamInterface<const char *> {
protected:
    void SetUp() override
    {
        PipelineDesktop::SetUp();
        kestest::TestApp::Options options;
        options.toolkit = QString::fromLatin1(GetParam());
        options.text = s("alpha bravo charlie delta echo foxtrot");
        m_app = std::make_unique<kestest::TestApp>(options);
        ASSERT_TRUE(m_app->isReady());
        m_pid = qint32(m_app->pid());
        m_text = textWidgetOf(m_pid);
        ASSERT_TRUE(m_text) << "the text widget is on the accessibility bus";
        // In "alpha bravo" the word "bravo" covers offsets 6 to 10, so 8 is its middle letter,
        // well away from both word edges.
        m_bravo = pointOfCharacter(m_text, 8).value_or(QPointF());
        ASSERT_FALSE(m_bravo.isNull());
        // Near the lower left corner, away from the word under test: a frame at (100, 200) with
        // height 120 is clicked at (104, 314).
        waitForHelper(m_text->frame().topLeft() + QPointF(4, m_text->frame().height() - 6));
    }

    std::unique_ptr<kestest::TestApp> m_app;
    qint32 m_pid = 0;
    XVUIElementRef m_text;
    QPointF m_bravo; // inside the word "bravo"
};

TEST_P(PipelineToolkitDesktop, SelectedWordsArriveByAccessibility)
{
    doubleClickAt(m_bravo);
    KesEventPtr event = waitForPresented();
    ASSERT_TRUE(event) << m_fails.join("; ").toStdString() << lastEntry(s("Discovery:")).toStdString();
    EXPECT_EQ(event->trigger(), KesEventTrigger::Multi);
    EXPECT_EQ(event->selectedText().trimmed(), s("bravo"));
    EXPECT_TRUE(lastEntry(s("Discovery:")).contains(s("discovery.path: accessibility")));
    ASSERT_TRUE(event->intel());

    // A drag from "charlie" into "echo": what the application selected is what arrives.
    const QPointF from = pointOfCharacter(m_text, 14).value_or(QPointF());
    // Offset 14 is the first "a" of "charlie" and offset 30 the blank after "echo". Both points
    // are character centres, so the toolkit decides whether the character at either end belongs to
    // the selection.
    const QPointF to = pointOfCharacter(m_text, 30).value_or(QPointF());
    // Lets the double-click interval pass, or the press that starts the drag could count as a
    // third click.
    kestest::pumpFor(700);
    dragFrom(from, to);
    event = waitForPresented();
    ASSERT_TRUE(event) << m_fails.join("; ").toStdString();
    EXPECT_EQ(event->trigger(), KesEventTrigger::Drag);
    // Compared with the widget's own answer because the ends may differ by a character; the next
    // check pins down the middle, which is selected either way.
    EXPECT_EQ(event->selectedText(), m_text->selectedText());
    EXPECT_TRUE(event->selectedText().contains(s("lie delta e"))) << event->selectedText().toStdString();
}

TEST_P(PipelineToolkitDesktop, ApplicationsReadThroughTheClipboardAreGrabbedAndTheClipboardRestored)
{
    const QString identity = XVBundleIdentifierForPid(m_pid);
    // The rule below names the application by this identity; with an empty one it could not match.
    ASSERT_FALSE(identity.isEmpty());
    const QVariantMap rule{{s("Policy"), s("grab-pb")}, {s("App"), QStringList{identity}}};
    XVDefaults::defaults().setObject(QVariantMap{{s("test-app-grab-pb"), rule}}, s("Policy"));
    // The configuration was already reset in SetUp and may have been read since, so it is reset
    // again once the rule is stored.
    KesConfig::resetForTesting();
    ASSERT_TRUE(kestest::xclipWrite("the user's own copy"));

    doubleClickAt(m_bravo);
    const KesEventPtr event = waitForPresented();
    ASSERT_TRUE(event) << m_fails.join("; ").toStdString() << lastEntry(s("Discovery:")).toStdString();
    EXPECT_EQ(event->selectedText().trimmed(), s("bravo"));
    EXPECT_TRUE(lastEntry(s("Discovery:")).contains(s("discovery.path: pasteboard")));
    // Polled, because the event may be presented before the clipboard has its old content back.
    EXPECT_TRUE(kestest::pumpUntil([] { return kestest::xclipRead() == "the user's own copy"; }, 3000))
        << kestest::xclipRead().toStdString();
}

// Both tests run once per toolkit, which makes four cases.
INSTANTIATE_TEST_SUITE_P(Toolkits, PipelineToolkitDesktop, ::testing::Values("qt", "gtk"));

// A stopped application holds no look-up of another application for longer than one element time-out.
TEST_F(PipelineDesktop, AStoppedApplicationDoesNotHoldUpTheNextSelection)
{
    kestest::TestApp::Options stoppedOptions;
    stoppedOptions.title = s("Stopped");
    stoppedOptions.text = s("frozen words here");
    kestest::TestApp stopped(stoppedOptions);
    ASSERT_TRUE(stopped.isReady());
    // Everything that needs an answer from this application, its widget and the point to click, is
    // fetched before it is stopped.
    const XVUIElementRef stoppedText = textWidgetOf(qint32(stopped.pid()));
    ASSERT_TRUE(stoppedText);
    const QPointF frozen = pointOfCharacter(stoppedText, 2).value_or(QPointF());

    kestest::TestApp::Options options;
    options.toolkit = s("gtk");
    options.text = s("alpha bravo charlie");
    kestest::TestApp app(options);
    ASSERT_TRUE(app.isReady());
    const XVUIElementRef text = textWidgetOf(qint32(app.pid()));
    ASSERT_TRUE(text);
    const QPointF bravo = pointOfCharacter(text, 8).value_or(QPointF());
    ASSERT_FALSE(frozen.isNull() || bravo.isNull());
    waitForHelper(text->frame().topLeft() + QPointF(4, text->frame().height() - 6));

    ASSERT_EQ(::kill(pid_t(stopped.pid()), SIGSTOP), 0);
    // A scope guard: a shared pointer built with a deleter calls it even for null. It is declared
    // after the application and so runs before its destructor, which then deals with a running
    // process again, also when an assertion leaves the test early.
    const std::shared_ptr<void> resume(nullptr,
                                       [&stopped](void *) { ::kill(pid_t(stopped.pid()), SIGCONT); });
    // A selection in the stopped application: its look-ups wait in vain.
    kestest::xdotool({"windowactivate", "--sync", QString::number(stopped.windowId())});
    doubleClickAt(frozen);
    // Gives the event in the stopped application time to start its look-ups, so that the next
    // selection really meets one in progress.
    kestest::pumpFor(400);
    kestest::xdotool({"windowactivate", QString::number(app.windowId())});
    kestest::pumpFor(300);

    QElapsedTimer sinceClick;
    doubleClickAt(bravo);
    // Started after the clicks, so the pointer's journey and xdotool's own run time are not
    // measured.
    sinceClick.start();
    // Longer than the limit checked below, so that a late event fails with its measured time and
    // not as a missing one.
    const KesEventPtr event = waitForPresented(15000);
    ASSERT_TRUE(event) << m_fails.join("; ").toStdString();
    EXPECT_EQ(event->selectedText().trimmed(), s("bravo"));
    // The gate's delay, the double-click interval and one element time-out, with room for a slow machine.
    const double limitMs = 1000 * (KesEvent::elementTimeout() + 1.5);
    EXPECT_LT(sinceClick.elapsed(), limitMs);
}

// A terminal has no accessibility text and never gets the copy keys: its PRIMARY selection is read.
TEST_F(PipelineDesktop, ATerminalSelectionArrivesThroughPrimaryWithTheClipboardUntouched)
{
    const QString xterm = QStandardPaths::findExecutable(s("xterm"));
    ASSERT_FALSE(xterm.isEmpty()) << "xterm is part of the test desktop's packages";
    ASSERT_TRUE(kestest::xclipWrite("the user's own copy"));
    QProcess terminal;
    // The title is what the window search below goes by. The sleep replaces the shell after the
    // line is printed, which keeps the window open with no prompt beside the text.
    terminal.start(xterm, {s("-geometry"), s("60x5+200+200"), s("-fn"), s("fixed"), s("-title"),
                           s("kestrix-terminal"), s("-e"), s("sh"), s("-c"),
                           s("printf 'zulu yankee xray\\n'; exec sleep 60")});
    ASSERT_TRUE(terminal.waitForStarted(5000));
    const std::shared_ptr<void> end(nullptr, [&terminal](void *) {
        terminal.kill();
        terminal.waitForFinished(2000);
    });
    // The window's client area: the text starts at its top left (the border is 2 pixels).
    QString window;
    kestest::pumpUntil([&] {
        // The search prints one window per line and the first is taken; while there is none the
        // string stays empty and the wait goes on.
        window = QString::fromUtf8(
                     kestest::runTool(s("xdotool"), {s("search"), s("--name"), s("kestrix-terminal")}))
                     .trimmed()
                     .section(QLatin1Char('\n'), 0, 0);
        return !window.isEmpty();
    });
    ASSERT_FALSE(window.isEmpty());
    kestest::xdotool({"windowactivate", "--sync", window});
    // The client area's own origin (xdotool's geometry counts the frame in), read anew before each use:
    // the window manager may still be placing the window.
    const auto origin = [&window] {
        QPoint point;
        const QString info = QString::fromUtf8(kestest::runTool(s("xwininfo"), {s("-id"), window}));
        for (const QString &line : info.split(QLatin1Char('\n'))) {
            // From "Absolute upper-left X:  202" comes 202. Lines without a number give 0, which
            // is not used unless the label matches; if neither label is found the origin stays (0,
            // 0).
            const int value = line.section(QLatin1Char(':'), 1).trimmed().toInt();
            if (line.contains(s("Absolute upper-left X:")))
                point.setX(value);
            if (line.contains(s("Absolute upper-left Y:")))
                point.setY(value);
        }
        return point;
    };
    kestest::pumpFor(1000);
    // Blank ground: the 16 characters end at 2 + 16 * 6 = 98 pixels, and 50 pixels down is the
    // fourth row.
    waitForHelper(origin() + QPointF(200, 50));

    // "yankee": the sixth to eleventh cells of the first line, six pixels wide, thirteen high. A terminal
    // that has not drawn its first line yet selects nothing: then the click is made again.
    const auto primaryText = [] {
        return kestest::runTool(s("xclip"), {s("-o"), s("-selection"), s("primary")});
    };
    KesEventPtr event;
    for (int attempt = 0; attempt < 3 && primaryText() != "yankee"; ++attempt) {
        if (attempt > 0)
            kestest::pumpFor(700); // past the double-click interval
        // x is 2 + 42 + 3 = 47, the middle of the cell with index 7, which is the "n" of "yankee";
        // y is 8, inside the first row.
        doubleClickAt(origin() + QPointF(2 + 6 * 7 + 3, 2 + 6));
        event = waitForPresented();
    }
    ASSERT_EQ(primaryText(), QByteArray("yankee"))
        << "the terminal at " << origin().x() << "," << origin().y() << " selected nothing";
    ASSERT_TRUE(event) << m_fails.join("; ").toStdString() << lastEntry(s("Discovery:")).toStdString();
    EXPECT_EQ(event->selectedText(), s("yankee"));
    EXPECT_TRUE(lastEntry(s("Discovery:")).contains(s("discovery.path: primary")))
        << lastEntry(s("Discovery:")).toStdString();
    // A clipboard write that came after the event would show by now.
    kestest::pumpFor(300);
    EXPECT_EQ(kestest::xclipRead(), QByteArray("the user's own copy"));
}

} // namespace

namespace {

// A browser's document holds one object replacement character per paragraph: the selection is read
// from the paragraph that holds it. A local page in a real browser.
TEST_F(PipelineDesktop, AWordOnAWebPageArrivesFromItsParagraph)
{
    const QString firefox = QStandardPaths::findExecutable(s("firefox-esr"));
    ASSERT_FALSE(firefox.isEmpty()) << "firefox-esr is part of the test desktop's packages";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile page(dir.filePath(s("page.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<!doctype html><html><head><title>Kestrix page</title></head><body>"
               "<h1>Heading here</h1><p>The quick brown fox jumps over the lazy dog.</p>"
               "<div contenteditable=\"true\"><p>Editable words</p></div></body></html>");
    page.close();
    // The directory has to exist before user.js can be created in it; the browser reads that file
    // when it starts with this profile.
    QDir().mkpath(dir.filePath(s("profile")));
    QFile prefs(dir.filePath(s("profile/user.js")));
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    // Keeps the browser's own questions and welcome pages from covering the test page or taking
    // the focus.
    prefs.write("user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
                "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n");
    prefs.close();
    QProcess browser;
    browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    browser.setStandardOutputFile(QProcess::nullDevice());
    // A profile of its own and a new instance keep the page from being handed to a browser that
    // already runs; the process started here is then the one whose elements are searched.
    browser.start(firefox, {s("--no-remote"), s("--new-instance"), s("--profile"), dir.filePath(s("profile")),
                            QUrl::fromLocalFile(page.fileName()).toString()});
    ASSERT_TRUE(browser.waitForStarted(10000));
    // Asks the browser to quit and kills it after five seconds. The guard is declared after the
    // temporary directory, so the profile is removed once the browser has been dealt with.
    const std::shared_ptr<void> end(nullptr, [&browser](void *) {
        browser.terminate();
        if (!browser.waitForFinished(5000))
            browser.kill();
    });

    const qint32 pid = qint32(browser.processId());
    const XVUIElementRef paragraph = findInApp(
        pid,
        [](const XVUIElementRef &e) {
            // Elements without a text selection are passed over before their value is read. The
            // document itself does not match, as its value holds replacement characters in place
            // of the paragraphs, and the frame check waits until the paragraph is laid out.
            if (!e->attributeNames().contains(s("AXSelectedTextRange")))
                return false;
            const QVariant text = e->genericAttributeWithName(s("AXValue"));
            return text.toString().startsWith(s("The quick brown fox")) && !e->frame().isEmpty();
        },
        30000);
    ASSERT_TRUE(paragraph) << "the page's paragraph is on the accessibility bus";
    kestest::pumpFor(1000);
    const QRectF frame = paragraph->frame();
    waitForHelper(frame.topLeft() + QPointF(frame.width() - 20, frame.height() / 2));

    // Which word lies 95 pixels in depends on the font, so the expected text is taken from the
    // paragraph's own selection below.
    doubleClickAt(frame.topLeft() + QPointF(95, frame.height() / 2));
    const KesEventPtr event = waitForPresented();
    ASSERT_TRUE(event) << m_fails.join("; ").toStdString() << lastEntry(s("Discovery:")).toStdString();
    const QString word = paragraph->selectedText();
    ASSERT_FALSE(word.trimmed().isEmpty());
    EXPECT_EQ(event->selectedText(), word);
    // U+FFFC is the object replacement character: finding it would mean that the text was taken
    // from the document and not from the paragraph.
    EXPECT_FALSE(event->selectedText().contains(QChar(0xFFFC)));
    EXPECT_TRUE(lastEntry(s("Discovery:")).contains(s("discovery.path: accessibility")))
        << lastEntry(s("Discovery:")).toStdString();

    // What the text analysis asks of web content: the editable ancestor.
    EXPECT_FALSE(paragraph->elementAttributeWithName(s("AXEditableAncestor")));
    // The counterpart to the plain paragraph: this text sits inside the contenteditable element,
    // so the same attribute has to yield an element.
    const XVUIElementRef editable = findInApp(pid, [](const XVUIElementRef &e) {
        return e->genericAttributeWithName(s("AXValue")).toString() == s("Editable words");
    });
    ASSERT_TRUE(editable);
    EXPECT_TRUE(editable->elementAttributeWithName(s("AXEditableAncestor")));
}

} // namespace
