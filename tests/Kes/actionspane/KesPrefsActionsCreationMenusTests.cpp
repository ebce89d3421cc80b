// Where "New Folder" and "New Separator" put the new item, over a small outline with a hidden action at
// the end of the top level and a chain of folders six deep; the suggested folder name; the creation menu's
// items; the footer menu's check mark, folder chooser and message line against the settings services.

#include "Kes/actionspane/KesPrefsActionsCreationMenus.h"
#include "Kes/shell/KesPrefsServices.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Decodes as UTF-8, which the menu texts ending in "…" need.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Makes an outline row of kind 1 (action), 2 (folder) or 3 (separator). Each call makes a new
// object, and the outline below tells rows apart by pointer, so a second row with the same
// identifier would not be found as the first.
KesPrefsItemInfoPtr row(const QString &identifier, qint32 kind, const QString &displayName)
{
    return std::make_shared<KesPrefsItemInfo>(identifier, kind, QString(), QString(), displayName, QString(),
                                              nullptr, nullptr, QString(), QString(), nullptr, 0, true, true,
                                              true, true, true, true);
}

// The outline: top level "copy", folder "tools" (holding "spell" and "search"), a separator, folder "deep"
// holding d2 > d3 > d4 > d5 (each a folder, d5 five folders deep and holding "inner"), and one hidden
// action after them all, which only the layout index counts. Folders nest at most five deep.
class Outline {
public:
    // A parent has to be added before its children, because item() looks it up among the rows
    // added so far. The visible top level becomes copy 0, tools 1, sep 2, deep 3. The loop starts
    // at 2 because "deep" itself is the first level, which puts d5 exactly at the limit of five.
    Outline()
    {
        add(nullptr, row(s("copy"), 1, s("Copy")));
        add(nullptr, row(s("tools"), 2, s("Tools")));
        add(item("tools"), row(s("spell"), 1, s("Spell")));
        add(item("tools"), row(s("search"), 1, s("Search")));
        add(nullptr, row(s("sep"), 3, QString()));
        add(nullptr, row(s("deep"), 2, s("Deep")));
        QString parent = s("deep");
        for (int level = 2; level <= 5; ++level) {
            const QString name = s("d%1").arg(level);
            add(item(parent), row(name, 2, name));
            parent = name;
        }
        add(item("d5"), row(s("inner"), 1, s("Inner")));
    }

    // Gives null for an unknown identifier. Null also stands for the top level, so a misspelt
    // parent would put a row there without any error.
    KesPrefsItemInfoPtr item(const char *identifier) const { return m_items.value(s(identifier)); }
    KesPrefsItemInfoPtr item(const QString &identifier) const { return m_items.value(identifier); }

    // The functions hold a pointer to this outline and read its members when they are called, so
    // the outline must outlive them, and a change to the selection or the refusal flags counts
    // from the next call on.
    KesPrefsActionsCreationMenus::OutlineSeams seams()
    {
        KesPrefsActionsCreationMenus::OutlineSeams seams;
        seams.selectedItem = [this] {
            return selected;
        };
        seams.parentOf = [this](const KesPrefsItemInfoPtr &row) {
            // A row of the top level has a null parent, the same value the other functions take
            // for the top level.
            return m_parents.value(row);
        };
        seams.visibleChildren = [this](const KesPrefsItemInfoPtr &parent) {
            // With a null parent this is the top level. The hidden action is not in the list.
            return m_children.value(parent);
        };
        seams.isExpanded = [this](const KesPrefsItemInfoPtr &folder) {
            return expanded.contains(folder);
        };
        // The top level's end lies after its hidden action.
        seams.layoutIndex = [this](const KesPrefsItemInfoPtr &parent, qsizetype visibleIndex) -> qsizetype {
            // A negative index is how the insertion rule says that it found no place.
            if (refuseLayoutIndex)
                return -1;
            // Only the end of the top level shifts. With four visible rows, visible index 4
            // becomes layout index 5, while 0 to 3 and all indexes inside folders stay as they
            // are.
            return !parent && visibleIndex == m_children.value(nullptr).size() ? visibleIndex + 1
                                                                               : visibleIndex;
        };
        seams.remapToNestingLimit =
            [this](KesPrefsItemInfoPtr parent,
                   qsizetype index) -> std::optional<std::pair<KesPrefsItemInfoPtr, qsizetype>> {
            if (refuseNesting)
                return std::nullopt;
            // A folder placed in a parent five deep would be the sixth level, so the target climbs
            // to just after that parent and the old index is given up. With "inner" selected, (d5,
            // 1) becomes (d4, 1): d5 is child 0 of d4, plus one. d4 is four deep, so the loop
            // stops there. It always ends, as each turn takes away one level.
            while (parent && depth(parent) >= 5) {
                const KesPrefsItemInfoPtr up = m_parents.value(parent);
                index = m_children.value(up).indexOf(parent) + 1;
                parent = up;
            }
            return std::make_pair(parent, index);
        };
        return seams;
    }

    KesPrefsItemInfoPtr selected;
    // A folder that is not in this list counts as collapsed, so a new outline has them all closed.
    QList<KesPrefsItemInfoPtr> expanded;
    // Makes the nesting rule refuse outright, as if no level could take another folder. The
    // outline's real depth then plays no part.
    bool refuseNesting = false;
    bool refuseLayoutIndex = false;

private:
    // Keeps the three tables in step. Children stay in the order of the calls, and that order is
    // the visible index the tests count with.
    void add(const KesPrefsItemInfoPtr &parent, const KesPrefsItemInfoPtr &child)
    {
        m_items.insert(child->layoutItemIdentifier(), child);
        m_children[parent].append(child);
        m_parents.insert(child, parent);
    }
    // Counts the folder itself: 0 for the top level (null), 1 for "tools", and 5 for d5 by way of
    // d4, d3, d2 and "deep".
    int depth(KesPrefsItemInfoPtr folder) const
    {
        int levels = 0;
        for (; folder; folder = m_parents.value(folder))
            ++levels;
        return levels;
    }

    QHash<QString, KesPrefsItemInfoPtr> m_items;
    // The null key holds the rows of the top level.
    QHash<KesPrefsItemInfoPtr, QList<KesPrefsItemInfoPtr>> m_children;
    QHash<KesPrefsItemInfoPtr, KesPrefsItemInfoPtr> m_parents;
};

// Settings services in which only the sync switch, the folder and the message carry a state. The
// test sets these directly between one menu and the next; the other overrides return null, zero,
// empty values or bare actions, just to make the class complete.
class SyncServices : public KesPrefsServices {
public:
    bool syncOn = false;
    QString folder;
    // No value means there is nothing to report. An empty string is a different value, and the
    // footer test checks that it adds no line to the menu either.
    std::optional<QString> message;

    QString prefsAccessibilityInfoText() const override { return {}; }
    QString prefsAccessibilityInfoSymbol() const override { return {}; }
    QAction *prefsDebugConsoleMenuItem(QObject *parent) override { return new QAction(parent); }
    QAction *prefsDeveloperSettingsMenuItem(QObject *parent) override { return new QAction(parent); }
    QAction *prefsIconPickerMenuItem(QObject *parent) override { return new QAction(parent); }
    QAction *prefsQuitMenuItem(QObject *parent) override { return new QAction(parent); }
    void prefsOpenSoftwareUpdate() override {}
    std::shared_ptr<const KesLayoutSnapshot> prefsLayoutSnapshot() const override { return nullptr; }
    QList<KesActionProviderPtr> prefsActionProviders() const override { return {}; }
    KesActionProviderPtr prefsActionProviderWithIdentifier(const QString &) const override { return nullptr; }
    KesLayoutEditResultPtr prefsApplyLayoutEdit(const KesLayoutEditConstPtr &, KesErrorPtr *) override
    {
        return nullptr;
    }
    KesResolvedActionItemPtr prefsResolvedActionItemWithLayoutItemIdentifier(const QString &) const override
    {
        return nullptr;
    }
    std::shared_ptr<KesExtensionUpdating> prefsExtensionUpdater() const override { return nullptr; }
    bool prefsICloudSyncEnabled() const override { return syncOn; }
    void prefsSetICloudSyncEnabled(bool on) override { syncOn = on; }
    std::optional<QString> prefsICloudUnavailableMessage() const override { return message; }
    QString prefsSyncFolder() const override { return folder; }
    double prefsCleanupHorizonSeconds() const override { return 0; }
    std::shared_ptr<KesUpdatesController> prefsUpdatesController() const override { return nullptr; }
};

// What a menu item shows, as plain values. Comparing whole lists of these checks the number and
// order of the items together with their texts, shortcuts and states. Icons are not part of it and
// need their own check.
struct MenuLine {
    QString text;
    QString shortcut;
    bool enabled;
    bool checked;
    bool operator==(const MenuLine &) const = default;
};

// A separator has no text to compare, so it is written as "---". PortableText keeps the shortcut
// the same on every platform and in every language, and an item without a shortcut gives an empty
// string.
QList<MenuLine> lines(const QMenu *menu)
{
    QList<MenuLine> result;
    for (const QAction *action : menu->actions())
        result.append({action->isSeparator() ? s("---") : action->text(),
                       action->shortcut().toString(QKeySequence::PortableText), action->isEnabled(),
                       action->isChecked()});
    return result;
}

// Lets a failed comparison print readable lines, such as "No sync folder chosen [] disabled". It
// has to stay in the namespace of MenuLine, where GoogleTest's printer finds it through the
// argument's type.
std::ostream &operator<<(std::ostream &out, const MenuLine &line)
{
    return out << line.text.toStdString() << " [" << line.shortcut.toStdString() << "]"
               << (line.enabled ? "" : " disabled") << (line.checked ? " checked" : "");
}

} // namespace

// Each case names a selection and the place expected for a new item of the given kind. The index
// is the layout index, which counts hidden rows.
TEST(KesPrefsActionsCreationMenusTest, CreationTargets)
{
    const struct {
        const char *name;
        qint32 kind;
        const char *selected; // "" for none
        // Opens all the folders or none. It decides the place for a new folder: on the open
        // "tools" it goes inside at 0, on the closed one it goes after it, at 2, since "tools" is
        // at 1. A separator goes after the folder even when it is open.
        bool deepAndToolsExpanded;
        const char *parent; // "" for the top level
        qsizetype index;    // -1: refused
    } cases[] = {
        // Nothing selected: the very end of the top level, after its hidden action.
        {"folder, nothing selected", 2, "", false, "", 5},
        {"separator, nothing selected", 3, "", false, "", 5},
        {"folder on an expanded folder: its top", 2, "tools", true, "tools", 0},
        {"folder on a collapsed folder: after it", 2, "tools", false, "", 2},
        {"folder on an action in a folder: after it there", 2, "spell", true, "tools", 1},
        {"separator on a child: after it, inside", 3, "spell", true, "tools", 1},
        {"separator on an expanded folder: after it", 3, "tools", true, "", 2},
        {"separator on the last child", 3, "search", true, "tools", 2},
        // Inside a folder five levels deep, a folder goes up to just after that innermost folder.
        {"folder too deep: one level up", 2, "inner", true, "d4", 1},
        {"folder in the deepest folder: after it", 2, "d5", true, "d4", 1},
        {"separator in the deepest folder stays", 3, "inner", true, "d5", 1},
        {"an action cannot be created here", 1, "copy", false, "", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new outline for each case, so that no selection or open folder carries over to the
        // next.
        Outline outline;
        if (*c.selected)
            outline.selected = outline.item(c.selected);
        if (c.deepAndToolsExpanded)
            outline.expanded = {outline.item("tools"), outline.item("deep"), outline.item("d2"),
                                outline.item("d3"),    outline.item("d4"),   outline.item("d5")};
        const auto target = KesPrefsActionsCreationMenus::creationTargetForKind(c.kind, outline.seams());
        if (c.index < 0) {
            EXPECT_FALSE(target);
            continue;
        }
        // Stops the test here because the next lines read through the target.
        ASSERT_TRUE(target);
        // A null parent becomes a null string, which Qt treats as equal to the table's "" for the
        // top level.
        EXPECT_EQ(target->parent ? target->parent->layoutItemIdentifier() : QString(), s(c.parent));
        EXPECT_EQ(target->layoutChildIndex, c.index);
    }

    // Refused when no level takes one more folder, or when the insertion rule finds no layout index.
    Outline outline;
    outline.selected = outline.item("copy");
    // The same refusal stops a folder (kind 2) but not a separator (kind 3), so the nesting rule
    // is not applied to separators. The missing layout index set below stops the separator as
    // well.
    outline.refuseNesting = true;
    EXPECT_FALSE(KesPrefsActionsCreationMenus::creationTargetForKind(2, outline.seams()));
    EXPECT_TRUE(KesPrefsActionsCreationMenus::creationTargetForKind(3, outline.seams()));
    outline.refuseLayoutIndex = true;
    EXPECT_FALSE(KesPrefsActionsCreationMenus::creationTargetForKind(3, outline.seams()));
}

// The plain "Folder" counts as number one, and the lowest free number is suggested. In the second
// case " folder 2 " and "FOLDER 3" are taken despite their spaces and capitals, and the action
// counts like a folder, which leaves "Folder 4". With "Folder" and "Folder 3" in use, the gap at 2
// is filled.
TEST(KesPrefsActionsCreationMenusTest, SuggestedFolderNames)
{
    const struct {
        const char *name;
        QList<KesPrefsItemInfoPtr> items;
        const char *expected;
    } cases[] = {
        {"empty layout", {}, "Folder"},
        {"folders and an action take 1 to 3",
         {row(s("a"), 2, s("Folder")), row(s("b"), 2, s(" folder 2 ")), row(s("c"), 1, s("FOLDER 3"))},
         "Folder 4"},
        {"an action named Folder blocks the base", {row(s("a"), 1, s("Folder"))}, "Folder 2"},
        {"a gap is taken", {row(s("a"), 2, s("Folder")), row(s("c"), 2, s("Folder 3"))}, "Folder 2"},
        {"separators and empty names do not count",
         {row(s("a"), 3, s("Folder")), row(s("b"), 2, s("  "))},
         "Folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KesPrefsActionsCreationMenus::suggestedFolderName(c.items), s(c.expected));
    }
}

TEST(KesPrefsActionsCreationMenusTest, CreationMenuItemsRunTheirCommands)
{
    QStringList ran;
    QWidget owner;
    // The menu is declared after its owner and so is destroyed first, which also takes it off the
    // owner's list of children. The other way round, both the owner and the pointer would delete
    // it.
    std::unique_ptr<QMenu> menu(
        KesPrefsActionsCreationMenus::layoutCreationMenu(&owner, {[&] { ran << s("folder"); },
                                                                  [&] {
                                                                      ran << s("separator");
                                                                  }}));
    EXPECT_EQ(menu->objectName(), s("ActionsCreationMenu"));
    EXPECT_EQ(lines(menu.get()), (QList<MenuLine>{{s("New Folder"), s("Ctrl+N"), true, false},
                                                  {s("New Separator"), s("Ctrl+Alt+N"), true, false}}));
    for (QAction *action : menu->actions())
        EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
    // Triggered in reverse order, so that the record shows which command belongs to which item and
    // not merely that both ran.
    menu->actions()[1]->trigger();
    menu->actions()[0]->trigger();
    EXPECT_EQ(ran, (QStringList{s("separator"), s("folder")}));
}

// Builds a new menu for each state of the services and compares it line by line. The handlers only
// write down their names and leave the services alone, so the state changes only where the test
// sets it.
TEST(KesPrefsActionsCreationMenusTest, FooterMenuFollowsTheSyncState)
{
    SyncServices services;
    QStringList ran;
    QWidget owner;
    const KesPrefsActionsCreationMenus::FooterHandlers handlers{[&] { ran << s("extensions"); },
                                                                [&] { ran << s("sync"); },
                                                                [&] {
                                                                    ran << s("folder");
                                                                }};

    // Off, no folder: the reason shows as a disabled line at the end.
    services.message = s("No sync folder chosen");
    std::unique_ptr<QMenu> off(KesPrefsActionsCreationMenus::footerCommandMenu(&owner, services, handlers));
    EXPECT_EQ(off->objectName(), s("ActionsFooterMenu"));
    EXPECT_EQ(lines(off.get()), (QList<MenuLine>{{s("Manage Extensions…"), s("Ctrl+E"), true, false},
                                                 {s("---"), QString(), true, false},
                                                 {s("iCloud Sync"), QString(), true, false},
                                                 {s("Choose Sync Folder…"), QString(), true, false},
                                                 {s("No sync folder chosen"), QString(), false, false}}));
    // Triggers all five items, yet only three commands are recorded: the separator has none, and
    // the disabled message line does nothing. The order of the record ties each command to its
    // item.
    for (QAction *action : off->actions())
        action->trigger();
    EXPECT_EQ(ran, (QStringList{s("extensions"), s("sync"), s("folder")}));

    // On, with a folder and nothing to say: checked, the folder named, no message line.
    services.syncOn = true;
    services.folder = s("/home/ann/Sync");
    services.message = std::nullopt;
    // Compared with the first menu, the sync item is now checked, the folder item names the folder
    // in place of "Choose", and the message line is gone.
    std::unique_ptr<QMenu> on(KesPrefsActionsCreationMenus::footerCommandMenu(&owner, services, handlers));
    EXPECT_EQ(lines(on.get()),
              (QList<MenuLine>{{s("Manage Extensions…"), s("Ctrl+E"), true, false},
                               {s("---"), QString(), true, false},
                               {s("iCloud Sync"), QString(), true, true},
                               {s("Sync Folder: /home/ann/Sync…"), QString(), true, false}}));
    // An empty message is no reason either.
    services.message = QString();
    std::unique_ptr<QMenu> empty(KesPrefsActionsCreationMenus::footerCommandMenu(&owner, services, handlers));
    // The four items are the extensions, the separator, the sync switch and the folder. A fifth
    // would be a blank disabled line for the empty message.
    EXPECT_EQ(empty->actions().size(), 4);
}
