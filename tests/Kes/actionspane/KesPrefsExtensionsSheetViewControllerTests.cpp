// The extensions sheet: its sort order and comparator, the status line for each updater state, the
// automatic-update item against the updater's own reading of the policy, the command menus, and the
// empty list.

#include "Kes/actionspane/KesPrefsExtensionsSheetViewController.h"

#include "Kes/popup/KesIcon.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/defaults/UserDefaults.h"
#include "XVKit/XVDefaults.h"

#include "TestSupport.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

using Status = KesExtensionUpdaterStatus;

// Builds a row with just what the tests vary. An invalid date stands for a row without a date, and
// the defaults describe a row with no update waiting that allows a new instance, its source and
// its web page.
KesPrefsExtensionRowInfoPtr row(const QString &identifier, const QString &name, const QDateTime &date,
                                quint64 rank, bool update = false, bool newInstance = true,
                                bool source = true, bool web = true)
{
    auto item = std::make_shared<KesPrefsItemInfo>(QString(), 1, identifier, name, name, QString(), nullptr,
                                                   nullptr, QString(), QString(), nullptr, 0, false, false,
                                                   false, true, false, false);
    // The flags go in by position and in another order than this helper takes them: new instance,
    // source, a fixed false, update, web page. Swapping two of them would still compile.
    return std::make_shared<KesPrefsExtensionRowInfo>(item, identifier, QStringLiteral("sub"), name, date,
                                                      rank, newInstance, source, false, update, web);
}

// Reduces rows to their identifiers, in order, so that a failed comparison prints readable names
// instead of pointers.
QStringList identifiers(const QList<KesPrefsExtensionRowInfoPtr> &rows)
{
    QStringList list;
    for (const auto &r : rows)
        list.append(r->providerIdentifier());
    return list;
}

/// "Title" or "Title (off)" per item, "-" for a separator, "[x]" before a checked one.
QStringList describe(const QMenu &menu)
{
    QStringList items;
    for (const QAction *action : menu.actions()) {
        // A separator gets an entry of its own, so positions in this list are the same as in
        // menu.actions(). The tests rely on that when they trigger an item by its number.
        if (action->isSeparator()) {
            items.append("-");
            continue;
        }
        items.append(QString(action->isChecked() ? "[x] " : "") + action->text() +
                     (action->isEnabled() ? "" : " (off)"));
    }
    return items;
}

// Gives each test its own settings, kept in memory, so that a sort order or policy stored by one
// test reaches neither the next test nor the settings on disk.
class KesPrefsExtensionsSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        XVDefaults::setDefaultsForTesting(std::make_shared<platform::UserDefaults>(
            std::make_shared<platform::MemoryDefaultsPersistence>()));
        // Must come after the replacement above, because it registers the fallback values with
        // whatever defaults() returns at that moment. These values answer for a key with nothing
        // stored.
        XVDefaults::defaults().registerDefaults(KesPrefsExtensionsSheetViewController::initialDefaults());
    }
    void TearDown() override { XVDefaults::setDefaultsForTesting(nullptr); }
};

TEST_F(KesPrefsExtensionsSheetTest, RowsSortByDateFirstAndByNameOnRequest)
{
    const QDateTime early(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime late(QDate(2026, 6, 1), QTime(0, 0), Qt::UTC);
    const QList<KesPrefsExtensionRowInfoPtr> rows = {
        row("builtin.copy", "Copy", QDateTime(), 4),
        row("old", "beta", early, KesPrefsExtensionRowInfo::kNoRank),
        row("builtin.search", "Search", QDateTime(), 1),
        row("new", "Alpha", late, KesPrefsExtensionRowInfo::kNoRank),
        row("same-b", "b same", early, KesPrefsExtensionRowInfo::kNoRank),
        row("same-a", "A same", early, KesPrefsExtensionRowInfo::kNoRank),
        row("waiting", "Zed", QDateTime(), KesPrefsExtensionRowInfo::kNoRank, true),
    };
    // First use sorts by date: updates first, later first, then rank, then name.
    EXPECT_EQ(KesPrefsExtensionsSheetViewController::currentSortOrder(), 1);
    // "waiting" leads because of its update, although it has no date. June comes before January.
    // The three January rows have no rank either, so the name decides, ignoring case: "A same", "b
    // same", "beta". The rows without a date come last, rank 1 before rank 4.
    EXPECT_EQ(identifiers(KesPrefsExtensionsSheetViewController::sortedRows(rows, 1)),
              QStringList({"waiting", "new", "same-a", "same-b", "old", "builtin.search", "builtin.copy"}));
    // By name neither the waiting update nor the date nor the rank counts. Case is ignored: a
    // plain comparison of characters would put "Copy" before "b same".
    EXPECT_EQ(identifiers(KesPrefsExtensionsSheetViewController::sortedRows(rows, 0)),
              QStringList({"same-a", "new", "same-b", "old", "builtin.copy", "builtin.search", "waiting"}));
    // A hand-set order other than 0 and 1 sorts by name.
    EXPECT_EQ(KesPrefsExtensionsSheetViewController::sortedRows(rows, 2),
              KesPrefsExtensionsSheetViewController::sortedRows(rows, 0));
}

TEST_F(KesPrefsExtensionsSheetTest, SortMenuChecksTheStoredOrderAndChoosingOneStoresIt)
{
    KesPrefsExtensionsSheetViewController sheet;
    // Neither row has a date, so sorting by date falls back on the rank and gives b, a, while
    // sorting by name gives a, b. The rows were chosen so that the two orders differ.
    sheet.configureWithRows({row("b", "B", QDateTime(), 1), row("a", "A", QDateTime(), 2)}, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(describe(*sheet.sortMenu()), QStringList({"Sort by Name", "[x] Sort by Date"}));
    EXPECT_EQ(identifiers(sheet.outlineView()->rows()), QStringList({"b", "a"}));
    // Choosing the item does two things that are checked separately: it stores the order and sorts
    // the list already on screen.
    sheet.sortMenu()->actions().at(0)->trigger();
    EXPECT_EQ(XVDefaults::defaults().integerForKey("ExtensionsSortOrder"), 0);
    EXPECT_EQ(identifiers(sheet.outlineView()->rows()), QStringList({"a", "b"}));
    // An unknown order is sorted by name, but the menu does not claim it: neither item is checked.
    XVDefaults::defaults().setInteger(2, "ExtensionsSortOrder");
    EXPECT_EQ(describe(*sheet.sortMenu()), QStringList({"Sort by Name", "Sort by Date"}));
}

TEST_F(KesPrefsExtensionsSheetTest, StatusLineForEachUpdaterState)
{
    using P = KesPrefsExtensionsSheetViewController::StatusPresentation;
    struct Case {
        Status status;
        qsizetype count;
        bool manual;
        P shown;
    };
    // The expected values are the text, the symbol, whether work is still going on, and the detail
    // text. Counts of 1 and more cover singular and plural. The last two cases repeat states that
    // do show something, this time for a check the user did not start, and expect an empty line.
    const QList<Case> cases = {
        {Status::Checking, 0, true, {"Checking…", "", true, ""}},
        {Status::Installing, 0, true, {"Installing…", "", true, ""}},
        {Status::UpToDate, 0, true, {"Up to date", "checkmark.circle", false, ""}},
        {Status::Updated, 1, true, {"1 extension updated", "checkmark.circle", false, ""}},
        {Status::Updated, 3, true, {"3 extensions updated", "checkmark.circle", false, ""}},
        {Status::UpdatesAvailable, 1, true, {"1 update available", "arrow.down.circle", false, ""}},
        {Status::UpdatesAvailable, 2, true, {"2 updates available", "arrow.down.circle", false, ""}},
        {Status::Error, 0, true, {"Update error", "exclamationmark.triangle", false, "manifest gone"}},
        {Status::Idle, 0, true, {}},
        {Status::UpdatesAvailable, 2, false, {}},
        {Status::Error, 0, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("status %1 count %2 manual %3")
                         .arg(int(c.status))
                         .arg(c.count)
                         .arg(c.manual)
                         .toStdString());
        // The error text is passed in for each state, not just for Error, so the cases also show
        // that it does not leak into the detail text of the others.
        EXPECT_EQ(KesPrefsExtensionsSheetViewController::statusPresentation(c.status, c.count,
                                                                            "manifest gone", c.manual),
                  c.shown);
    }
}

TEST_F(KesPrefsExtensionsSheetTest, UpdateAutomaticallyIsCheckedWheneverTheUpdaterInstallsByItself)
{
    // The updater installs under every policy but "off"; the item must not read off while it does.
    struct Case {
        QVariant stored;
        bool checked;
        QString afterToggle;
    };
    const QList<Case> cases = {
        {QString("auto"), true, "off"}, {QString("off"), false, "auto"}, {QVariant(), true, "off"},
        {QString("Auto"), true, "off"}, {QString("on"), true, "off"},
    };
    // One sheet serves all the cases. The menu is asked for again after each change of the policy,
    // so its check mark has to come from the setting as it is now.
    KesPrefsExtensionsSheetViewController sheet;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        // An invalid variant stands for a policy that was not stored. The key is then removed,
        // which also clears what the toggle of the previous case wrote.
        if (c.stored.isValid())
            XVDefaults::defaults().setString(c.stored.toString(), "ExtensionUpdatePolicy");
        else
            XVDefaults::defaults().removeObjectForKey("ExtensionUpdatePolicy");
        // Ties the table to the updater: "Auto", "on" and a missing value are all read as "auto",
        // so the check mark is compared with what the updater does and not with the stored text.
        EXPECT_EQ(KesExtensionUpdater::currentPolicy() == "auto", c.checked);
        const auto menu = sheet.updatesMenu();
        EXPECT_EQ(describe(*menu), QStringList({"Check for extension updates", "-",
                                                QString(c.checked ? "[x] " : "") + "Update automatically"}));
        // Item 2 is the toggle, since the separator takes position 1. Toggling writes "off" for
        // whatever counted as on, "on" and "Auto" included, and "auto" for "off".
        menu->actions().at(2)->trigger();
        EXPECT_EQ(XVDefaults::defaults().stringForKey("ExtensionUpdatePolicy"), c.afterToggle);
    }
}

TEST_F(KesPrefsExtensionsSheetTest, CommandMenusEnableWhatHasAHandlerAndRouteTheIdentifier)
{
    KesPrefsExtensionsSheetViewController sheet;
    QStringList calls;
    // Makes a handler that notes its own name and the identifier it was given. The name is
    // captured by value because the handler outlives this call; the list is shared by reference,
    // so all handlers write to the same one.
    const auto record = [&calls](const char *name) {
        return [&calls, name](const QString &identifier) {
            calls.append(QString(name) + ":" + identifier);
        };
    };
    // The handlers are told apart by position alone: information, new instance, source, web page.
    // Leaving the first of them null is what disables "Extension Info" below.
    sheet.configureWithRows({row("x", "X", QDateTime(), 1, false, false, true, false)}, nullptr, nullptr,
                            record("new"), record("source"), record("web"), nullptr, nullptr);
    // No info handler: the item is there, disabled; no new instance for this row.
    const auto menu = sheet.commandMenuForProviderIdentifier("x", false, true, false);
    EXPECT_EQ(describe(*menu), QStringList({"Extension Info (off)", "-", "New Instance (off)", "-",
                                            "View Source", "View Web Page (off)"}));
    // The shortcut is set on the item even though it is disabled here.
    EXPECT_EQ(menu->actions().at(0)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
    menu->actions().at(4)->trigger();
    EXPECT_EQ(calls, QStringList({"source:x"}));
    // An item whose represented object is unusable does nothing.
    menu->actions().at(4)->setData(QString());
    menu->actions().at(4)->trigger();
    EXPECT_EQ(calls, QStringList({"source:x"}));

    // Configuring the sheet again replaces rows and handlers together; this time the source
    // handler is the one left out.
    sheet.configureWithRows({row("x", "X", QDateTime(), 1)}, nullptr, record("info"), record("new"), nullptr,
                            record("web"), nullptr, nullptr);
    // All three flags are true, yet "View Source" is off: an item needs both its flag and a
    // handler to be enabled.
    EXPECT_EQ(
        describe(*sheet.commandMenuForProviderIdentifier("x", true, true, true)),
        QStringList({"Extension Info", "-", "New Instance", "-", "View Source (off)", "View Web Page"}));
    // Showing the information directly goes through the same handler as the menu item and passes
    // on the row's provider identifier.
    sheet.showInfoForRow(sheet.rows().first());
    EXPECT_EQ(calls.last(), "info:x");
}

TEST_F(KesPrefsExtensionsSheetTest, WithoutRowsTheListSaysSoAtTheHeightOfTenRows)
{
    KesPrefsExtensionsSheetViewController sheet;
    sheet.configureWithRows({}, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Without rows no list view is made at all, so code that uses outlineView() has to allow for
    // null.
    EXPECT_FALSE(sheet.outlineView());
    const auto *label = sheet.findChild<QLabel *>("KesExtensionsEmptyLabel");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "No extensions installed");
    // 360 for ten rows means 36 for each.
    EXPECT_EQ(label->parentWidget()->height(), 360);
    sheet.selectRowForProviderIdentifier("x"); // nothing to select, nothing breaks
}

} // namespace
