// The tip controller's states on a clock of the test's own: the first tip after a second, later ones
// after 0.05 s in tip mode, the end of tip mode 0.1 s after the selection left all buttons, and what
// presses, resets, missing places and row changes do.

#include "PopupLookFixture.h"

#include "Kes/popup/KesPopupScreens.h"
#include "Kes/popup/KesPopupTipController.h"
#include "Kes/popup/KesPopupTipControllerDelegate.h"
#include "Kes/popup/KesPopupWindowButton.h"
#include "XVKit/XVBlockTimer.h"
#include "XVKit/XVTipWindow.h"
#include "XVKit/XVTipWindowView.h"

#include <QWidget>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using popuptest::PopupLookTest;
using B = KesPopupWindowButton;

// Timers that fire only when the test moves the clock on.
class FakeClock {
public:
    // The returned function holds a bare pointer to this clock, so the clock must outlive whatever
    // makes timers with it. The fixture ensures that by declaring m_clock ahead of m_tips.
    KesPopupTipController::TimerMaker maker()
    {
        return [this](double seconds, std::function<void()> block) {
            auto timer = XVBlockTimer::timerWithTimeInterval(seconds, std::move(block), false);
            // Due times are absolute: a 0.05 s timer made at 1.0 is stored as due at 1.05. Entries
            // are never removed, so the list also keeps fired timers alive until the clock goes.
            m_timers.push_back({m_now + seconds, timer});
            return timer;
        };
    }

    void advance(double seconds)
    {
        // The small slack absorbs rounding, so that 0.99 followed by 0.01 is sure to reach a timer
        // due at 1.0.
        const double end = m_now + seconds + 1e-9;
        // The search starts afresh after each firing, because a block may make or invalidate
        // timers. It ends only because a fired timer stops being valid; one that stayed valid
        // would be picked again forever.
        while (true) {
            auto next = m_timers.end();
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
                // The earliest due timer wins, and with equal due times the one made first, since
                // the comparison is strict.
                if (it->timer->isValid() && it->due <= end && (next == m_timers.end() || it->due < next->due))
                    next = it;
            }
            if (next == m_timers.end())
                break;
            // The time is set to the due moment before firing, so a timer made inside the block
            // counts from then and not from the end of the whole step.
            m_now = std::max(m_now, next->due);
            // The shared pointer is copied first: the block may add to m_timers, which can move
            // the elements and leave the iterator dangling.
            const auto timer = next->timer;
            timer->fire();
        }
        m_now = end;
    }

private:
    struct Pending {
        double due;
        std::shared_ptr<XVBlockTimer> timer;
    };
    double m_now = 0;
    std::vector<Pending> m_timers;
};

// Answers the controller's questions from plain fields, so a test changes the popup's state by
// assignment and the controller learns of it only when it asks or is told.
class TipDelegate : public KesPopupTipControllerDelegate {
public:
    bool active = true;
    KesPopupWindowButton *activeButton = nullptr;
    // Only the top left corner reaches the tip. The width and height merely make the rectangle
    // non-empty, which stands for having a place.
    QRectF frame = QRectF(100, 300, 60, 20);

    bool tipControllerPopupIsActive(KesPopupTipController *) override { return active; }
    KesPopupWindowButton *tipControllerActiveButton(KesPopupTipController *) override { return activeButton; }
    QRectF tipControllerFrameForTipOfSize(KesPopupTipController *, const QSizeF &size,
                                          KesPopupWindowButton *) override
    {
        // An empty frame gives an empty answer, meaning no room. Otherwise a tip of 80 by 20 lands
        // at (100, 300, 80, 20).
        return frame.isEmpty() ? QRectF() : QRectF(frame.topLeft(), size);
    }
};

class KesPopupTipControllerTest : public PopupLookTest {
protected:
    FakeClock m_clock;
    std::shared_ptr<TipDelegate> m_delegate = std::make_shared<TipDelegate>();
    std::unique_ptr<KesPopupTipController> m_tips;
    // Parent and owner of the buttons. It is declared after m_tips and so destroyed before it,
    // which is why TearDown drops the controller by hand while the buttons still exist.
    QWidget m_bar;
    B *m_first = nullptr;
    B *m_second = nullptr;
    B *m_silent = nullptr;

    void SetUp() override
    {
        PopupLookTest::SetUp();
        m_tips = std::make_unique<KesPopupTipController>(m_clock.maker());
        m_tips->setDelegate(m_delegate);
        m_first = button("Copy the selection");
        m_second = button("Search the web");
        m_silent = button("");
    }

    void TearDown() override
    {
        m_tips.reset();
        PopupLookTest::TearDown();
    }

    B *button(const QString &tip)
    {
        // All buttons share one rectangle, which does no harm because the tip's place comes from
        // the delegate and not from the button.
        auto *made = new B(QRect(0, 0, 40, 28), &m_bar);
        made->setTip(tip);
        return made;
    }

    // The pointer moves onto a button, as the popup controller reports it.
    void hover(B *button)
    {
        // The delegate is updated before the controller hears of the change, so both name the same
        // button when the tip falls due.
        m_delegate->activeButton = button;
        m_tips->selectionChangedToButton(button, false);
    }

    void leave()
    {
        m_delegate->activeButton = nullptr;
        m_tips->selectionChangedToButton(nullptr, false);
    }

    bool showing(B *button) const
    {
        // Takes a real button only, since its tip is read. The window is looked at only once the
        // button matches, so the check can be used before any tip has been shown.
        return m_tips->tipButton() == button && m_tips->tipWindow()->contentView()->text() == button->tip() &&
               m_tips->tipWindow()->isVisible();
    }
};

TEST_F(KesPopupTipControllerTest, TheFirstTipWaitsASecondAndLaterOnesFollowQuickly)
{
    hover(m_first);
    // Just short of the second; the next step of 0.01 completes it, which pins the delay from both
    // sides.
    m_clock.advance(0.99);
    EXPECT_EQ(m_tips->tipButton(), nullptr);
    EXPECT_FALSE(m_tips->tipMode());
    m_clock.advance(0.01);
    EXPECT_TRUE(showing(m_first));
    EXPECT_TRUE(m_tips->tipMode());
    const QSizeF size = KesPopupTipController::tipSizeForText(m_first->tip());
    // The expected rectangle joins the delegate's corner with the size computed for the text, then
    // goes through the same conversion to global coordinates.
    EXPECT_EQ(m_tips->tipWindow()->geometry(),
              KesPopupScreens::toGlobal(QRectF(QPointF(100, 300), size)).toRect());

    hover(m_second);
    m_clock.advance(0.04);
    EXPECT_TRUE(showing(m_first)) << "the old tip stays until the new one is due";
    m_clock.advance(0.01);
    EXPECT_TRUE(showing(m_second));

    // Away and back within 0.1 s: still tip mode.
    leave();
    // The return comes at 0.09, before tip mode would end at 0.1. The tip is then due at 0.14,
    // which shows that the short delay was chosen.
    m_clock.advance(0.09);
    hover(m_first);
    m_clock.advance(0.05);
    EXPECT_TRUE(showing(m_first));

    // Away for longer: tip mode ends and the next tip waits a second again.
    leave();
    m_clock.advance(0.1);
    EXPECT_FALSE(m_tips->tipMode());
    EXPECT_EQ(m_tips->tipButton(), nullptr);
    hover(m_second);
    // Ten times the short delay, so a tip mode that had wrongly survived would already show the
    // tip here.
    m_clock.advance(0.5);
    EXPECT_EQ(m_tips->tipButton(), nullptr);
    m_clock.advance(0.5);
    EXPECT_TRUE(showing(m_second));
}

TEST_F(KesPopupTipControllerTest, AButtonWithoutATipHidesTheTipButKeepsTipMode)
{
    hover(m_first);
    m_clock.advance(1.0);
    hover(m_silent);
    // Checked without moving the clock: an empty tip hides the old one at once, not after a delay.
    EXPECT_EQ(m_tips->tipButton(), nullptr);
    EXPECT_TRUE(m_tips->tipMode());
    hover(m_second);
    m_clock.advance(0.05);
    EXPECT_TRUE(showing(m_second));
    // Suppressing only hides.
    m_tips->selectionChangedToButton(m_first, true);
    EXPECT_EQ(m_tips->tipButton(), nullptr);
    EXPECT_TRUE(m_tips->tipMode());
    // Nothing may be left waiting either, or the suppressed tip would appear a moment later.
    EXPECT_FALSE(m_tips->showTimerPending());
}

TEST_F(KesPopupTipControllerTest, PressingAButtonOrResettingEndsTipMode)
{
    // Both ways out must have the same effect, so one body runs for each.
    for (const bool press : {true, false}) {
        SCOPED_TRACE(press ? "action performed" : "reset");
        hover(m_first);
        m_clock.advance(1.0);
        ASSERT_TRUE(m_tips->tipMode());
        if (press)
            m_tips->actionPerformed();
        else
            m_tips->reset();
        EXPECT_FALSE(m_tips->tipMode());
        EXPECT_EQ(m_tips->tipButton(), nullptr);
        hover(m_second);
        // In tip mode 0.05 s would be enough; the further 0.95 s completes the full second.
        m_clock.advance(0.05);
        EXPECT_EQ(m_tips->tipButton(), nullptr) << "the next tip waits a second again";
        m_clock.advance(0.95);
        EXPECT_TRUE(showing(m_second));
        // Leaves tip mode again, so that the second pass also begins with the one-second wait.
        m_tips->reset();
    }
}

TEST_F(KesPopupTipControllerTest, NothingIsShownWhenTipsAreOffOrTheyHaveNoPlace)
{
    set("DisableToolTips", true);
    hover(m_first);
    // With tips off no timer is even started, so switching them on later cannot release an old
    // one.
    EXPECT_FALSE(m_tips->showTimerPending());
    m_clock.advance(2);
    EXPECT_EQ(m_tips->tipButton(), nullptr);
    set("DisableToolTips", false);

    // No place: nothing shown, tip mode as it was (off, then on).
    m_delegate->frame = QRectF();
    hover(m_first);
    m_clock.advance(1.0);
    EXPECT_EQ(m_tips->tipButton(), nullptr);
    // Tip mode begins only with a tip that really appeared; a second of waiting that ends without
    // a place does not count.
    EXPECT_FALSE(m_tips->tipMode());
    m_delegate->frame = QRectF(100, 300, 60, 20);
    hover(m_second);
    m_clock.advance(1.0);
    ASSERT_TRUE(m_tips->tipMode());
    m_delegate->frame = QRectF();
    hover(m_first);
    // The tip of m_second was up until now. The due show finds no place, so the old tip goes as
    // well, yet tip mode stays.
    m_clock.advance(0.05);
    EXPECT_EQ(m_tips->tipButton(), nullptr);
    EXPECT_TRUE(m_tips->tipMode());
}

TEST_F(KesPopupTipControllerTest, AShowForAButtonNoLongerActiveOrAnInactivePopupEndsTipMode)
{
    hover(m_first);
    m_clock.advance(1.0);
    hover(m_second);
    // The controller moved on without telling the tips.
    m_delegate->activeButton = m_first;
    // The timer was started for m_second, but the delegate now names m_first, so the show is
    // dropped when it falls due.
    m_clock.advance(0.05);
    EXPECT_FALSE(m_tips->tipMode());
    EXPECT_EQ(m_tips->tipButton(), nullptr);

    // Tip mode is already off here, so this part proves that an inactive popup does not switch it
    // on.
    m_delegate->active = false;
    hover(m_first);
    m_clock.advance(1.0);
    EXPECT_FALSE(m_tips->tipMode());
    EXPECT_EQ(m_tips->tipButton(), nullptr);
}

TEST_F(KesPopupTipControllerTest, TheTipFollowsItsButtonWhenTheRowsChange)
{
    hover(m_first);
    m_clock.advance(1.0);
    m_delegate->frame = QRectF(400, 200, 60, 20);
    // The clock stands still: the tip moves within the call, without hiding and waiting again.
    m_tips->popupLayoutChanged();
    EXPECT_TRUE(showing(m_first));
    EXPECT_EQ(m_tips->tipWindow()->geometry().topLeft(),
              KesPopupScreens::toGlobal(
                  QRectF(QPointF(400, 200), KesPopupTipController::tipSizeForText(m_first->tip())))
                  .toRect()
                  .topLeft());

    // Another button became active with the new rows: the tip goes.
    m_delegate->activeButton = m_second;
    m_tips->popupLayoutChanged();
    EXPECT_EQ(m_tips->tipButton(), nullptr);

    // While a tip is still due, a row change leaves it alone.
    hover(m_first);
    m_tips->popupLayoutChanged();
    EXPECT_TRUE(m_tips->showTimerPending());
}

TEST_F(KesPopupTipControllerTest, TheTipTakesTheBarsLightOrDarkLook)
{
    // Dark comes twice so that the look is changed in both directions, not just taken up once.
    for (const char *look : {"dark", "light", "dark"}) {
        SCOPED_TRACE(look);
        set(QStringLiteral("PopupColor"), QString::fromLatin1(look));
        hover(m_first);
        m_clock.advance(1.0);
        ASSERT_TRUE(showing(m_first));
        const QImage tip = m_tips->tipWindow()->grab().toImage();
        // A pixel just inside the corner shows the box colour, clear of the text.
        const int box = QColor(tip.pixel(1, 1)).lightness();
        // The extremes start at the opposite ends of the 0 to 255 range, so the first pixel
        // replaces both. Text shows up as the extreme that contrasts with the box.
        int darkest = 255;
        int lightest = 0;
        for (int y = 0; y < tip.height(); ++y) {
            for (int x = 0; x < tip.width(); ++x) {
                darkest = std::min(darkest, QColor(tip.pixel(x, y)).lightness());
                lightest = std::max(lightest, QColor(tip.pixel(x, y)).lightness());
            }
        }
        if (QString::fromLatin1(look) == QLatin1String("dark")) {
            EXPECT_LT(box, 70);
            EXPECT_GT(lightest, 200) << "light text";
        } else {
            EXPECT_GT(box, 220);
            EXPECT_LT(darkest, 60) << "dark text";
        }
        leave();
        // Longer than the 0.1 s after which tip mode ends, so each look gets a newly shown tip.
        m_clock.advance(0.2);
    }
}

TEST_F(KesPopupTipControllerTest, TipSizesAddTheInsetAndKeepAMinimumHeight)
{
    const QSizeF text = XVTipWindowView::measureText("Copy", XVTipWindow::tipFont());
    const QSizeF size = KesPopupTipController::tipSizeForText("Copy");
    EXPECT_DOUBLE_EQ(size.width(), std::ceil(text.width()) + 6);
    // A text 17 high gives 23, while one 12 high would give 18 and is raised to 20.
    EXPECT_DOUBLE_EQ(size.height(), std::max(std::ceil(text.height()) + 6, 20.0));
    EXPECT_GE(KesPopupTipController::tipSizeForText("").height(), 20);
    EXPECT_GT(KesPopupTipController::tipSizeForText("Two\nlines").height(), size.height());
}

} // namespace
