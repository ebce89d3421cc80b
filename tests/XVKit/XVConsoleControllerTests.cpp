/*
 * Drives the debug console window together with a real logger, and checks what reaches its table,
 * clipboard and controls. Messages go to the logger, wait there, and move to the table model in
 * batches while the window is visible, so tests pump the event loop until the expected rows
 * appear. Attaching a logger adds a "Log started" notice, which is why row counts are one higher
 * than the messages logged. Pausing switches the logger off and turns on scrolling and selection;
 * running again reverses both.
 */
#include "XVKit/XVConsoleController.h"

#include "XVKit/XVConsoleModel.h"
#include "XVKit/XVConsoleScrollView.h"
#include "XVKit/XVDefaults.h"

#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/pasteboard/fake/FakePasteboard.h"

#include "support/TestSupport.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <iostream>

namespace {

// Gives each test its own logger, in-memory defaults and fake pasteboard. The latter two are
// installed process-wide, so TearDown has to withdraw them, and the user's real clipboard and
// settings stay out of the tests.
class XVConsoleControllerTest : public ::testing::Test {
protected:
    std::shared_ptr<platform::UserDefaults> m_defaults =
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>());
    std::shared_ptr<platform::FakePasteboard> m_pasteboard = std::make_shared<platform::FakePasteboard>();
    std::shared_ptr<XVLogger> m_logger;

    void SetUp() override
    {
        XVDefaults::setDefaultsForTesting(m_defaults);
        platform::Pasteboard::setShared(m_pasteboard);
        m_logger = XVLogger::create();
    }
    void TearDown() override
    {
        platform::Pasteboard::setShared(nullptr);
        XVDefaults::setDefaultsForTesting(nullptr);
    }

    // Reads message texts straight from the model in row order, without the time that the display
    // and the copied text put in front.
    static QStringList messages(XVConsoleController &console)
    {
        QStringList texts;
        for (int row = 0; row < console.model()->rowCount(); ++row)
            texts.append(console.model()->entryAtRow(row).value(XVLoggerMessageKey).toString());
        return texts;
    }
    // Showing matters beyond appearance, because entries are not moved to the table while the
    // window is hidden. A failed ASSERT here returns from the helper and lets the test go on.
    static void showAndWait(XVConsoleController &console)
    {
        console.showWindow();
        ASSERT_TRUE(kestest::pumpUntil([&] { return console.isVisible(); }));
    }
};

TEST_F(XVConsoleControllerTest, EntriesArriveInBatchesOnlyWhileTheWindowIsVisible)
{
    XVConsoleController console;
    console.setLogger(m_logger);
    m_logger->logMessage("before the window");
    // Gives a wrongly scheduled refresh 100 ms to show itself; an immediate check would pass even
    // if one were on its way.
    kestest::pumpFor(100);
    EXPECT_EQ(console.model()->rowCount(), 0) << "a hidden console leaves entries waiting";

    showAndWait(console);
    EXPECT_EQ(messages(console), (QStringList{"Log started", "before the window"}));

    // A line break splits a message into separate rows, so these two calls add three rows to the
    // two already there, making five.
    m_logger->logMessage("one\ntwo");
    m_logger->logMessage("three");
    EXPECT_TRUE(console.refreshPending());
    EXPECT_EQ(console.model()->rowCount(), 2) << "nothing reaches the table before the refresh";
    ASSERT_TRUE(kestest::pumpUntil([&] { return console.model()->rowCount() == 5; }, 1000));
    EXPECT_EQ(messages(console).mid(2), (QStringList{"one", "two", "three"}));
    EXPECT_FALSE(console.refreshPending());
}

// The notice counts towards the limit and comes last, because the logger is attached after the 200
// messages. Of the 50 rows, 49 are messages, so the oldest one left is 200 - 49 = number 151.
TEST_F(XVConsoleControllerTest, OpeningAfterManyMessagesShowsTheNewestWithinTheLimitAtTheBottom)
{
    m_logger->setLimit(50);
    for (int i = 0; i < 200; ++i)
        m_logger->logMessage(QStringLiteral("message %1").arg(i));
    XVConsoleController console;
    console.setLogger(m_logger);
    console.resize(500, 200);
    showAndWait(console);
    EXPECT_EQ(console.model()->rowCount(), 50);
    EXPECT_EQ(messages(console).last(), "Log started");
    EXPECT_EQ(messages(console).first(), "message 151");
    const QScrollBar *bar = console.consoleTableView()->verticalScrollBar();
    // Opening must land on the newest row, so the bar has to be at its end.
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(XVConsoleControllerTest, PausingStopsNormalEntriesAndAllowsSelectionAndScrolling)
{
    XVConsoleController console;
    console.setLogger(m_logger);
    showAndWait(console);
    XVConsoleScrollView *table = console.consoleTableView();
    EXPECT_FALSE(table->scrollingAllowed());
    EXPECT_EQ(table->selectionMode(), QAbstractItemView::NoSelection);

    console.pauseButton()->click();
    EXPECT_TRUE(console.paused());
    EXPECT_FALSE(m_logger->enabled());
    // The logger is disabled by now, so this text is discarded and not held back for later. The
    // "Log paused" notice still gets through, as the two expected rows show.
    m_logger->logMessage("while paused");
    ASSERT_TRUE(kestest::pumpUntil([&] { return !console.refreshPending(); }));
    // The extra wait catches an entry that would arrive in a later batch, after the pending
    // refresh is done.
    kestest::pumpFor(60);
    EXPECT_EQ(messages(console), (QStringList{"Log started", "Log paused"}));
    EXPECT_EQ(console.model()->entryAtRow(1).value(XVLoggerTypeKey), XVLoggerTypeSpecial);
    EXPECT_TRUE(table->scrollingAllowed());
    EXPECT_EQ(table->selectionMode(), QAbstractItemView::ExtendedSelection);

    // Puts a selection in place so that the second click has something to clear.
    table->selectRow(0);
    console.pauseButton()->click();
    EXPECT_TRUE(m_logger->enabled());
    EXPECT_TRUE(table->selectionModel()->selectedRows().isEmpty()) << "running again clears the selection";
    ASSERT_TRUE(kestest::pumpUntil([&] { return messages(console).endsWith("Log started"); }));
}

// While entries are running the view ignores the wheel and stays at the newest row; once paused,
// the same gesture moves it. The 100 lines in a 200-pixel-high window make sure there is a range
// to scroll.
TEST_F(XVConsoleControllerTest, RunningTheWheelDoesNotScroll)
{
    for (int i = 0; i < 100; ++i)
        m_logger->logMessage(QStringLiteral("line %1").arg(i));
    XVConsoleController console;
    console.setLogger(m_logger);
    console.resize(400, 200);
    showAndWait(console);
    XVConsoleScrollView *table = console.consoleTableView();
    const int bottom = table->verticalScrollBar()->value();
    const QPointF at(20, 20);
    // A positive vertical angle of 120 is one wheel notch upwards, which would lower the bar's
    // value if it were obeyed.
    QWheelEvent up(at, table->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(table->viewport(), &up);
    EXPECT_EQ(table->verticalScrollBar()->value(), bottom);

    console.setPaused(true);
    QWheelEvent again(at, table->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(table->viewport(), &again);
    EXPECT_LT(table->verticalScrollBar()->value(), bottom);
}

TEST_F(XVConsoleControllerTest, CopyPutsTheSelectedRowsOnTheClipboardAsLines)
{
    XVConsoleController console;
    console.setLogger(m_logger);
    showAndWait(console);
    for (const char *text : {"alpha", "beta", "gamma", "delta"})
        m_logger->logMessage(text);
    // Five rows are "Log started" at 0 and then alpha, beta, gamma and delta at 1 to 4. The wait
    // fixes these numbers before rows are selected by index; a notice added by pausing comes after
    // them.
    ASSERT_TRUE(kestest::pumpUntil([&] { return console.model()->rowCount() == 5; }));
    console.setPaused(true);
    console.copy();
    EXPECT_TRUE(m_pasteboard->programWrites().isEmpty()) << "nothing selected, nothing copied";

    XVConsoleScrollView *table = console.consoleTableView();
    // Selected out of order: copied in row order.
    table->selectionModel()->select(console.model()->index(4, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->selectionModel()->select(console.model()->index(1, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->selectionModel()->select(console.model()->index(2, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Rows 4, 1 and 2 are selected by now and gamma at 3 is not, so the text must read alpha,
    // beta, delta.
    console.copy();
    ASSERT_EQ(m_pasteboard->items().size(), 1);
    const QString copied =
        QString::fromUtf8(m_pasteboard->items()[0].data(platform::kPasteboardPlainTextType).value_or(""));
    const QStringList lines = copied.split('\n');
    // Every copied row ends with a line break, the last one too, so three rows split into four
    // pieces with an empty one at the end.
    ASSERT_EQ(lines.size(), 4) << copied.toStdString();
    EXPECT_TRUE(lines[0].endsWith(" alpha"));
    EXPECT_TRUE(lines[1].endsWith(" beta"));
    EXPECT_TRUE(lines[2].endsWith(" delta"));
    EXPECT_TRUE(lines[3].isEmpty());
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d\\.\\d alpha$").match(lines[0]).hasMatch())
        << lines[0].toStdString();
}

// Clearing also removes the earlier "Log started" row. The count goes from two to one, not to
// zero, because the clearing itself is logged afterwards.
TEST_F(XVConsoleControllerTest, ClearingLeavesTheOneNotice)
{
    XVConsoleController console;
    console.setLogger(m_logger);
    showAndWait(console);
    m_logger->logMessage("something");
    ASSERT_TRUE(kestest::pumpUntil([&] { return console.model()->rowCount() == 2; }));
    console.clearButton()->click();
    ASSERT_TRUE(kestest::pumpUntil([&] { return console.model()->rowCount() == 1; }));
    EXPECT_EQ(messages(console), QStringList{"Log cleared"});
}

// Tenths are cut off, not rounded: 5.678 seconds shows as 05.6. The stamp is passed in UTC and
// must come out in local time, which a machine running in UTC cannot tell apart.
TEST_F(XVConsoleControllerTest, EntriesAreGreyTimeThenMessageBlueForNotices)
{
    const QDateTime time(QDate(2026, 1, 2), QTime(3, 4, 5, 678), Qt::LocalTime);
    const XVAttributedString normal =
        XVConsoleController::formatEntry({{XVLoggerTimestampKey, time.toUTC()},
                                          {XVLoggerMessageKey, "hello"},
                                          {XVLoggerTypeKey, XVLoggerTypeNormal}});
    EXPECT_EQ(normal.string(), "03:04:05.6 hello");
    ASSERT_EQ(normal.runs().size(), 2);
    EXPECT_EQ(normal.runs()[0].format.foreground().color(), QColor(Qt::gray));
    // No brush means the message sets no colour of its own and takes the view's text colour.
    EXPECT_EQ(normal.runs()[1].format.foreground().style(), Qt::NoBrush);

    // Without a timestamp there is no time part and no leading space, so the blue run is the
    // first.
    const XVAttributedString notice = XVConsoleController::formatEntry(
        {{XVLoggerMessageKey, "Log paused"}, {XVLoggerTypeKey, XVLoggerTypeSpecial}});
    EXPECT_EQ(notice.string(), "Log paused");
    EXPECT_EQ(notice.runs()[0].format.foreground().color(), QColor(Qt::blue));
}

TEST_F(XVConsoleControllerTest, TheWindowNamesTheProgramAndItsControls)
{
    XVConsoleController console;
    console.setLogger(m_logger);
    console.resize(640, 240);
    showAndWait(console);
    m_logger->logMessage("[INFO] KesAppDelegate: Start-up steps: migratePrefs, coreDataManager");
    // This message takes two rows, which with the notice and the line before makes the four
    // awaited below.
    m_logger->logMessage("Discovery:\n  text: <string of length 12>");
    ASSERT_TRUE(kestest::pumpUntil([&] { return console.model()->rowCount() == 4; }));
    console.setPaused(true);
    console.consoleTableView()->selectRow(1);
    EXPECT_TRUE(console.windowTitle().startsWith("Debug Console / "));
    // The label stays "Pause" even though the console is paused at this point.
    EXPECT_EQ(console.pauseButton()->text(), "Pause");
    EXPECT_EQ(console.clearButton()->text(), "Clear");
    EXPECT_EQ(console.logPrivateCheckBox()->text(), "Log User Text");
    // The box writes through to the defaults, so the setting is read back from the store and not
    // from the widget.
    console.logPrivateCheckBox()->click();
    EXPECT_TRUE(m_defaults->boolForKey("LogPrivateStrings"));

    // Lets pending layout and painting finish before the window is grabbed. The picture goes to a
    // fixed name in the temporary directory, so a later run overwrites it.
    kestest::pumpFor(50);
    const QString path = QDir::tempPath() + "/kestrix-debug-console.png";
    ASSERT_TRUE(console.grab().save(path));
    std::cout << "screenshot: " << path.toStdString() << std::endl;
}

} // namespace
