// The settings table keeps Return, Backspace, Delete and Space, with any modifiers, for its delegate: the
// table's own handling (activation, selection, type-ahead) and its parents never see them, with or without
// a delegate; other keys are handled as usual.

#include "Kes/prefs/KesTableListView.h"
#include "Kes/prefs/KesTableListViewDelegate.h"

#include "TestSupport.h"

#include <QKeyEvent>
#include <QStandardItemModel>
#include "PrefsTestInput.h"
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Each callback appends one word, so the list tells which callback ran, how often and in what
// order. A key delivered twice would show up as two entries.
class RecordingDelegate : public KesTableListViewDelegate {
public:
    QStringList calls;
    void tableViewReturnKeyPressed(KesTableListView *) override { calls << QStringLiteral("return"); }
    void tableViewDeleteKeyPressed(KesTableListView *) override { calls << QStringLiteral("delete"); }
    void tableViewForwardDeleteKeyPressed(KesTableListView *) override { calls << QStringLiteral("forward"); }
    void tableViewSpaceBarPressed(KesTableListView *) override { calls << QStringLiteral("space"); }
};

// The table's parent: what reaches it is what the table let through.
class KeyRecorder : public QWidget {
public:
    QList<int> keys;

protected:
    // keyClick sends the modifier keys as presses of their own around the key under test, so they
    // are left out. Otherwise a let-through Ctrl or Shift would look like a leaked key.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (!prefstest::isModifierKey(event->key()))
            keys << event->key();
    }
};

class KesTableListViewTest : public ::testing::Test {
protected:
    KeyRecorder window;
    // Created without a parent; adding it to the layout in SetUp hands it to window, which then
    // deletes it.
    KesTableListView *table = new KesTableListView;
    QStandardItemModel model{3, 1};
    int activations = 0;

    void SetUp() override
    {
        for (int row = 0; row < 3; ++row)
            model.setItem(row, 0, new QStandardItem(QStringLiteral("Row %1").arg(row)));
        table->setModel(&model);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::ExtendedSelection);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(table);
        QObject::connect(table, &QAbstractItemView::activated, [this] { ++activations; });
        // Showing comes before any keyClick, which posts its events to the window's native handle.
        window.show();
        table->setFocus();
        // The middle of three rows, so a stray move up or down would be visible. In this selection
        // mode it also selects the row, which gives the one selected row the tests count later.
        table->setCurrentIndex(model.index(1, 0));
    }
};

// A key and the word RecordingDelegate appends when that key reaches it.
struct KeptKey {
    Qt::Key key;
    const char *call;
};
// Backspace maps to the plain delete callback, and the Delete key to the forward one.
const KeptKey kKeptKeys[] = {{Qt::Key_Return, "return"},
                             {Qt::Key_Backspace, "delete"},
                             {Qt::Key_Delete, "forward"},
                             {Qt::Key_Space, "space"}};
const Qt::KeyboardModifiers kModifiers[] = {Qt::NoModifier, Qt::ControlModifier, Qt::ShiftModifier,
                                            Qt::AltModifier, Qt::ControlModifier | Qt::ShiftModifier};

TEST_F(KesTableListViewTest, KeptKeysGoToTheDelegateOnly)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    // The table keeps no strong reference, so the local pointer has to live until the end of the
    // test.
    table->setTableListDelegate(delegate);
    for (const KeptKey &kept : kKeptKeys) {
        for (const Qt::KeyboardModifiers modifiers : kModifiers) {
            SCOPED_TRACE(QKeySequence(QKeyCombination(modifiers, kept.key)).toString().toStdString());
            // Cleared before each press, so the comparison demands exactly one call for this
            // combination.
            delegate->calls.clear();
            prefstest::keyClick(table, kept.key, modifiers);
            EXPECT_EQ(delegate->calls, QStringList{QString::fromLatin1(kept.call)});
        }
    }
    // Never cleared in the loop, so this one check covers all 20 presses: four keys with five
    // modifier sets.
    EXPECT_EQ(window.keys, QList<int>{});
    EXPECT_EQ(activations, 0);
    // Ctrl+Space would have toggled the current row's selection.
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 1);
}

TEST_F(KesTableListViewTest, KeptKeysAreSwallowedWithoutADelegate)
{
    // First no delegate, then one with only the base class's callbacks. The list in the loop
    // header keeps that second one alive while the table is tested.
    for (const std::shared_ptr<KesTableListViewDelegate> &delegate :
         {std::shared_ptr<KesTableListViewDelegate>(), std::make_shared<KesTableListViewDelegate>()}) {
        table->setTableListDelegate(delegate);
        for (const KeptKey &kept : kKeptKeys) {
            for (const Qt::KeyboardModifiers modifiers : kModifiers) {
                SCOPED_TRACE(QKeySequence(QKeyCombination(modifiers, kept.key)).toString().toStdString());
                prefstest::keyClick(table, kept.key, modifiers);
            }
        }
    }
    EXPECT_EQ(window.keys, QList<int>{});
    EXPECT_EQ(activations, 0);
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 1);
    // Row 1 is still current, so none of the keys moved it.
    EXPECT_EQ(table->currentIndex().row(), 1);
}

TEST_F(KesTableListViewTest, OtherKeysKeepTheirOrdinaryHandling)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    table->setTableListDelegate(delegate);
    // From row 1 to row 2. The table consumes this key, so it is missing from the parent's list
    // below.
    prefstest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(table->currentIndex().row(), 2);
    prefstest::keyClick(table, Qt::Key_Enter); // keypad Enter is not Return: the table activates the row
    EXPECT_EQ(activations, 1);
    prefstest::keyClick(table, Qt::Key_Escape);
    // Enter reaches the parent even though it activated the row; handling a key here does not
    // always stop it from travelling on.
    EXPECT_EQ(window.keys, (QList<int>{Qt::Key_Enter, Qt::Key_Escape}));
    EXPECT_EQ(delegate->calls, QStringList{});
}

TEST_F(KesTableListViewTest, TheDelegateIsHeldWeakly)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    table->setTableListDelegate(delegate);
    // Drops the last strong reference, so the table's getter has to return null from here on.
    delegate.reset();
    EXPECT_EQ(table->tableListDelegate(), nullptr);
    // With the delegate gone the key must still be swallowed, just as if none had been set.
    prefstest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(window.keys, QList<int>{});
}

} // namespace
