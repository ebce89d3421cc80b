// The menu button: a given menu's actions or a provider's, asked when the menu opens and for each key
// tried on it, emptied again once the menu has closed; disabled with nothing to show.

#include "Kes/prefs/KesCompatMenuButton.h"

#include "TestSupport.h"

#include <QAccessible>
#include <QMenu>
#include "PrefsTestInput.h"
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Separators become "-", so one list comparison checks titles, order and grouping together.
QStringList titlesOf(const QMenu *menu)
{
    QStringList titles;
    for (const QAction *action : menu->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return titles;
}

// A provider whose menu holds "Rename" (F2) and "Delete" (Ctrl+Backspace), counting calls and triggers.
struct CountingProvider {
    int calls = 0;
    QStringList triggered;
    // Read at each call, so a test can switch it after handing out the provider.
    bool empty = false;

    KesMenuProvider provider()
    {
        // The function keeps a pointer to this struct and may be called only while the struct
        // lives.
        return [this] {
            ++calls;
            // Each call builds a new menu and hands its ownership to the caller, so actions from
            // an earlier call are never reused.
            auto menu = std::make_unique<QMenu>();
            // The empty case is a menu without actions, not a null pointer, and it still counts as
            // a call.
            if (empty)
                return menu;
            QAction *rename = menu->addAction(QStringLiteral("Rename"));
            rename->setShortcut(QKeySequence(Qt::Key_F2));
            QObject::connect(rename, &QAction::triggered, [this] { triggered << QStringLiteral("Rename"); });
            menu->addSeparator();
            QAction *remove = menu->addAction(QStringLiteral("Delete"));
            remove->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backspace));
            QObject::connect(remove, &QAction::triggered, [this] { triggered << QStringLiteral("Delete"); });
            return menu;
        };
    }
};

class KesCompatMenuButtonTest : public ::testing::Test {
protected:
    QWidget window;
    KesCompatMenuButton *button =
        new KesCompatMenuButton(QIcon::fromTheme(QStringLiteral("open-menu")), QStringLiteral("Options"));

    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        // The layout makes the window the button's parent, so the button is destroyed with the
        // window and needs no delete.
        layout->addWidget(button);
        // The button takes keys only while it is visible, so the window has to be shown before the
        // key tests.
        window.show();
    }
};

TEST_F(KesCompatMenuButtonTest, IsAnIconOnlyInstantPopupWithAnAccessibleName)
{
    EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(button->menu(), button->managedMenu());
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr);
    // An icon-only button draws no text, so the title given to the constructor has to reach
    // assistive technology as the accessible name.
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Options"));
    EXPECT_FALSE(button->isEnabled()); // nothing to show yet
}

TEST_F(KesCompatMenuButtonTest, GivenMenuIsShownAndEnablesTheButtonOnlyWithActions)
{
    QMenu three;
    three.addAction(QStringLiteral("One"));
    three.addAction(QStringLiteral("Two"));
    three.addAction(QStringLiteral("Three"));
    button->syncWithMenu(&three);
    EXPECT_EQ(titlesOf(button->managedMenu()), (QStringList{"One", "Two", "Three"}));
    EXPECT_TRUE(button->isEnabled());

    QMenu empty;
    button->syncWithMenu(&empty);
    EXPECT_EQ(titlesOf(button->managedMenu()), QStringList{});
    EXPECT_FALSE(button->isEnabled());

    // Puts the button back to enabled first, so that the null menu is seen to disable it.
    button->syncWithMenu(&three);
    button->syncWithMenu(nullptr);
    EXPECT_FALSE(button->isEnabled());
    // A given menu stays when the button's menu closes.
    button->syncWithMenu(&three);
    button->resetManagedMenuToPlaceholder();
    EXPECT_EQ(titlesOf(button->managedMenu()).size(), 3);
    // The given menu still has its own actions, so showing them in the button did not take them
    // away.
    EXPECT_EQ(three.actions().size(), 3);
}

TEST_F(KesCompatMenuButtonTest, ProviderIsAskedWhenTheMenuOpensAndEmptiedAfterItCloses)
{
    CountingProvider counting;
    button->syncWithMenuProvider(counting.provider());
    // With a provider the button is enabled before anything is known about the contents, as the
    // provider has not been asked yet.
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(counting.calls, 0);
    EXPECT_EQ(titlesOf(button->managedMenu()), QStringList{});

    QMenu *menu = button->managedMenu();
    // popup() returns at once, unlike exec(), and announces the opening before it does. The
    // provider's call can therefore be checked on the next line without processing events.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    EXPECT_EQ(counting.calls, 1);
    EXPECT_EQ(titlesOf(menu), (QStringList{"Rename", "-", "Delete"}));
    menu->hide();
    // The reset is queued, after the chosen action has been sent.
    EXPECT_EQ(titlesOf(menu), (QStringList{"Rename", "-", "Delete"}));
    ASSERT_TRUE(kestest::pumpUntil([&] { return menu->actions().isEmpty(); }));
    // The menu is empty again, yet the button stays enabled because the provider can fill it next
    // time. A given menu without actions disables it instead.
    EXPECT_TRUE(button->isEnabled());

    button->syncWithMenuProvider(nullptr);
    EXPECT_FALSE(button->isEnabled());
}

TEST_F(KesCompatMenuButtonTest, ClickingOpensTheProvidedMenuAndItsChoiceIsPerformed)
{
    CountingProvider counting;
    button->syncWithMenuProvider(counting.provider());
    QStringList shown;
    // The tool button's menu runs its own loop until it closes: choose from inside it as a user would.
    QTimer::singleShot(0, [&] {
        QMenu *menu = button->managedMenu();
        // If the menu never appears, hiding it and returning keeps the keys below from being sent
        // to a closed menu.
        if (!kestest::pumpUntil([&] { return menu->isVisible(); })) {
            ADD_FAILURE() << "the menu did not open";
            menu->hide();
            return;
        }
        shown = titlesOf(menu);
        // The first Down selects "Rename". The second skips the separator and lands on "Delete",
        // which Return then triggers.
        prefstest::keyClick(menu, Qt::Key_Down);
        prefstest::keyClick(menu, Qt::Key_Down);
        prefstest::keyClick(menu, Qt::Key_Return);
    });
    // The click does not return until the menu has closed, so the timer has to be set beforehand.
    prefstest::click(button);
    EXPECT_EQ(shown, (QStringList{"Rename", "-", "Delete"}));
    // The choice arrives although the menu is emptied after closing, because the reset waits until
    // the action has been sent.
    EXPECT_EQ(counting.triggered, QStringList{"Delete"});
    EXPECT_EQ(counting.calls, 1);
    ASSERT_TRUE(kestest::pumpUntil([&] { return button->managedMenu()->actions().isEmpty(); }));
}

TEST_F(KesCompatMenuButtonTest, EmptyProvidedMenuDisablesTheButton)
{
    CountingProvider counting;
    counting.empty = true;
    button->syncWithMenuProvider(counting.provider());
    // Asks the provider without opening the menu. Only now is it known to have nothing to show, so
    // the button is disabled although a provider is set.
    button->reloadManagedMenuFromProvider();
    EXPECT_EQ(counting.calls, 1);
    EXPECT_FALSE(button->isEnabled());
}

TEST_F(KesCompatMenuButtonTest, EachKeyTriedAsksTheProviderAfreshAndLeavesTheMenuEmpty)
{
    CountingProvider counting;
    button->syncWithMenuProvider(counting.provider());
    EXPECT_TRUE(button->performKeyEquivalent(QKeyCombination(Qt::Key_F2)));
    EXPECT_TRUE(button->performKeyEquivalent(QKeyCombination(Qt::ControlModifier, Qt::Key_Backspace)));
    // The modifiers have to match exactly: Backspace without Ctrl and F2 with Shift both miss.
    EXPECT_FALSE(button->performKeyEquivalent(QKeyCombination(Qt::Key_Backspace)));
    EXPECT_FALSE(button->performKeyEquivalent(QKeyCombination(Qt::ShiftModifier, Qt::Key_F2)));
    // Misses count as well, since the provider has to be asked before the key can be compared.
    // Four keys make four calls but only two triggers.
    EXPECT_EQ(counting.calls, 4);
    EXPECT_EQ(counting.triggered, (QStringList{"Rename", "Delete"}));
    EXPECT_EQ(titlesOf(button->managedMenu()), QStringList{});

    // Hidden or disabled, the button takes no keys and asks nothing.
    button->hide();
    EXPECT_FALSE(button->performKeyEquivalent(QKeyCombination(Qt::Key_F2)));
    // Shown again, so that the next refusal can come only from the button being disabled.
    button->show();
    button->setEnabled(false);
    EXPECT_FALSE(button->performKeyEquivalent(QKeyCombination(Qt::Key_F2)));
    // Still the four calls from before, so both refusals came before the provider was asked.
    EXPECT_EQ(counting.calls, 4);
    EXPECT_EQ(counting.triggered.size(), 2);
}

TEST_F(KesCompatMenuButtonTest, KeysReachSubmenusButNotDisabledActions)
{
    QMenu menu;
    QAction *disabled = menu.addAction(QStringLiteral("Disabled"));
    // The disabled action comes first and has the same shortcut as the one in the submenu. The
    // search has to pass over it and go on into "More" instead of stopping at the first match.
    disabled->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    disabled->setEnabled(false);
    QMenu *more = menu.addMenu(QStringLiteral("More"));
    QAction *duplicate = more->addAction(QStringLiteral("Duplicate"));
    duplicate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    int duplicates = 0;
    QObject::connect(duplicate, &QAction::triggered, [&] { ++duplicates; });
    button->syncWithMenu(&menu);
    EXPECT_TRUE(button->performKeyEquivalent(QKeyCombination(Qt::ControlModifier, Qt::Key_D)));
    // Exactly one trigger, so the submenu's action ran once and the shared shortcut did not set it
    // off twice.
    EXPECT_EQ(duplicates, 1);
    // A given menu keeps its actions after a key.
    EXPECT_EQ(titlesOf(button->managedMenu()), (QStringList{"Disabled", "More"}));
}

} // namespace
