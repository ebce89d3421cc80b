// The key router of the settings windows: a shortcut of a visible button's closed menu performs its
// action and goes no further; a focused text field keeps its keys; in a list only the selected rows'
// menus are asked; windows the router does not serve are left alone.

#include "Kes/prefs/KesPrefsKeyRouter.h"

#include "Kes/prefs/KesCompatMenuButton.h"
#include "Kes/prefs/KesRowMenuProviding.h"
#include "Kes/prefs/KesTableListView.h"
#include "Kes/prefs/KesTableListViewDelegate.h"

#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStandardItemModel>
#include "PrefsTestInput.h"
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A focusable widget that records the keys it is given.
class KeyRecorder : public QWidget {
public:
    KeyRecorder() { setFocusPolicy(Qt::StrongFocus); }
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (!prefstest::isModifierKey(event->key()))
            keys << event->key();
    }
};

// The menu of a button or a row: "Duplicate" on Ctrl+D and "Move to Trash" on Delete (the other
// system's Command-Backspace), each trigger recorded with the menu's name.
KesMenuProvider recordingProvider(const QString &name, QStringList *log, int *calls)
{
    return [name, log, calls] {
        ++*calls;
        auto menu = std::make_unique<QMenu>();
        QAction *duplicate = menu->addAction(QStringLiteral("Duplicate"));
        duplicate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
        QObject::connect(duplicate, &QAction::triggered,
                         [name, log] { *log << name + QStringLiteral(" duplicate"); });
        QAction *trash = menu->addAction(QStringLiteral("Move to Trash"));
        trash->setShortcut(QKeySequence(Qt::Key_Delete));
        QObject::connect(trash, &QAction::triggered,
                         [name, log] { *log << name + QStringLiteral(" trash"); });
        return menu;
    };
}

// A list that paints its rows' buttons: every row has a menu named after the row.
class RowMenuList : public KesTableListView, public KesRowMenuProviding {
public:
    QStringList *log = nullptr;
    mutable QList<int> askedRows;
    mutable int calls = 0;

    KesMenuProvider rowMenuProvider(const QModelIndex &row) const override
    {
        askedRows << row.row();
        return recordingProvider(QStringLiteral("row %1").arg(row.row()), log, &calls);
    }
};

class ListKeys : public KesTableListViewDelegate {
public:
    QStringList calls;
    void tableViewForwardDeleteKeyPressed(KesTableListView *) override { calls << QStringLiteral("forward"); }
};

class KesPrefsKeyRouterTest : public ::testing::Test {
protected:
    QWidget window;
    KesPrefsKeyRouter router;
    QStringList log;
    int buttonCalls = 0;
    KesCompatMenuButton *button = new KesCompatMenuButton(QIcon(), QStringLiteral("Options"));
    KeyRecorder *plain = new KeyRecorder;
    RowMenuList *list = new RowMenuList;
    QStandardItemModel model{3, 1};
    std::shared_ptr<ListKeys> listKeys = std::make_shared<ListKeys>();

    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(button);
        layout->addWidget(plain);
        layout->addWidget(list);
        button->syncWithMenuProvider(recordingProvider(QStringLiteral("button"), &log, &buttonCalls));
        list->log = &log;
        list->setModel(&model);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setTableListDelegate(listKeys);
        router.addWindow(&window);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(kestest::pumpUntil([&] { return window.isActiveWindow(); }));
    }

    void focus(QWidget *widget)
    {
        widget->setFocus();
        ASSERT_TRUE(kestest::pumpUntil([&] { return widget->hasFocus(); }));
    }
};

QStringList titlesOfGiven(const KesCompatMenuButton *button)
{
    QStringList titles;
    for (const QAction *action : button->managedMenu()->actions())
        titles << action->text();
    return titles;
}

TEST_F(KesPrefsKeyRouterTest, ShortcutOfAClosedMenuPerformsItsActionAndIsSwallowed)
{
    focus(plain);
    prefstest::keyClick(plain, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(log, QStringList{"button duplicate"});
    EXPECT_EQ(buttonCalls, 1);
    EXPECT_EQ(plain->keys, QList<int>{});
    EXPECT_EQ(button->managedMenu()->actions().size(), 0);

    // A key no menu has goes on to the focused widget, after asking the provider once.
    prefstest::keyClick(plain, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(plain->keys, QList<int>{Qt::Key_E});
    EXPECT_EQ(buttonCalls, 2);
    EXPECT_EQ(log.size(), 1);
}

TEST_F(KesPrefsKeyRouterTest, RoutedKeysComeBeforeTheKeysAFocusedListKeeps)
{
    // The list keeps Delete for itself: a window's own key handling would never see it.
    model.setItem(0, 0, new QStandardItem(QStringLiteral("A")));
    focus(list);
    prefstest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(log, QStringList{"button trash"});
    EXPECT_EQ(listKeys->calls, QStringList{});
}

TEST_F(KesPrefsKeyRouterTest, TextFieldsKeepTheirKeys)
{
    auto *line = new QLineEdit;
    auto *plainText = new QPlainTextEdit;
    auto *rich = new QTextEdit;
    auto *spin = new QSpinBox;
    auto *sequence = new QKeySequenceEdit;
    const QList<QWidget *> fields{line, plainText, rich, spin, sequence};
    for (QWidget *field : fields)
        window.layout()->addWidget(field);
    // A given menu keeps its actions while closed: Qt must not perform them behind the field's back either.
    QMenu given;
    QAction *duplicate = given.addAction(QStringLiteral("Duplicate"));
    duplicate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    QObject::connect(duplicate, &QAction::triggered, [this] { log << QStringLiteral("given duplicate"); });
    auto *givenButton = new KesCompatMenuButton(QIcon(), QStringLiteral("Given"));
    givenButton->syncWithMenu(&given);
    window.layout()->addWidget(givenButton);
    for (QWidget *field : fields) {
        SCOPED_TRACE(field->metaObject()->className());
        focus(field);
        QWidget *target = QApplication::focusWidget();
        prefstest::keyClick(target, Qt::Key_D, Qt::ControlModifier);
        prefstest::keyClick(target, Qt::Key_Delete);
    }
    EXPECT_EQ(log, QStringList{});
    EXPECT_EQ(buttonCalls, 0);
}

TEST_F(KesPrefsKeyRouterTest, HiddenDisabledAndUnservedButtonsTakeNoKeys)
{
    focus(plain);
    button->hide();
    prefstest::keyClick(plain, Qt::Key_D, Qt::ControlModifier);
    button->show();
    button->setEnabled(false);
    prefstest::keyClick(plain, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(buttonCalls, 0);
    EXPECT_EQ(plain->keys, (QList<int>{Qt::Key_D, Qt::Key_D}));

    button->setEnabled(true);
    router.removeWindow(&window);
    prefstest::keyClick(plain, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(buttonCalls, 0);
    EXPECT_EQ(log, QStringList{});
    EXPECT_EQ(plain->keys.size(), 3);
}

TEST_F(KesPrefsKeyRouterTest, AGivenMenuTakesKeysOnlyWhileItsButtonIsVisibleAndEnabled)
{
    QMenu given;
    QAction *reset = given.addAction(QStringLiteral("Reset"));
    reset->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    QObject::connect(reset, &QAction::triggered, [this] { log << QStringLiteral("given reset"); });
    auto *givenButton = new KesCompatMenuButton(QIcon(), QStringLiteral("Given"));
    givenButton->syncWithMenu(&given);
    window.layout()->addWidget(givenButton);
    focus(plain);

    givenButton->hide();
    prefstest::keyClick(plain, Qt::Key_G, Qt::ControlModifier);
    givenButton->show();
    givenButton->setEnabled(false);
    prefstest::keyClick(plain, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(log, QStringList{});
    EXPECT_EQ(plain->keys, (QList<int>{Qt::Key_G, Qt::Key_G}));

    givenButton->setEnabled(true);
    prefstest::keyClick(plain, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(log, QStringList{"given reset"});
    EXPECT_EQ(plain->keys.size(), 2);
    EXPECT_EQ(titlesOfGiven(givenButton), QStringList{"Reset"});
}

TEST_F(KesPrefsKeyRouterTest, ListsAnswerForTheirSelectedRowsOnlyInOrder)
{
    for (int row = 0; row < 3; ++row)
        model.setItem(row, 0, new QStandardItem(QStringLiteral("Row %1").arg(row)));
    button->syncWithMenuProvider(nullptr); // only the list's rows have menus now
    focus(list);

    prefstest::keyClick(list, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(list->askedRows, QList<int>{});
    EXPECT_EQ(log, QStringList{});

    list->selectionModel()->select(model.index(2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list->selectionModel()->select(model.index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    prefstest::keyClick(list, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(list->askedRows, QList<int>{1});
    EXPECT_EQ(log, QStringList{"row 1 duplicate"});

    // A key none of the selected rows has asks each of them, and none of the others.
    list->askedRows.clear();
    prefstest::keyClick(list, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(list->askedRows, (QList<int>{1, 2}));
    EXPECT_EQ(log.size(), 1);
}

TEST_F(KesPrefsKeyRouterTest, ASheetIsServedForItsOwnKeys)
{
    // A sheet is a window of its own inside the settings window: its buttons answer its keys only.
    QWidget sheet(&window, Qt::Sheet | Qt::Window);
    QStringList sheetLog;
    int sheetCalls = 0;
    auto *sheetButton = new KesCompatMenuButton(QIcon(), QStringLiteral("Sheet options"), &sheet);
    sheetButton->syncWithMenuProvider(recordingProvider(QStringLiteral("sheet"), &sheetLog, &sheetCalls));
    auto *sheetFocus = new KeyRecorder;
    auto *layout = new QVBoxLayout(&sheet);
    layout->addWidget(sheetButton);
    layout->addWidget(sheetFocus);
    router.addWindow(&sheet);
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(kestest::pumpUntil([&] { return sheet.isActiveWindow(); }));
    focus(sheetFocus);

    prefstest::keyClick(sheetFocus, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(sheetLog, QStringList{"sheet duplicate"});
    EXPECT_EQ(buttonCalls, 0);
    EXPECT_EQ(log, QStringList{});

    window.activateWindow();
    ASSERT_TRUE(kestest::pumpUntil([&] { return window.isActiveWindow(); }));
    focus(plain);
    prefstest::keyClick(plain, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(log, QStringList{"button duplicate"});
    EXPECT_EQ(sheetCalls, 1);
}

} // namespace
