// The settings kit's texts and menus: the relative-time phrase on a fixed clock, the English plurals of
// the string helper, and the small copy of a context menu.

#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsControls.h"

#include "TestSupport.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

// The cases reckon back from this one instant, and it is in UTC so that the machine's own time
// zone cannot shift a result.
const QDateTime kNow = QDateTime(QDate(2026, 12, 27), QTime(15, 0, 0), Qt::UTC);

class KesPrefsControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock is set through a static function and so outlives the fixture object; TearDown
        // passes nullptr to take it away again, or later tests in this process would still read
        // the fixed time.
        KesPrefsControls::setClockForTesting([] { return kNow; });
    }
    void TearDown() override { KesPrefsControls::setClockForTesting(nullptr); }
};

TEST_F(KesPrefsControlsTest, RelativeTimeCountsTheLargestWholeUnit)
{
    struct Case {
        qint64 msecsAgo;
        const char *expected;
    };
    // Most rows sit on an edge between two units. A month counts as 30 days and a year as 365, and
    // the count is cut off, not rounded: 29 days are 4 weeks (29 / 7 = 4.14), 364 days are 12
    // months (364 / 30 = 12.13), and one day more is a year. The LL matters from the 30-day row
    // on, since 2592000000 milliseconds no longer fit a 32-bit int.
    const Case cases[] = {
        {-3600 * 1000, "Just now"}, // in the future
        {0, "Just now"},
        {59900, "Just now"},
        {60000, "1 minute ago"},
        {119999, "1 minute ago"},
        {120000, "2 minutes ago"},
        {3599 * 1000, "59 minutes ago"},
        {3600 * 1000, "1 hour ago"},
        {2 * 3600 * 1000 + 59 * 60 * 1000, "2 hours ago"},
        {86400LL * 1000, "1 day ago"},
        {6 * 86400LL * 1000, "6 days ago"},
        {7 * 86400LL * 1000, "1 week ago"},
        {29 * 86400LL * 1000, "4 weeks ago"},
        {30 * 86400LL * 1000, "1 month ago"},
        {364 * 86400LL * 1000, "12 months ago"},
        {365 * 86400LL * 1000, "1 year ago"},
        {3 * 365 * 86400LL * 1000, "3 years ago"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.msecsAgo);
        // The age is subtracted, so the negative first row gives a date one hour after the clock.
        EXPECT_EQ(KesPrefsControls::relativeTimeStringForDate(kNow.addMSecs(-c.msecsAgo)),
                  QString::fromLatin1(c.expected));
    }
    // A missing date comes in two forms, an empty optional and a null QDateTime, and both must
    // read the same.
    EXPECT_EQ(KesPrefsControls::relativeTimeStringForDate(std::nullopt), QStringLiteral("Never"));
    EXPECT_EQ(KesPrefsControls::relativeTimeStringForDate(QDateTime()), QStringLiteral("Never"));
}

TEST_F(KesPrefsControlsTest, RelativeTimeComparesInstantsNotClockFaces)
{
    // Ninety seconds earlier, written in another zone: the same instant counts the same.
    const QDateTime elsewhere = kNow.addSecs(-90).toOffsetFromUtc(5 * 3600);
    // The instant is 14:58:30 in UTC but reads 19:58:30 at the offset of five hours. Comparing the
    // written times would put it in the future and give "Just now".
    EXPECT_EQ(KesPrefsControls::relativeTimeStringForDate(elsewhere), QStringLiteral("1 minute ago"));
}

TEST(KesLocalizedStrings, CountTextUsesEnglishPlurals)
{
    const QString one = QStringLiteral("%1 update available");
    const QString other = QStringLiteral("%1 updates available");
    // The singular text is for exactly 1. Zero and negative counts take the plural, so -1 must not
    // be treated by its absolute value.
    EXPECT_EQ(KesLocalizedStrings::countText(1, one, other), QStringLiteral("1 update available"));
    EXPECT_EQ(KesLocalizedStrings::countText(0, one, other), QStringLiteral("0 updates available"));
    EXPECT_EQ(KesLocalizedStrings::countText(2, one, other), QStringLiteral("2 updates available"));
    EXPECT_EQ(KesLocalizedStrings::countText(-1, one, other), QStringLiteral("-1 updates available"));
    EXPECT_EQ(KesLocalizedStrings::text(QStringLiteral("Never")), QStringLiteral("Never"));
}

TEST(KesPrefsControls, SmallContextMenuCopiesToAnyDepthAndLeavesTheMenu)
{
    QMenu menu(QStringLiteral("Row"));
    QAction *open = menu.addAction(QStringLiteral("Open"));
    menu.addSeparator();
    QMenu *more = menu.addMenu(QStringLiteral("More"));
    QAction *copy = more->addAction(QStringLiteral("Copy"));
    QMenu *deeper = more->addMenu(QStringLiteral("Deeper"));
    QAction *deepest = deeper->addAction(QStringLiteral("Deepest"));
    const QFont menuFont = menu.font();
    const QList<QAction *> before = menu.actions();

    // The copy holds the menu's own QAction objects, which still belong to the original. It is
    // declared after the menu and so is destroyed before it.
    std::unique_ptr<QMenu> small = KesPrefsControls::smallContextMenuForMenu(&menu);
    ASSERT_NE(small, nullptr);
    EXPECT_LT(small->font().pointSizeF(), menuFont.pointSizeF());
    // The sizes are asserted, not just expected, because the lines after them index into the
    // lists.
    ASSERT_EQ(small->actions().size(), 3);
    EXPECT_EQ(small->actions()[0], open);
    EXPECT_TRUE(small->actions()[1]->isSeparator());
    QMenu *smallMore = small->actions()[2]->menu();
    ASSERT_NE(smallMore, nullptr);
    // A submenu has to be a new QMenu, since the font belongs to the menu widget: sharing the old
    // one would shrink it in the original too. Its plain entries remain the same actions.
    EXPECT_NE(smallMore, more);
    EXPECT_EQ(smallMore->title(), QStringLiteral("More"));
    EXPECT_EQ(smallMore->font(), small->font());
    ASSERT_EQ(smallMore->actions().size(), 2);
    EXPECT_EQ(smallMore->actions()[0], copy);
    QMenu *smallDeeper = smallMore->actions()[1]->menu();
    ASSERT_NE(smallDeeper, nullptr);
    EXPECT_NE(smallDeeper, deeper);
    EXPECT_EQ(smallDeeper->actions(), QList<QAction *>{deepest});

    // The actions and the font were noted before the copy was made, so a change to the source menu
    // would show here.
    EXPECT_EQ(menu.actions(), before);
    EXPECT_EQ(menu.font(), menuFont);
    EXPECT_EQ(more->font(), menuFont);
    EXPECT_EQ(KesPrefsControls::smallContextMenuForMenu(nullptr), nullptr);
}

} // namespace

TEST(KesPrefsControls, ASecondaryLabelFollowsItsWindowFromLightToDark)
{
    QWidget window;
    QPalette light = window.palette();
    light.setColor(QPalette::WindowText, QColor(0, 0, 0));
    window.setPalette(light);
    QLabel *label = KesPrefsControls::secondaryWrappingLabelWithText(QStringLiteral("Takes effect later."));
    // The label is made without a parent and gets one here, so the window owns it from now on and
    // its palette reaches the label.
    label->setParent(&window);
    EXPECT_TRUE(label->wordWrap());
    EXPECT_TRUE(label->hasHeightForWidth()) << "a wrapped label is as tall as its lines at its width";
    // rgb() leaves out the transparency, so this compares the hue alone; the last check of the
    // test looks at the alpha.
    EXPECT_EQ(label->palette().color(QPalette::WindowText).rgb(), QColor(0, 0, 0).rgb());

    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    dark.setColor(QPalette::WindowText, QColor(240, 240, 240));
    window.setPalette(dark);
    EXPECT_EQ(label->palette().color(QPalette::WindowText).rgb(), QColor(240, 240, 240).rgb());
    EXPECT_EQ(label->palette().color(QPalette::Window).rgb(), QColor(40, 40, 40).rgb());
    // The secondary look comes from a partly transparent text colour, which has to survive the
    // change of palette.
    EXPECT_LT(label->palette().color(QPalette::WindowText).alphaF(), 1.0);
}
