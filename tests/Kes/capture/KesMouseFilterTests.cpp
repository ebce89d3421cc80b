// The mouse filter on scripted window lists: what the desktop shows at mouse down and afterwards, where
// the pointer is, and the reason each rule gives.

#include "Kes/capture/KesMouseFilter.h"
#include "Platform/workspace/fake/FakeWorkspace.h"

#include <gtest/gtest.h>

namespace {

using platform::WindowListEntry;

constexpr qint32 kOwnPid = 999;

class KesMouseFilterTest : public ::testing::Test {
protected:
    std::unique_ptr<KesMouseFilter> makeFilter(QSet<QString> mayAppear = {}, QSet<QString> mayDisappear = {})
    {
        KesMouseFilter::Environment env;
        env.workspace = m_workspace;
        env.mouseLocation = [this] {
            return m_pointer;
        };
        env.wait = [this](double seconds) {
            m_waited += seconds;
        };
        env.bundleIdentifierForPid = [](qint32 pid) {
            return pid == 42   ? QStringLiteral("org.example.Editor")
                   : pid == 43 ? QStringLiteral("org.example.Dialogs")
                               : QString();
        };
        env.ownPid = kOwnPid;
        env.windowsMayAppearApps = mayAppear;
        env.windowsMayDisappearApps = mayDisappear;
        return std::make_unique<KesMouseFilter>(env);
    }

    std::shared_ptr<platform::FakeWorkspace> m_workspace = std::make_shared<platform::FakeWorkspace>();
    QPointF m_pointer{500, 500};
    double m_waited = 0;
};

const WindowListEntry kEditor{5, 42, QRect(0, 0, 400, 300), 0};
const WindowListEntry kDialog{6, 43, QRect(600, 600, 200, 100), 0};

struct WindowCase {
    const char *name;
    QList<WindowListEntry> atDown;
    QList<WindowListEntry> after;
    QPointF pointer;
    bool dragging;
    QSet<QString> mayAppear;
    QSet<QString> mayDisappear;
    QString reason; // empty: accepted
};

TEST_F(KesMouseFilterTest, WindowRulesGiveTheirReasons)
{
    WindowListEntry moved = kEditor;
    moved.bounds.translate(20, 0);
    WindowListEntry dialogUnder = kDialog;
    dialogUnder.bounds = QRect(450, 450, 100, 100);
    WindowListEntry own = kDialog;
    own.pid = kOwnPid;
    WindowListEntry dragIcon = kDialog;
    dragIcon.layer = 1000;
    WindowListEntry layer500 = kDialog;
    layer500.layer = 500;
    WindowListEntry unknown = kDialog;
    unknown.pid = 77;
    WindowListEntry edge = kEditor;
    edge.bounds = QRect(200, 200, 296, 296); // 4 points short of the pointer: within the 5-point margin

    const WindowCase cases[] = {
        {"nothing changed", {kEditor}, {kEditor}, {100, 100}, false, {}, {}, {}},
        {"window moved under the pointer",
         {kEditor},
         {moved},
         {100, 100},
         true,
         {},
         {},
         "Window (org.example.Editor, {{20, 0}, {400, 300}}, 0)"},
        {"pointer within the margin of a changed window",
         {kEditor},
         {edge},
         {500, 500},
         true,
         {},
         {},
         "Window (org.example.Editor, {{200, 200}, {296, 296}}, 0)"},
        {"window moved away from the pointer while dragging",
         {kEditor},
         {moved},
         {900, 900},
         true,
         {},
         {},
         {}},
        {"dialog appeared at a click",
         {kEditor},
         {kEditor, kDialog},
         {100, 100},
         false,
         {},
         {},
         "A window appeared when clicking (org.example.Dialogs)"},
        {"dialog appeared for an allowed application",
         {kEditor},
         {kEditor, kDialog},
         {100, 100},
         false,
         {"org.example.Dialogs"},
         {},
         {}},
        {"allowed application's window appeared under the pointer",
         {kEditor},
         {kEditor, dialogUnder},
         {500, 500},
         false,
         {"org.example.Dialogs"},
         {},
         "Window (org.example.Dialogs, {{450, 450}, {100, 100}}, 0)"},
        {"window appeared while dragging", {kEditor}, {kEditor, kDialog}, {100, 100}, true, {}, {}, {}},
        {"dialog closed at a click",
         {kEditor, kDialog},
         {kEditor},
         {100, 100},
         false,
         {},
         {},
         "A window disappeared when clicking (org.example.Dialogs)"},
        {"dialog closed for an allowed application",
         {kEditor, kDialog},
         {kEditor},
         {100, 100},
         false,
         {},
         {"org.example.Dialogs"},
         {}},
        {"our own window appeared", {kEditor}, {kEditor, own}, {700, 650}, false, {}, {}, {}},
        {"our own window disappeared", {kEditor, own}, {kEditor}, {100, 100}, false, {}, {}, {}},
        {"a drag icon appeared under the pointer",
         {kEditor},
         {kEditor, dragIcon},
         {700, 650},
         false,
         {},
         {},
         {}},
        {"layer 500 still counts",
         {kEditor},
         {kEditor, layer500},
         {100, 100},
         false,
         {},
         {},
         "A window appeared when clicking (org.example.Dialogs)"},
        {"owner without an identifier",
         {kEditor},
         {kEditor, unknown},
         {100, 100},
         false,
         {"(null)"},
         {},
         "A window appeared when clicking ((null))"},
    };
    for (const WindowCase &c : cases) {
        SCOPED_TRACE(c.name);
        m_workspace->setWindowSequence({c.atDown, c.after});
        m_pointer = c.pointer;
        auto filter = makeFilter(c.mayAppear, c.mayDisappear);
        EXPECT_EQ(filter->checkWindowsForDragging(c.dragging), !c.reason.isEmpty());
        EXPECT_EQ(filter->lastRejectionReason(), c.reason);
    }
}

TEST_F(KesMouseFilterTest, DragStepsCheckThePasteboardFirstAndAtMost17Times)
{
    m_workspace->setWindows({kEditor});
    m_pointer = {100, 100};
    auto filter = makeFilter();
    const int callsAtDown = m_workspace->windowListCalls();

    m_pointer = {105, 100}; // 5 points: no check
    filter->dragged();
    EXPECT_EQ(filter->checkCount(), 0u);
    EXPECT_EQ(m_workspace->windowListCalls(), callsAtDown);

    for (int i = 0; i < 30; ++i) {
        m_pointer = {110.0 + i, 100};
        filter->dragged();
    }
    EXPECT_FALSE(filter->shouldRejectActivity());
    EXPECT_EQ(m_workspace->windowListCalls(), callsAtDown + 17) << "a fruitless drag is checked 17 times";

    // A file drag begins: the next sequence sees the drag selection change before any window.
    filter->mouseDown();
    const int callsAtSecondDown = m_workspace->windowListCalls();
    m_workspace->setDragPasteboardChangeCount(3);
    m_pointer = {200, 100};
    filter->dragged();
    EXPECT_TRUE(filter->shouldRejectActivity());
    EXPECT_EQ(filter->lastRejectionReason(), "Dragging pasteboard changecount increased");
    EXPECT_EQ(m_workspace->windowListCalls(), callsAtSecondDown);
}

TEST_F(KesMouseFilterTest, AVerdictHoldsUntilTheNextMouseDownAndAClickWaitsFirst)
{
    m_workspace->setWindowSequence({{kEditor, kDialog}, {kEditor}, {kEditor, kDialog}});
    m_pointer = {100, 100};
    auto filter = makeFilter();
    m_workspace->setWindowSequence({{kEditor, kDialog}, {kEditor}, {kEditor, kDialog}});
    filter->mouseDown();
    filter->clicked();
    EXPECT_DOUBLE_EQ(m_waited, 0.05);
    EXPECT_TRUE(filter->shouldRejectActivity());
    const int calls = m_workspace->windowListCalls();
    filter->held();
    filter->clicked();
    EXPECT_EQ(m_workspace->windowListCalls(), calls) << "no check once rejected";
    EXPECT_DOUBLE_EQ(m_waited, 0.05);
    filter->mouseDown();
    EXPECT_FALSE(filter->shouldRejectActivity());
    EXPECT_EQ(filter->lastRejectionReason(), "A window disappeared when clicking (org.example.Dialogs)")
        << "the reason stays after mouse down";
}

TEST(KesWindowInfo, EqualityCoversAllFourValuesAndBoundsReadSafely)
{
    const KesWindowInfo a(WindowListEntry{5, 42, QRect(1, 2, 3, 4), 0});
    EXPECT_EQ(a, KesWindowInfo(WindowListEntry{5, 42, QRect(1, 2, 3, 4), 0}));
    EXPECT_EQ(a.hash(), KesWindowInfo(WindowListEntry{5, 42, QRect(1, 2, 3, 4), 0}).hash());
    EXPECT_FALSE(a == KesWindowInfo(WindowListEntry{5, 42, QRect(1, 2, 3, 5), 0}));
    EXPECT_FALSE(a == KesWindowInfo(WindowListEntry{5, 42, QRect(1, 2, 3, 4), 3}));
    EXPECT_EQ(a.bounds(), QRectF(1, 2, 3, 4));
    EXPECT_EQ(KesWindowInfo(5, 42, QVariant(QStringLiteral("junk")), 0).bounds(), QRectF());
    EXPECT_EQ(KesWindowInfo(5, 42, QVariantMap{{"X", 1}}, 0).bounds(), QRectF());
    EXPECT_EQ(a.description(), "[num 5][pid 42((null))][bounds {{1, 2}, {3, 4}}][layer: 0]");
}

} // namespace
