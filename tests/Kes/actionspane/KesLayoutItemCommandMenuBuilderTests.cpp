// The command menus of layout rows over the real coordinator: what each kind of row offers, checked
// and enabled as its values say, and what choosing an item changes in the layout.

#include "ActionsPaneCoordinatorSupport.h"

#include "Kes/actionspane/KesLayoutItemCommandMenuBuilder.h"

#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Edit = KesLayoutEdit;
using kestest::kCopy;
using kestest::kSearch;

/// "Title" per item, "[x]" when checked, "(off)" when disabled, "-" for a line, submenus in braces.
QString menuText(const QMenu *menu)
{
    QStringList parts;
    for (const QAction *action : menu->actions()) {
        // A separator is a QAction too, so it is handled first; otherwise it would be written as
        // an item with no title.
        if (action->isSeparator()) {
            parts.append("-");
            continue;
        }
        // The text holds the title and, after a tab, the shortcut: "Delete\tDel" is written as
        // "Delete<Del>".
        QString part = action->text().section('\t', 0, 0);
        if (!action->text().section('\t', 1).isEmpty())
            part += "<" + action->text().section('\t', 1) + ">";
        if (action->isChecked())
            part += "[x]";
        if (!action->isEnabled())
            part += "(off)";
        if (action->menu())
            part += "{" + menuText(action->menu()) + "}";
        parts.append(part);
    }
    return parts.join(" | ");
}

// Follows a path of titles such as "Show As/Text" through the submenus, comparing titles without
// their shortcuts. Returns null when a title is missing or when a step before the last has no
// submenu. The action still belongs to the menu, so it must not be used after the menu is gone.
QAction *findAction(const QMenu *menu, const QString &path)
{
    const QStringList steps = path.split('/');
    const QMenu *current = menu;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        QAction *found = nullptr;
        for (QAction *action : current->actions())
            if (action->text().section('\t', 0, 0) == steps[i])
                found = action;
        if (!found)
            return nullptr;
        if (i + 1 == steps.size())
            return found;
        current = found->menu();
        if (!current)
            return nullptr;
    }
    return nullptr;
}

class KesLayoutItemCommandMenuTest : public kestest::ActionsPaneStoreTest {
protected:
    // The layout is A1, F1 { A2 }, S1, F2 { S2 }. The base class must come first because it makes
    // the store and coordinator, and the rows are saved before the pane is made so that it starts
    // with them.
    void SetUp() override
    {
        ActionsPaneStoreTest::SetUp();
        addAction("A1", kCopy, "1000");
        Item folder = addFolder("F1", "2000");
        addAction("A2", kSearch, "1000", folder);
        addSeparator("S1", QString(), "3000");
        // Despite the variable's name F2 holds a separator, which shows that a separator alone
        // does not block deleting a folder.
        Item empty = addFolder("F2", "4000");
        addSeparator("S2", QString(), "1000", empty);
        save();
        makePane();
    }
    // The caller owns the menu. Its checks and enabled items belong to the moment of the call, so
    // ask again after each change.
    std::unique_ptr<QMenu> menuFor(const char *identifier)
    {
        return m_pane->menuForItem(m_pane->itemWithLayoutItemIdentifier(identifier));
    }
    void choose(const char *identifier, const char *path)
    {
        // The menu is kept in a local so that the action found in it is still alive when it is
        // triggered.
        const std::unique_ptr<QMenu> menu = menuFor(identifier);
        QAction *action = findAction(menu.get(), path);
        ASSERT_TRUE(action) << path;
        // Triggering a disabled action does nothing and reports nothing, so this is checked first.
        // A failed ASSERT leaves just this helper; the calling test goes on.
        ASSERT_TRUE(action->isEnabled()) << path;
        action->trigger();
    }
};

TEST_F(KesLayoutItemCommandMenuTest, EachKindOfRowOffersItsOwnCommands)
{
    // A built-in allows one instance and has no source or web page to show.
    EXPECT_EQ(menuText(menuFor("A1").get()),
              "Rename… | Icon{Change Icon… | Reset to Default Icon(off)} | Duplicate(off) | - | "
              "Delete<Del> | "
              "- | "
              "Enabled[x] | Show As{Icon[x] | Text} | - | Extension{Extension Info | New Instance(off) | "
              "View Source(off) | View Web Page(off)}");
    // F1 holds the action A2, so its delete command is off; F2 below has no action and can be
    // deleted.
    EXPECT_EQ(menuText(menuFor("F1").get()), "Rename… | Icon{Change Icon… | Reset to Default "
                                             "Icon(off)} | - | Delete Folder<Del>(off) | - | "
                                             "Show As{Icon[x] | Text}");
    EXPECT_EQ(menuText(menuFor("F2").get()),
              "Rename… | Icon{Change Icon… | Reset to Default Icon(off)} | - | Delete Folder<Del> | - | "
              "Show As{Icon[x] | Text}");
    // Neither insertion point is checked at the start, since at most one is chosen and a new
    // separator has none.
    EXPECT_EQ(menuText(menuFor("S1").get()),
              "Separator Style{Section Break[x] | Page Break} | - | Insert New Actions Above | "
              "Insert New Actions Below | - | Delete Separator<Del>");
    EXPECT_FALSE(m_pane->menuForItem(nullptr));
}

TEST_F(KesLayoutItemCommandMenuTest, ChoosingAnItemChangesTheLayoutAsOneUndoStep)
{
    // The cases share one layout and run in order, each starting from what the one before left.
    // S1's insertion point goes from none to below, back to none, then to above.
    const struct {
        const char *identifier;
        const char *path;
        const char *checked; // the item checked in the row's next menu; "" for none
        const char *undoName;
    } cases[] = {
        {"A1", "Enabled", "", "Enable/Disable"},
        {"A1", "Show As/Text", "Show As/Text", "Change Appearance"},
        {"A1", "Show As/Text", "Show As/Text", "Change Appearance"}, // the checked item again: no toggle
        {"S1", "Separator Style/Page Break", "Separator Style/Page Break", "Change Style"},
        {"S1", "Insert New Actions Below", "Insert New Actions Below", "Change Insertion Point"},
        {"S1", "Insert New Actions Below", "", "Change Insertion Point"}, // the checked point again: none
        {"S1", "Insert New Actions Above", "Insert New Actions Above", "Change Insertion Point"},
    };
    int steps = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        choose(c.identifier, c.path);
        // Every choice adds a step, even "Show As/Text" the second time, when the checked item
        // stays the same.
        EXPECT_EQ(m_undoStack->count(), ++steps);
        EXPECT_EQ(m_undoStack->undoText(), QString::fromUtf8(c.undoName));
        const std::unique_ptr<QMenu> next = menuFor(c.identifier);
        if (*c.checked) {
            EXPECT_TRUE(findAction(next.get(), c.checked)->isChecked());
        }
    }
    // Only A1 was disabled. S1 ends with the page break as style 1 and the insertion point above
    // as point 1.
    EXPECT_EQ(snapshotText().count("enabled=0"), 1);
    EXPECT_TRUE(
        snapshotText().contains("S1 kind=3 provider=nil content=nil options=nil name=nil icon=nil color=nil "
                                "shown=\"\" mode=3 style=1 point=1"))
        << snapshotText().toStdString();
    EXPECT_FALSE(findAction(menuFor("A1").get(), "Enabled")->isChecked());

    // Duplicate is offered for providers with several instances; the command itself copies any action.
    m_pane->duplicateLayoutItemCommand(m_pane->itemWithLayoutItemIdentifier("A1"));
    EXPECT_EQ(m_undoStack->undoText(), "Duplicate");
    // The copy's identifier is not known beforehand, but the copy becomes the selected row, so it
    // is read from the selection. It must stand right after A1.
    const QStringList selected = m_pane->selectedLayoutItemIdentifiers();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_TRUE(outlineText().startsWith("A1 " + selected[0] + "* F1")) << outlineText().toStdString();
}

TEST_F(KesLayoutItemCommandMenuTest, TheListKeysDeleteToggleAndOpenTheRowMenu)
{
    QWidget *window = m_pane->view()->window();
    QApplication::setActiveWindow(window);
    // Key handling depends on focus, which the outline gets only in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    KesActionsOutlineView *outline = m_pane->outlineView();
    outline->setFocus();
    select("A1");

    // Space toggles once however long it is held.
    QTest::keyClick(outline, Qt::Key_Space);
    // The last argument marks the press as an auto-repeat, which QTest::keyClick does not send.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
    QApplication::sendEvent(outline, &repeat);
    EXPECT_EQ(m_undoStack->count(), 1);
    EXPECT_EQ(snapshotText().count("enabled=0"), 1);

    for (const auto &[key, modifiers] :
         {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
        QTest::keyClick(outline, key, modifiers);
        // The menu may open after the key event returns, so the test waits for it instead of
        // looking at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return outline->openMenu() != nullptr; }));
        EXPECT_TRUE(findAction(outline->openMenu(), "Duplicate"));
        outline->openMenu()->close();
        // The menu must be gone before the next key, or the next wait would end at once on the old
        // menu.
        ASSERT_TRUE(QTest::qWaitFor([&] { return outline->openMenu() == nullptr; }));
    }

    QKeyEvent held(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(outline, &held);
    EXPECT_TRUE(m_pane->itemWithLayoutItemIdentifier("A1")) << "an auto-repeated Delete deletes nothing";
    QTest::keyClick(outline, Qt::Key_Delete);
    EXPECT_FALSE(m_pane->itemWithLayoutItemIdentifier("A1"));
    EXPECT_EQ(m_undoStack->undoText(), "Delete");
    // The selection moves on to the row that followed the deleted one.
    EXPECT_EQ(m_pane->selectedLayoutItemIdentifiers(), QStringList{"F1"});
    m_undoStack->undo();
    EXPECT_TRUE(m_pane->itemWithLayoutItemIdentifier("A1"));
}

TEST_F(KesLayoutItemCommandMenuTest, DeletingAFolderKeepsItsHiddenUnavailableActionsWhereItWas)
{
    // F2 holds a separator and two actions whose extension is not installed.
    Item folder = m_store->layoutItemWithIdentifier("F2");
    ASSERT_TRUE(folder);
    addAction("H1", "com.example.gone", "2000", folder);
    addAction("H2", "", "3000", folder);
    save();
    // The pane was made in SetUp, before H1 and H2 existed, so it has to read the layout again.
    m_pane->reloadActionsFromLayout();
    const QString before = snapshotText();
    ASSERT_TRUE(m_pane->deleteItem(m_pane->itemWithLayoutItemIdentifier("F2")));
    const QStringList roots = [&] {
        QStringList ids;
        // The snapshot is held in a local so that it outlives the loop over its root items.
        const auto snapshot = m_coordinator->layoutSnapshot();
        for (const auto &item : snapshot->rootItems())
            ids.append(item->identifier());
        return ids;
    }();
    // H1 and H2 take F2's place at the end of the top level in their old order, while the
    // separator S2 goes with the folder.
    EXPECT_EQ(roots, (QStringList{"A1", "F1", "S1", "H1", "H2"}));
    EXPECT_EQ(m_undoStack->count(), 3) << "one step for each moved action and one for the delete";
    // Moving H1, moving H2 and deleting F2 are separate steps, so three undos are needed to get
    // the earlier layout back.
    for (int i = 0; i < 3; ++i)
        m_undoStack->undo();
    EXPECT_EQ(snapshotText(), before);
}

} // namespace
