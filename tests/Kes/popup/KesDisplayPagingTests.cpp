// Which nodes of a row the popup shows at once: bar widths, the width budget and the overflow pages.

#include "KesDisplayFixture.h"

#include "Kes/popup/KesPopupScreens.h"

namespace {

using namespace displaytest;

// Rows are written as lists of titles whose numbers are the button widths, so the expected pages
// can be worked out by hand.
class KesDisplayPagingTest : public DisplayTest {
protected:
    /// Sections of "w<width>" actions; a leading "|" starts a new page.
    KesDisplayMenuSectionList sections(const QList<QStringList> &spec)
    {
        KesMenuNodeList nodes;
        for (const QStringList &titles : spec) {
            KesMenuNodeList children;
            bool newPage = false;
            for (const QString &title : titles) {
                // The mark is not a node. It sets the flag for its whole section wherever it
                // stands in the list.
                if (title == QLatin1String("|"))
                    newPage = true;
                else
                    children << action(title);
            }
            nodes << section(children, newPage);
        }
        // The resolved sections are kept because tests build a KesDisplayMenuRow from them. Every
        // call replaces them, so a test has to call sections() before it uses m_nodes.
        m_nodes = resolve(nodes);
        return m_display->displaySectionsForNodes(m_nodes);
    }
    /// Each page as "title title | title" (pieces separated by "|").
    static QStringList describe(const KesDisplayMenuPageList &pages)
    {
        QStringList described;
        for (const KesDisplayMenuPage &page : pages) {
            QStringList pieces;
            for (const KesDisplayMenuSection &piece : page.sections()) {
                QStringList titles;
                for (const KesResolvedMenuNodePtr &node : piece.nodes())
                    titles << node->displayTitle();
                pieces << titles.join(' ');
            }
            described << pieces.join(" | ");
        }
        return described;
    }
    // Counts the actions without the page marks: {"w10", "w10"} and {"|", "w10"} give 3.
    static qsizetype displayItemCount(const QList<QStringList> &spec)
    {
        qsizetype count = 0;
        for (const QStringList &titles : spec)
            count += titles.size() - titles.count(QStringLiteral("|"));
        return count;
    }
    KesResolvedMenuNodeList m_nodes;
};

// A section is 4 wider than its buttons: 4 + 50 + 60 = 114 and 4 + 70 = 74. An empty section is 0
// wide and does not get the 4.
TEST_F(KesDisplayPagingTest, BarWidthAddsSegmentsAndGaps)
{
    const double bar = KesPopupConfig::barHeight();
    const double gap = KesPopupConfig::segmentGap();
    const KesDisplayMenuSectionList row = sections({{"w50", "w60"}, {"w70"}});
    ASSERT_EQ(row.size(), 2);
    EXPECT_EQ(row[0].layoutIdentifier(), "section-0");
    EXPECT_EQ(row[1].layoutIdentifier(), "section-1");
    EXPECT_DOUBLE_EQ(m_display->widthForSection(row[0]), 114);
    EXPECT_DOUBLE_EQ(m_display->widthForSection(row[1]), 74);
    EXPECT_DOUBLE_EQ(m_display->widthForSection(KesDisplayMenuSection("section-9", {})), 0);
    // Passing true adds a leading segment as wide as the bar is high, and the last argument adds a
    // trailing one. A gap stands only between segments.
    EXPECT_DOUBLE_EQ(m_display->menuWidthForSections(row, true), bar + gap + 114 + gap + 74);
    EXPECT_DOUBLE_EQ(m_display->menuWidthForSections(row, true, 30), bar + gap + 114 + gap + 74 + gap + 30);
    EXPECT_DOUBLE_EQ(m_display->menuWidthForSections(row, false), 114 + gap + 74);
    EXPECT_DOUBLE_EQ(m_display->menuWidthForSections({}, false, 30), 30) << "no gap before the first segment";
}

TEST_F(KesDisplayPagingTest, BudgetIsTheScreensWidthTimesTheFactorCappedByTheMaximum)
{
    m_visibleFrame = QRectF(0, 0, 1440, 900);
    set("PopupWidthFactor", 0.95);
    set("PopupMaxWidth", 1350);
    // 1440 x 0.95 = 1368 is above the maximum of 1350, so the maximum wins. With a maximum of 0
    // there is no cap and 1368 stays.
    EXPECT_DOUBLE_EQ(m_display->availableMenuWidthAtLocation({10, 10}), 1350);
    set("PopupMaxWidth", 0);
    EXPECT_DOUBLE_EQ(m_display->availableMenuWidthAtLocation({10, 10}), 1368);
    // An empty screen frame leaves a budget of 0, a value the paging below has to cope with.
    m_visibleFrame = QRectF();
    EXPECT_DOUBLE_EQ(m_display->availableMenuWidthAtLocation({10, 10}), 0);
}

TEST_F(KesDisplayPagingTest, RealBudgetComesFromTheNearestScreenInPoints)
{
    // The program's own conversion: a point beside every screen still gets a real screen's width.
    const auto display = std::make_shared<KesDisplay>(m_controller);
    set("PopupMaxWidth", 0);
    // This display has no test environment, so the frame depends on the machine. The expected
    // budget is therefore computed from the same screen lookup and not written as a number.
    const QRectF frame = KesPopupScreens::visibleFrameForPoint({-5000, -5000});
    ASSERT_GT(frame.width(), 0);
    EXPECT_DOUBLE_EQ(display->availableMenuWidthAtLocation({-5000, -5000}),
                     frame.width() * KesPopupConfig::widthFactor());
}

TEST_F(KesDisplayPagingTest, SplitsGreedilyIntoPagesThatEachEndWithMore)
{
    m_display->moreWidth = 30;
    const double gap = KesPopupConfig::segmentGap();
    struct Case {
        const char *name;
        QList<QStringList> row;
        double budget;
        QStringList pages;
    };
    // Segment width = 4 + the buttons; More 30 after a gap.
    const double two = 4 + 100 + 100 + gap + 30; // two buttons of 100 and More
    // A page takes at least one node even when that node is wider than the budget or the budget is
    // 0. Otherwise the "w900" row and the row without a budget could never be split to the end.
    const QList<Case> cases{
        {"one node never pages", {{"w5000"}}, 100, {"w5000"}},
        {"greedy by width", {{"w100", "w100", "w100"}}, two, {"w100 w100", "w100"}},
        {"one point short", {{"w100", "w100", "w100"}}, two - 1, {"w100", "w100", "w100"}},
        {"pieces keep their sections", {{"w100"}, {"w100", "w100"}}, 500, {"w100 | w100 w100"}},
        {"a page break starts a page", {{"w10", "w10"}, {"|", "w10"}}, 1000, {"w10 w10", "w10"}},
        {"a wide node gets a page of its own", {{"w10", "w900", "w10"}}, 200, {"w10", "w900", "w10"}},
        {"no budget: one node a page", {{"w10", "w10", "w10"}}, 0, {"w10", "w10", "w10"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const KesDisplayMenuPageList pages =
            m_display->overflowPagesForSections(sections(c.row), false, c.budget);
        EXPECT_EQ(describe(pages), c.pages);
        for (qsizetype i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(pages[i].pageIndex(), quint64(i));
            EXPECT_EQ(pages[i].pageCount(), quint64(pages.size()));
            // The flag follows the number of actions and not the number of pages. The last page
            // has it too, and so does the single page of "pieces keep their sections", which holds
            // three actions.
            EXPECT_EQ(pages[i].hasOverflowContinuation(), displayItemCount(c.row) > 1);
        }
    }
}

TEST_F(KesDisplayPagingTest, VisiblePageWrapsAndShowsAFittingRowWhole)
{
    m_display->moreWidth = 30;
    set("PopupMaxWidth", 0);
    set("PopupWidthFactor", 1.0);
    const KesDisplayMenuSectionList row = sections({{"w100", "w100", "w100"}});
    // The row object carries the page index between calls. It is built from m_nodes, which the
    // sections() call just above has filled.
    const auto menuRow = KesDisplayMenuRow::rowWithNodes(m_nodes);
    const double whole = m_display->menuWidthForSections(row, false);

    // The row is 4 + 300 = 304 wide. A budget of 304 shows it whole and without room for More,
    // while 303 below splits it into two pages.
    m_visibleFrame = QRectF(0, 0, whole, 900);
    KesDisplayMenuPage page = m_display->visiblePageForSections(row, false, {}, menuRow);
    EXPECT_FALSE(page.hasOverflowContinuation()) << "a row that fits exactly";
    EXPECT_EQ(page.sections().size(), 1);

    m_visibleFrame = QRectF(0, 0, whole - 1, 900);
    QStringList seen;
    for (int press = 0; press < 4; ++press) {
        page = m_display->visiblePageForSections(row, false, {}, menuRow);
        EXPECT_TRUE(page.hasOverflowContinuation());
        EXPECT_EQ(page.pageCount(), 2u);
        seen << QString::number(page.pageIndex());
        // The index is raised as More would do it, with no regard to the page count. Asking for
        // the page after the last has to lead back to page 0.
        menuRow->setOverflowPageIndex(menuRow->overflowPageIndex() + 1);
    }
    EXPECT_EQ(seen, QStringList({"0", "1", "0", "1"})) << "More on the last page shows the first again";

    // A page break that still gives one page shows the row whole.
    const KesDisplayMenuSectionList broken = sections({{"|", "w10"}});
    EXPECT_FALSE(KesDisplay::sectionsForcePagination(broken)) << "the first group never breaks";
    // Built by hand, because a row made through sections() loses the break of its first group, as
    // the check above shows.
    const KesDisplayMenuSectionList single = {
        KesDisplayMenuSection("section-0", resolve({action("w10")}), true)};
    page = m_display->visiblePageForSections(single, false, {}, KesDisplayMenuRow::rowWithNodes({}));
    EXPECT_FALSE(page.hasOverflowContinuation());
}

TEST_F(KesDisplayPagingTest, ThePageOfANodeComesBackWhenASubmenuCloses)
{
    m_display->moreWidth = 30;
    set("PopupMaxWidth", 0);
    set("PopupWidthFactor", 1.0);
    const KesDisplayMenuSectionList row = sections({{"w100", "w100", "w100"}, {"w100"}});
    const auto menuRow = KesDisplayMenuRow::rowWithNodes(m_nodes);
    // Room for exactly two buttons and More. The third button and the last section's button do not
    // share a page, as a second section needs its own 4 and another gap.
    m_visibleFrame = QRectF(0, 0, 4 + 100 + 100 + KesPopupConfig::segmentGap() + 30, 900);
    // m_nodes holds sections, so the button itself is the first child of the last one.
    m_display->selectOverflowPageContainingNode(m_nodes.last()->children().first(), row, false, {}, menuRow);
    EXPECT_EQ(menuRow->overflowPageIndex(), 2u) << "pages: w100 w100, w100, and the last section's";
    // A node that is not in the row sets the index back from 2 to 0 and does not leave the old
    // page standing.
    m_display->selectOverflowPageContainingNode(resolve({action("elsewhere")}).first(), row, false, {},
                                                menuRow);
    EXPECT_EQ(menuRow->overflowPageIndex(), 0u);
}

TEST_F(KesDisplayPagingTest, SubmenuRowsAreDropdownsUnlessHorizontalSubmenusAreSet)
{
    const KesResolvedMenuNodeList nodes = resolve({submenu("Sub", {action("a"), action("b")}), action("c")});
    m_display->presentResolvedMenuNodes(nodes, anEvent());
    m_controller->lastClicked = QRectF(10, 10, 40, 28);
    // Pressing the button opens its submenu, which adds the second row. Row 0 is the bar and row 1
    // the submenu.
    m_controller->press(m_controller->buttonTitled("Sub"));
    ASSERT_EQ(m_display->menuRows().size(), 2);
    EXPECT_FALSE(m_display->rowIsDropdown(m_display->menuRows()[0]));
    EXPECT_TRUE(m_display->rowIsDropdown(m_display->menuRows()[1]));
    EXPECT_TRUE(m_controller->onScreen.last()->vertical());
    set("PopupHorizontalSubmenus", true);
    // The same open row now answers differently, so the setting is read at each question and not
    // stored when the row opens.
    EXPECT_FALSE(m_display->rowIsDropdown(m_display->menuRows()[1]));
}

TEST_F(KesDisplayPagingTest, MoreIsReservedForAsManyPagesAsNodes)
{
    // Digits can differ in width, so the wider of two titles is taken as the least that must be
    // reserved for twelve pages.
    const double widest =
        std::max(KesPopupWindowButton::sizeForOverflowContinuationWithPageIndicatorTitle("10/12").width(),
                 KesPopupWindowButton::sizeForOverflowContinuationWithPageIndicatorTitle("12/12").width());
    const auto display = std::make_shared<KesDisplay>(m_controller);
    EXPECT_GE(display->overflowContinuationSegmentWidthForPageCount(12), widest);
    // A count of 0 is measured as one page, "1/1".
    EXPECT_DOUBLE_EQ(display->overflowContinuationSegmentWidthForPageCount(0),
                     KesPopupWindowButton::sizeForOverflowContinuationWithPageIndicatorTitle("1/1").width());
    // Indexes start at 0 and titles at 1, so index 1 of 3 reads "2/3".
    EXPECT_EQ(KesDisplay::overflowPageIndicatorTitleForPageIndex(1, 3), "2/3");
}

} // namespace
