#include "XVKit/XVAdditions.h"

#include "Platform/compositor/Compositor.h"
#include "Platform/compositor/fake/FakeCompositor.h"
#include "support/TestSupport.h"

#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

// Readable failure messages for positions.
inline void PrintTo(const QPoint &point, std::ostream *os)
{
    *os << "(" << point.x() << ", " << point.y() << ")";
}

namespace {

using XVAdditions::alphaValue;
using XVAdditions::animateAlphaTo;
using XVAdditions::setAlphaValue;

// A fade longer than any test waits: it is only ever interrupted.
constexpr double kEndlessFadeSeconds = 60.0;

std::unique_ptr<QWidget> shownWindow(double alpha)
{
    auto window = std::make_unique<QWidget>();
    window->resize(120, 80);
    window->show();
    setAlphaValue(window.get(), alpha);
    return window;
}

TEST(XVAdditionsFade, AlphaIsReadBackExactly)
{
    // QWidget::windowOpacity keeps 1/255 steps and would read 0.001 as 0.
    auto window = shownWindow(0.001);
    EXPECT_DOUBLE_EQ(alphaValue(window.get()), 0.001);
    setAlphaValue(window.get(), 7.0);
    EXPECT_DOUBLE_EQ(alphaValue(window.get()), 1.0);
    setAlphaValue(window.get(), std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(alphaValue(window.get()), 1.0);
}

TEST(XVAdditionsFade, AtTheTargetCompletesBeforeReturning)
{
    struct Case {
        const char *name;
        bool shown;
        double alpha;
        double target;
    };
    const Case cases[] = {
        {"shown at 1, to 1", true, 1.0, 1.0},
        {"shown at 0.5, to 0.5", true, 0.5, 0.5},
        {"hidden at 0, to 0", false, 0.0, 0.0},
        {"target not a number", true, 0.4, std::numeric_limits<double>::quiet_NaN()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        if (c.shown)
            window.show();
        setAlphaValue(&window, c.alpha);
        int calls = 0;
        animateAlphaTo(&window, c.target, 0.5, [&] { ++calls; });
        EXPECT_EQ(calls, 1);
        EXPECT_DOUBLE_EQ(alphaValue(&window), c.alpha);
        EXPECT_EQ(window.isVisible(), c.shown);
    }
}

TEST(XVAdditionsFade, HiddenWindowFadesInFromJustAboveZero)
{
    QWidget window;
    window.resize(120, 80);
    setAlphaValue(&window, 0.0);
    bool done = false;
    animateAlphaTo(&window, 1.0, 0.05, [&] { done = true; });
    EXPECT_TRUE(window.isVisible());
    EXPECT_DOUBLE_EQ(alphaValue(&window), 0.001);
    EXPECT_FALSE(done);
    ASSERT_TRUE(kestest::pumpUntil([&] { return done; }));
    EXPECT_DOUBLE_EQ(alphaValue(&window), 1.0);
}

TEST(XVAdditionsFade, FadedOutWindowIsOrderedOutLaterUnlessFadedInAgain)
{
    auto returning = shownWindow(1.0);
    auto leaving = shownWindow(1.0);
    bool visibleAtCompletion = false;
    bool leavingDone = false;
    animateAlphaTo(returning.get(), 0.0, 0.02, [&] {
        visibleAtCompletion = returning->isVisible();
        animateAlphaTo(returning.get(), 1.0, 0.02);
        // Started later, so its order-out check comes after the returning window's.
        animateAlphaTo(leaving.get(), 0.0, 0.02, [&] { leavingDone = true; });
    });
    ASSERT_TRUE(kestest::pumpUntil([&] { return leavingDone; }));
    EXPECT_TRUE(visibleAtCompletion);
    EXPECT_TRUE(leaving->isVisible());
    ASSERT_TRUE(kestest::pumpUntil([&] { return !leaving->isVisible(); }));
    EXPECT_TRUE(returning->isVisible());
    EXPECT_DOUBLE_EQ(alphaValue(returning.get()), 1.0);
}

TEST(XVAdditionsFade, WithoutACompositorAFadedOutWindowIsHiddenAtTheEndOfTheFade)
{
    // The opacity shows nothing there: waiting for the order-out would leave the window seen.
    struct NoCompositor {
        NoCompositor() { platform::Compositor::setShared(std::make_shared<platform::FakeCompositor>(false)); }
        ~NoCompositor() { platform::Compositor::setShared(nullptr); }
    } noCompositor;
    auto window = shownWindow(1.0);
    bool visibleAtCompletion = true;
    animateAlphaTo(window.get(), 0.0, 0.02, [&] { visibleAtCompletion = window->isVisible(); });
    ASSERT_TRUE(kestest::pumpUntil([&] { return alphaValue(window.get()) == 0.0; }));
    EXPECT_FALSE(visibleAtCompletion);
    EXPECT_FALSE(window->isVisible());
    // A fade that ends above 0 leaves it shown.
    animateAlphaTo(window.get(), 0.5, 0.02);
    ASSERT_TRUE(kestest::pumpUntil([&] { return alphaValue(window.get()) == 0.5; }));
    EXPECT_TRUE(window->isVisible());
}

TEST(XVAdditionsFade, NewFadeEndsTheRunningOne)
{
    auto window = shownWindow(1.0);
    std::vector<std::string> completions;
    double alphaAtFirstCompletion = -1;
    animateAlphaTo(window.get(), 0.0, kEndlessFadeSeconds, [&] {
        completions.push_back("out");
        alphaAtFirstCompletion = alphaValue(window.get());
    });
    kestest::pumpUntil([&] { return alphaValue(window.get()) < 1.0; }, 500);
    animateAlphaTo(window.get(), 1.0, 0.05, [&] { completions.push_back("in"); });
    EXPECT_EQ(completions, std::vector<std::string>{"out"});
    EXPECT_GT(alphaAtFirstCompletion, 0.0);
    ASSERT_TRUE(kestest::pumpUntil([&] { return completions.size() == 2; }));
    EXPECT_EQ(completions.back(), "in");
    EXPECT_DOUBLE_EQ(alphaValue(window.get()), 1.0);
}

TEST(XVAdditionsFade, CompletionRunsForAWindowThatIsGone)
{
    // Destroyed mid-fade: the completion still comes.
    auto *destroyed = new QWidget;
    destroyed->show();
    bool destroyedDone = false;
    animateAlphaTo(destroyed, 0.0, kEndlessFadeSeconds, [&] { destroyedDone = true; });
    delete destroyed;
    EXPECT_TRUE(destroyedDone);

    // Destroyed between the fade and its order-out check: the check leaves it alone.
    QPointer<QWidget> faded = new QWidget;
    faded->show();
    auto control = shownWindow(1.0);
    bool controlDone = false;
    animateAlphaTo(faded, 0.0, 0.02, [&] {
        delete faded.data();
        animateAlphaTo(control.get(), 0.0, 0.02, [&] { controlDone = true; });
    });
    ASSERT_TRUE(kestest::pumpUntil([&] { return controlDone && !control->isVisible(); }));
    EXPECT_TRUE(faded.isNull());
}

class MoveRecorder : public QObject {
public:
    explicit MoveRecorder(QWidget *window) { window->installEventFilter(this); }
    std::vector<QPoint> positions;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Move)
            positions.push_back(static_cast<QWidget *>(watched)->pos());
        return false;
    }
};

int lowestY(const std::vector<QPoint> &positions, int from)
{
    int y = from;
    for (const QPoint &p : positions)
        y = std::min(y, p.y());
    return y;
}

bool bounceRunning(const QWidget &window)
{
    // The movements are animations owned by the window, deleted when they end.
    return !window.findChildren<QPropertyAnimation *>().isEmpty();
}

TEST(XVAdditionsBounce, MovesUpByFourPercentAndBack)
{
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setGeometry(100, 200, 150, 100);
    window.show();
    ASSERT_TRUE(kestest::pumpUntil([&] { return window.pos() == QPoint(100, 200); }));
    const QPoint origin = window.pos();
    MoveRecorder recorder(&window);

    XVAdditions::bounce(&window);
    EXPECT_TRUE(recorder.positions.empty()); // it starts on a later turn
    ASSERT_TRUE(kestest::pumpUntil([&] { return lowestY(recorder.positions, origin.y()) < origin.y(); }));
    // Asked again mid-air: that height must not become the resting place.
    XVAdditions::bounce(&window);
    ASSERT_TRUE(kestest::pumpUntil([&] { return !bounceRunning(window); }));
    EXPECT_EQ(window.pos(), origin);
    EXPECT_EQ(lowestY(recorder.positions, origin.y()), origin.y() - 4);
    for (const QPoint &p : recorder.positions)
        EXPECT_EQ(p.x(), origin.x());
}

TEST(XVAdditionsBounce, WindowWithASheetStaysPut)
{
    QWidget withSheet(nullptr, Qt::FramelessWindowHint);
    withSheet.setGeometry(100, 100, 150, 100);
    withSheet.show();
    QDialog sheet(&withSheet);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    QWidget control(nullptr, Qt::FramelessWindowHint);
    control.setGeometry(300, 300, 150, 100);
    control.show();
    kestest::pumpUntil(
        [&] { return withSheet.pos() == QPoint(100, 100) && control.pos() == QPoint(300, 300); });
    MoveRecorder sheetMoves(&withSheet);
    MoveRecorder controlMoves(&control);

    XVAdditions::bounce(&withSheet);
    XVAdditions::bounce(&control);
    ASSERT_TRUE(kestest::pumpUntil(
        [&] { return lowestY(controlMoves.positions, 300) < 300 && control.pos() == QPoint(300, 300); }));
    EXPECT_TRUE(sheetMoves.positions.empty());
    EXPECT_EQ(withSheet.pos(), QPoint(100, 100));
}

class VisibilityRecorder : public QObject {
public:
    explicit VisibilityRecorder(QWidget *view) { view->installEventFilter(this); }
    std::vector<bool> changes;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            changes.push_back(event->type() == QEvent::Show);
        return false;
    }
};

TEST(XVAdditionsFlash, HidesAndShowsFourTimesAndEndsVisible)
{
    QWidget window;
    window.resize(100, 100);
    auto *doomed = new QWidget(&window);
    auto *view = new QWidget(&window);
    window.show();
    VisibilityRecorder recorder(view);

    // A view destroyed while its steps are pending: they do nothing.
    XVAdditions::flash(doomed);
    XVAdditions::flash(view);
    delete doomed;
    ASSERT_TRUE(kestest::pumpUntil([&] { return recorder.changes.size() == 8; }));
    EXPECT_EQ(recorder.changes, (std::vector<bool>{false, true, false, true, false, true, false, true}));
    EXPECT_TRUE(view->isVisible());
}

} // namespace
