// Selection capture end to end in the test desktop, for the Qt and the GTK test application alike: the
// real helper's mouse messages, the click detector, the mouse filter on the real window list and the
// event's element capture over AT-SPI, with xdotool playing the user.

#include "Kes/capture/KesClickDetector.h"
#include "Kes/capture/KesEvent.h"
#include "Kes/shell/core/KesConfig.h"
#include "Platform/workspace/Workspace.h"

#include <QCoreApplication>

#include "XVKit/XVSystemQueries.h"
#include "XVKit/XVTipWindow.h"
#include "XVKit/XVUIElement.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace {

constexpr double kLookupTimeout = 5;

class Recorder : public KesClickDetectorDelegate {
public:
    std::vector<KesEventPtr> events;
    bool clickDetectorSuppressMouseEvent() override { return false; }
    void clickDetectorDidDetectEvent(const KesEventPtr &event) override { events.push_back(event); }
    void clickDetectorDidAbortHold() override {}
    void clickDetectorDidContinueSequence() override {}
};

QStringList triggersOf(const std::vector<KesEventPtr> &events)
{
    QStringList out;
    for (const auto &e : events)
        out.append(e->trigger());
    return out;
}

bool xdo(const QStringList &args)
{
    return kestest::xdotool(args);
}

// Pointer motion through XTest, which (unlike a warp) makes the raw motion events the helper reports.
void moveTo(QPointF p)
{
    static xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(p.x()),
                        int16_t(p.y()), 0);
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// A press, a move in small steps (so the helper reports drags) and a release.
void dragFrom(QPointF from, QPointF to)
{
    moveTo(from);
    kestest::pumpFor(150);
    xdo({"mousedown", "1"});
    kestest::pumpFor(100);
    for (int i = 1; i <= 10; ++i) {
        moveTo(from + (to - from) * (i / 10.0));
        kestest::pumpFor(30);
    }
    kestest::pumpFor(100);
    xdo({"mouseup", "1"});
}

XVUIElementRef findInApp(qint32 pid, const std::function<bool(const XVUIElementRef &)> &match)
{
    XVUIElementRef found;
    kestest::pumpUntil(
        [&] {
            const XVUIElementRef app = XVUIElement::applicationElementForPid(pid);
            if (!app)
                return false;
            app->enumerateDescendentsToDepth(
                12, [&](const XVUIElementRef &e, unsigned, const unsigned *, bool *stop) {
                    if (match(e)) {
                        found = e;
                        *stop = true;
                    }
                });
            return found != nullptr;
        },
        10000);
    return found;
}

class KesSelectionCaptureDesktop : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        kestest::TestApp::Options options;
        options.toolkit = QString::fromLatin1(GetParam());
        options.text = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa");
        m_app = std::make_unique<kestest::TestApp>(options);
        ASSERT_TRUE(m_app->isReady());
        m_pid = qint32(m_app->pid());
        m_text = findInApp(m_pid, [](const XVUIElementRef &e) {
            return e->title() == QLatin1String("Text") &&
                   (e->role() == QLatin1String("AXTextArea") || e->role() == QLatin1String("AXTextField"));
        });
        ASSERT_TRUE(m_text) << "the text widget is on the accessibility bus";

        KesClickDetector::Environment env;
        env.logFail = [this](const QString &reason, const QVariant &object) {
            m_fails.append(reason + QStringLiteral(": ") + object.toString());
        };
        m_detector = std::make_unique<KesClickDetector>(env);
        m_detector->setDelegate(m_recorder);
        m_detector->setActive(true);
        // The helper needs a moment after its launch: click into the window until it is heard.
        const QRectF frame = m_text->frame();
        moveTo(frame.center());
        for (int attempt = 0; attempt < 40 && m_recorder->events.empty() && m_fails.isEmpty(); ++attempt) {
            xdo({"click", "1"});
            kestest::pumpFor(700);
        }
        ASSERT_FALSE(m_recorder->events.empty() && m_fails.isEmpty()) << "the helper reports clicks";
        kestest::pumpFor(800); // past the double-click interval
        m_recorder->events.clear();
        m_fails.clear();
    }

    void TearDown() override
    {
        if (m_detector)
            m_detector->setActive(false);
        xdo({"key", "Escape"});
    }

    bool waitForEvents(size_t count, int timeoutMs = 5000)
    {
        return kestest::pumpUntil([&] { return m_recorder->events.size() >= count; }, timeoutMs);
    }

    std::unique_ptr<kestest::TestApp> m_app;
    qint32 m_pid = 0;
    XVUIElementRef m_text;
    std::shared_ptr<Recorder> m_recorder = std::make_shared<Recorder>();
    std::unique_ptr<KesClickDetector> m_detector;
    QStringList m_fails;
};

TEST_P(KesSelectionCaptureDesktop, ADragOverTextIsADragEventOnTheTextWidget)
{
    const QRectF frame = m_text->frame();
    dragFrom(frame.topLeft() + QPointF(15, 12), frame.topLeft() + QPointF(220, 14));
    ASSERT_TRUE(waitForEvents(1)) << m_fails.join("; ").toStdString();
    kestest::pumpFor(300);
    ASSERT_EQ(triggersOf(m_recorder->events), QStringList{"drag"}) << m_fails.join("; ").toStdString();
    const KesEventPtr event = m_recorder->events.front();
    EXPECT_EQ(event->pid(), m_pid);
    EXPECT_FALSE(event->app().isEmpty());
    EXPECT_EQ(event->app(), XVBundleIdentifierForPid(m_pid));
    ASSERT_TRUE(event->enclosingTextControl());
    EXPECT_EQ(event->enclosingTextControl()->title(), "Text");
    EXPECT_EQ(event->role(), event->enclosingTextControl()->role());

    // Top-level windows carry a real subrole, so no pop-up rule mistakes them.
    const XVUIElementRef window = event->element()->windowElement();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->role(), "AXWindow");
    EXPECT_EQ(window->subRole(), "AXStandardWindow");
}

TEST_P(KesSelectionCaptureDesktop, ADoubleClickIsMultiAfterTheFirstClick)
{
    moveTo(m_text->frame().topLeft() + QPointF(30, 12));
    kestest::pumpFor(200);
    xdo({"click", "--repeat", "2", "--delay", "60", "1"});
    ASSERT_TRUE(kestest::pumpUntil(
        [&] { return triggersOf(m_recorder->events).contains(QStringLiteral("multi")); }, 5000))
        << m_fails.join("; ").toStdString();
    kestest::pumpFor(300);
    // The first click's event is handed on only if its filter wait ended before the second press; a press
    // inside the wait drops it, as the series goes on. Either way the series ends in one multi-click.
    const QStringList triggers = triggersOf(m_recorder->events);
    EXPECT_TRUE(triggers == (QStringList{"single", "multi"}) || triggers == QStringList{"multi"})
        << triggers.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(m_recorder->events.back()->pid(), m_pid);
}

TEST_P(KesSelectionCaptureDesktop, ADragOverOurOwnTipWindowGivesNothing)
{
    const QRectF frame = m_text->frame();
    XVTipWindow tip;
    const qreal ratio = tip.devicePixelRatioF();
    tip.prepareWithText(QStringLiteral("A tip of ours, over the text"),
                        (frame.topLeft() + QPointF(10, 5)) / ratio);
    tip.show();
    kestest::pumpFor(400);
    const QRectF tipFrame(QPointF(tip.geometry().topLeft()) * ratio, QSizeF(tip.geometry().size()) * ratio);
    dragFrom(tipFrame.topLeft() + QPointF(4, tipFrame.height() / 2),
             tipFrame.topLeft() + QPointF(tipFrame.width() - 4, tipFrame.height() / 2));
    kestest::pumpFor(1000);
    EXPECT_TRUE(m_recorder->events.empty())
        << triggersOf(m_recorder->events).join(",").toStdString() << " "
        << (m_recorder->events.empty() ? "" : m_recorder->events.front()->app().toStdString());
}

TEST_P(KesSelectionCaptureDesktop, OpeningTheEditMenuIsAWindowAppearingNotAnEvent)
{
    const XVUIElementRef edit = findInApp(m_pid, [](const XVUIElementRef &e) {
        return e->role() == QLatin1String("AXMenuBarItem") && e->title().remove(u'_').remove(u'&') == "Edit";
    });
    ASSERT_TRUE(edit);
    moveTo(edit->frame().center());
    kestest::pumpFor(200);
    xdo({"click", "1"});
    ASSERT_TRUE(kestest::pumpUntil([&] { return !m_fails.isEmpty(); }, 5000))
        << "events: " << triggersOf(m_recorder->events).join(",").toStdString();
    kestest::pumpFor(500);
    EXPECT_TRUE(m_recorder->events.empty());
    ASSERT_EQ(m_fails.size(), 1);
    EXPECT_TRUE(m_fails.front().startsWith("Mouse activity rejected: A window appeared when clicking ("))
        << m_fails.front().toStdString();

    // With its menu open, the application's window is still its one standard window (GTK 3 keeps its
    // menus inside the menu bar's tree, Qt gives them the menu role: neither is a top-level window).
    const XVUIElementRef app = XVUIElement::applicationElementForPid(m_pid);
    ASSERT_TRUE(app);
    for (const QVariant &child : app->children().value_or(QVariantList())) {
        const XVUIElementRef window = XVUIElement::initWithElement(platform::axElementFromVariant(child));
        if (window && window->frame().contains(m_text->frame().center()))
            EXPECT_EQ(window->subRole(), "AXStandardWindow");
    }
}

TEST_P(KesSelectionCaptureDesktop, DraggingTheWindowByItsTitleBarIsAWindowDrag)
{
    QRect bounds;
    for (const platform::WindowListEntry &entry : platform::Workspace::shared()->onScreenWindows()) {
        if (entry.windowNumber == m_app->windowId())
            bounds = entry.bounds;
    }
    ASSERT_FALSE(bounds.isEmpty());
    // Openbox's title bar is the frame's top strip, some 20 pixels above the client.
    ASSERT_LT(bounds.top() + 20, m_text->frame().top());
    const QPointF titleBar(bounds.left() + 200, bounds.top() + 10);
    dragFrom(titleBar, titleBar + QPointF(120, 40));
    ASSERT_TRUE(kestest::pumpUntil([&] { return !m_fails.isEmpty(); }, 5000));
    kestest::pumpFor(300);
    EXPECT_TRUE(m_recorder->events.empty());
    EXPECT_TRUE(m_fails.front().startsWith("Mouse activity rejected: Window ("))
        << m_fails.front().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Toolkits, KesSelectionCaptureDesktop, ::testing::Values("qt", "gtk"));

} // namespace
