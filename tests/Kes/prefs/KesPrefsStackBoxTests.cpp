// The kit's layout pieces: the stack box's insets with and without a title, the space around a described
// row of the stack view, and the scrolling table's frame for a row count.

#include "Kes/prefs/KesPrefsStackBox.h"

#include "Kes/prefs/KesPrefsControls.h"
#include "Kes/prefs/KesPrefsScrollingTable.h"
#include "Kes/prefs/KesPrefsStackView.h"
#include "Kes/prefs/KesTableListView.h"

#include "TestSupport.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Views = QList<QWidget *>;

// The resize comes after show() and takes the size hint with its width raised to at least 320, so
// a hint of 150x40 gives 320x40 and one of 500x40 stays as it is. The pumped events let the
// layouts place their children; geometry read before that could be stale.
void settle(QWidget *widget)
{
    widget->show();
    widget->resize(widget->sizeHint().expandedTo(QSize(320, 0)));
    kestest::pumpFor(10);
}

TEST(KesPrefsStackBox, TitledBoxInsetsItsRowsBySixOnEachSide)
{
    KesPrefsStackBox box(QStringLiteral("Popup"));
    box.stackView()->addRow(Views{KesPrefsControls::checkBoxWithTitle(QStringLiteral("Show the bar"))});
    settle(&box);
    const QRect inside = box.contentsRect();
    const QRect stack = box.stackView()->geometry();
    // Both rectangles are in the box's own coordinates, so like edges subtract directly to the
    // inset, with no correction for QRect::right() and bottom() lying one pixel inside.
    EXPECT_EQ(stack.left() - inside.left(), 6);
    EXPECT_EQ(inside.right() - stack.right(), 6);
    EXPECT_EQ(stack.top() - inside.top(), 6);
    EXPECT_EQ(inside.bottom() - stack.bottom(), 6);
    EXPECT_GT(inside.top(), 0); // below the title
    EXPECT_EQ(box.title(), QStringLiteral("Popup"));
}

TEST(KesPrefsStackBox, UntitledBoxDrawsNothingAndInsetsNothing)
{
    QWidget backdrop;
    auto *layout = new QVBoxLayout(&backdrop);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *box = new KesPrefsStackBox;
    box->stackView()->addRow(Views{new QWidget})->setFixedHeight(40);
    // Adding the box to the layout makes it a child of the backdrop, which deletes it at the end
    // of the test.
    layout->addWidget(box);
    settle(&backdrop);
    EXPECT_EQ(box->stackView()->geometry(), box->rect());

    // The stack's row paints nothing either, so what the box shows is its parent's background.
    QWidget otherBackdrop;
    // The control for the comparison: a bare child widget of the same size, whose picture is just
    // the inherited background. A single pixel drawn by the untitled box would make the two images
    // differ.
    auto *plain = new QWidget(&otherBackdrop);
    plain->resize(box->size());
    settle(&otherBackdrop);
    EXPECT_EQ(box->grab().toImage(), plain->grab().toImage());
}

TEST(KesPrefsStackView, DescriptionHugsItsRowAndTheSpacingFollowsIt)
{
    KesPrefsStackView stack;
    QWidget *first = stack.addRow(Views{KesPrefsControls::checkBoxWithTitle(QStringLiteral("Sync"))}, {}, {},
                                  20, QStringLiteral("Keeps the actions the same on every computer."));
    QWidget *second = stack.addRow(Views{KesPrefsControls::singleLineLabelWithText(QStringLiteral("Next"))});
    QWidget *third = stack.addRow(Views{KesPrefsControls::singleLineLabelWithText(QStringLiteral("Last"))});
    settle(&stack);
    // A layout item that is no widget, or a widget that is no label, turns into null here and
    // stops the test at the next line.
    auto *description = qobject_cast<QLabel *>(stack.layout()->itemAt(2)->widget());
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->text(), QStringLiteral("Keeps the actions the same on every computer."));
    EXPECT_TRUE(description->wordWrap());
    // bottom() is the last pixel row inside, hence the extra 1: a row at 0 with height 20 has
    // bottom 19, and a description at 24 gives 24 - 19 - 1 = 4 free pixels.
    EXPECT_EQ(description->geometry().top() - first->geometry().bottom() - 1, 4);
    // The 20 passed with the first row is found below its description, not between the two. The
    // second row passes no spacing and gets 8.
    EXPECT_EQ(second->geometry().top() - description->geometry().bottom() - 1, 20);
    EXPECT_EQ(third->geometry().top() - second->geometry().bottom() - 1, 8);
    EXPECT_EQ(first->width(), stack.width());
}

TEST(KesPrefsStackView, RowKeepsItsGroupsInOrderAtTheirEnds)
{
    KesPrefsStackView stack;
    auto *leading = KesPrefsControls::singleLineLabelWithText(QStringLiteral("Leading"));
    auto *center = KesPrefsControls::singleLineLabelWithText(QStringLiteral("Centre"));
    auto *trailing = KesPrefsControls::singleLineLabelWithText(QStringLiteral("Trailing"));
    QWidget *row = stack.addRow(Views{leading}, Views{center}, Views{trailing}, 8);
    stack.resize(600, 40);
    settle(&stack);
    // settle() has put the stack back to the width of its hint, so the 600 is set again, this time
    // keeping the settled height.
    stack.resize(600, stack.height());
    kestest::pumpFor(10);
    EXPECT_EQ(leading->geometry().left(), 0);
    EXPECT_EQ(trailing->geometry().right(), row->width() - 1);
    // The tolerance leaves room for side labels of different widths, which may push the middle
    // group off the exact centre.
    EXPECT_NEAR(center->geometry().center().x(), row->width() / 2, 40);
}

TEST(KesPrefsScrollingTable, FrameShowsExactlyTheRowsAndTheHeader)
{
    KesPrefsScrollingTable plain = KesPrefsScrollingTable::scrollingTableWithHeader(false);
    // The table belongs to whoever places it; here the test.
    const std::unique_ptr<QWidget> plainOwner(plain.scrollView());
    // Without a header the scroll view and the table are one object, so the single owner above
    // deletes both.
    ASSERT_EQ(plain.scrollView(), plain.tableView());
    plain.tableView()->verticalHeader()->setDefaultSectionSize(24);
    plain.applyFrameConstraintsForRows(5, 300);
    const int frame = 2 * plain.scrollView()->frameWidth();
    EXPECT_GT(frame, 0);
    // Five rows of 24 make 120, and the frame is added on both axes. Equal minimum and maximum fix
    // the size.
    EXPECT_EQ(plain.scrollView()->minimumSize(), QSize(300 + frame, 120 + frame));
    EXPECT_EQ(plain.scrollView()->maximumSize(), QSize(300 + frame, 120 + frame));
    EXPECT_EQ(plain.tableView()->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(plain.tableView()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(plain.tableView()->horizontalHeader()->sectionsMovable());

    // Declared before the table's owner, so the view goes first and never outlives the model it
    // shows.
    QStandardItemModel model(0, 1);
    KesPrefsScrollingTable headed = KesPrefsScrollingTable::scrollingTableWithHeader(true);
    const std::unique_ptr<QWidget> headedOwner(headed.scrollView());
    model.setHorizontalHeaderLabels({QStringLiteral("Name")});
    headed.tableView()->setModel(&model);
    headed.tableView()->verticalHeader()->setDefaultSectionSize(24);
    // The tiny font brings the header's own hint below 17, so the height checked at the end can't
    // come from that hint.
    QFont tiny = headed.tableView()->horizontalHeader()->font();
    tiny.setPixelSize(4);
    headed.tableView()->horizontalHeader()->setFont(tiny);
    ASSERT_LT(headed.tableView()->horizontalHeader()->sizeHint().height(), 17);
    headed.applyFrameConstraintsForRows(5, 300);
    // 120 for the rows, 17 as the least header height, and the frame.
    EXPECT_EQ(headed.scrollView()->minimumSize(), QSize(300 + frame, 120 + 17 + frame));
}

} // namespace
