#include "Kes/shell/KesSpinnerControl.h"

#include "Platform/dispatch/MainThreadExecutor.h"

#include "support/TestSupport.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace {

// Records what the control asks of the window, and whether each call came on the main thread.
class RecordingSpinnerWindow : public KesSpinnerWindowing {
public:
    QStringList calls;
    bool allOnMainThread = true;

    void setGeometry(const QPointF &center, double height) override
    {
        record(QStringLiteral("geometry %1,%2 h%3").arg(center.x()).arg(center.y()).arg(height));
    }
    void showSpinning() override { record(QStringLiteral("spinning")); }
    void showIcon(const QString &image, const QString &text) override
    {
        record(QStringLiteral("icon '%1' '%2'").arg(image, text));
    }
    void fadeOutAfter(double seconds) override { record(QStringLiteral("fade %1").arg(seconds)); }
    void hideNow() override { record(QStringLiteral("hide")); }
    void sayNo() override { record(QStringLiteral("sayNo")); }

private:
    void record(const QString &call)
    {
        allOnMainThread = allOnMainThread && platform::isMainThread();
        calls.append(call);
    }
};

class KesSpinnerControlTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordingSpinnerWindow> m_window = std::make_shared<RecordingSpinnerWindow>();
    QRectF m_frame{100, 200, 40, 20};
    double m_delay = 0.2;

    std::unique_ptr<KesSpinnerControl> make()
    {
        return std::make_unique<KesSpinnerControl>(
            m_window, KesSpinnerControl::Sources{[this] { return m_frame; }, [] { return 24.0; },
                                                 [this] {
                                                     return m_delay;
                                                 }});
    }
};

TEST_F(KesSpinnerControlTest, TheSpinnerAppearsAfterTheDelayOnTheLastPressedButton)
{
    auto control = make();
    control->startSpinnerWithDelay(true);
    kestest::pumpFor(50);
    EXPECT_TRUE(m_window->calls.isEmpty()) << "nothing before SpinnerDelay";
    ASSERT_TRUE(kestest::pumpUntil([&] { return !m_window->calls.isEmpty(); }, 2000));
    EXPECT_EQ(m_window->calls, (QStringList{"geometry 120,210 h24", "spinning"}));
    EXPECT_TRUE(control->spinnerActive());
}

TEST_F(KesSpinnerControlTest, AnActionEndingWithinTheDelayShowsOnlyItsEnding)
{
    auto control = make();
    control->startSpinnerWithDelay(true);
    control->cancelSpinnerWithSuccess();
    kestest::pumpFor(400);
    EXPECT_EQ(m_window->calls, (QStringList{"geometry 120,210 h24", "icon 'tick' ''", "fade 1"}));
    EXPECT_FALSE(control->spinnerActive());

    // A later plain cancel leaves the tick its full second.
    control->cancelSpinner();
    EXPECT_EQ(m_window->calls.size(), 3);

    // Without the delay a cancel fades quickly, once.
    m_window->calls.clear();
    control->startSpinnerWithDelay(false);
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_window->calls.contains("spinning"); }));
    control->cancelSpinner();
    control->cancelSpinner();
    EXPECT_EQ(m_window->calls, (QStringList{"geometry 120,210 h24", "spinning", "fade 0.05"}));
}

TEST_F(KesSpinnerControlTest, TheEndingsShowTheirIconsAndTexts)
{
    struct Case {
        const char *name;
        std::function<void(KesSpinnerControl &)> end;
        QStringList calls;
    };
    const QList<Case> cases{
        {"error",
         [](KesSpinnerControl &c) { c.cancelSpinnerWithError(); },
         {"geometry 120,210 h24", "icon 'cross' ''", "fade 1", "sayNo"}},
        {"message",
         [](KesSpinnerControl &c) { c.cancelSpinnerWithMessage(QStringLiteral("Copied")); },
         {"geometry 120,210 h24", "icon '' 'Copied'", "fade 1"}},
        {"no timeout",
         [](KesSpinnerControl &c) { c.cancelSpinnerWithMessage("Stays", QString(), 0); },
         {"geometry 120,210 h24", "icon '' 'Stays'"}},
        {"now", [](KesSpinnerControl &c) { c.cancelSpinnerNow(); }, {"hide"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_window->calls.clear();
        auto control = make();
        control->startSpinnerWithDelay(true);
        c.end(*control);
        EXPECT_EQ(m_window->calls, c.calls);
        EXPECT_TRUE(control->spinnerCancelled());
    }
}

TEST_F(KesSpinnerControlTest, WithoutAPressedButtonTheWindowIsCentredOnTheZeroPoint)
{
    m_frame = QRectF();
    auto control = make();
    control->cancelSpinnerWithError();
    EXPECT_EQ(m_window->calls.value(0), "geometry 0,0 h24");
}

TEST_F(KesSpinnerControlTest, AClickStopsTheRunningActionOnlyUntilItEnds)
{
    auto control = make();
    int stops = 0;
    control->startSpinnerWithDelay(true);
    // The action's stop block ends the feedback itself: it calls back in, after the lock was released.
    control->setOnSpinnerClickBlock([&] {
        ++stops;
        control->cancelSpinnerNow();
    });
    control->spinnerWindowWasClicked();
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(control->hasClickBlock());
    control->spinnerWindowWasClicked();
    EXPECT_EQ(stops, 1) << "a click after the ending does nothing";

    control->startSpinnerWithDelay(true);
    control->setOnSpinnerClickBlock([&] { ++stops; });
    control->cancelSpinnerWithSuccess();
    control->spinnerWindowWasClicked();
    EXPECT_EQ(stops, 1);
}

// An action that ends on a worker thread: the state changes there, the window only on the main thread,
// and the click block may wait for a thread that takes the lock.
TEST_F(KesSpinnerControlTest, EndingsFromAnotherThreadReachTheWindowOnTheMainThread)
{
    auto control = make();
    control->startSpinnerWithDelay(true);
    std::thread worker([&] { control->cancelSpinnerWithError(); });
    worker.join();
    EXPECT_TRUE(control->spinnerCancelled());
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_window->calls.contains("sayNo"); }));
    EXPECT_TRUE(m_window->allOnMainThread);
    kestest::pumpFor(300);
    EXPECT_FALSE(m_window->calls.contains("spinning"));

    control->startSpinnerWithDelay(false);
    bool workerEnded = false;
    control->setOnSpinnerClickBlock([&] {
        std::thread other([&] {
            control->cancelSpinner();
            workerEnded = true;
        });
        other.join(); // would deadlock if the block ran under the lock and the lock were not recursive
    });
    control->spinnerWindowWasClicked();
    EXPECT_TRUE(workerEnded);
}

} // namespace
