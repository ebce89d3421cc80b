// The app and website rule sheets over a real rules controller on settings of the test's own: what the
// rows show, the canonical form an edited website rule is stored in, where the selection goes after a
// removal, which recent applications the add menu offers, the application chooser, and the table
// following every writer of the lists. Keys and clicks go through the window system's entry points.

#include "Kes/prefs/KesPrefsRuleSheetViewController.h"

#include "Kes/capture/KesRulesController.h"
#include "Kes/prefs/KesPrefsAppChooser.h"
#include "Kes/prefs/KesTableListView.h"
#include "XVKit/XVConfig.h"
#include "XVKit/XVDefaults.h"

#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/workspace/fake/FakeWorkspace.h"

#include "PrefsTestInput.h"
#include "TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// Text is decoded as UTF-8 because the expected strings hold characters outside ASCII, such as the
// warning sign and the ellipsis in "Other…".
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Website rows are rich text, so comparing them raw would tie the tests to tags and entities. A
// round trip through a document leaves the words a user reads, with quotes as plain characters.
QString plainText(const QString &richText)
{
    QTextDocument document;
    document.setHtml(richText);
    return document.toPlainText();
}

// The tests look only at whether an icon is null, so any filled pixmap will do.
QIcon solidIcon(Qt::GlobalColor color)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// Each test gets its own in-memory settings, fake workspace and rules controller. The sheet is not
// built in SetUp: a test first seeds m_rules and m_recent, then calls show(), and afterwards
// compares the rows on screen with the stored lists.
class KesPrefsRuleSheetTest : public ::testing::Test {
protected:
    // The same object is installed as the program's defaults and kept here, so a test can read
    // what the controller really stored, or write a key without going through the controller.
    std::shared_ptr<platform::UserDefaults> m_defaults =
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>());
    std::shared_ptr<platform::FakeWorkspace> m_workspace = std::make_shared<platform::FakeWorkspace>();
    std::shared_ptr<KesRulesController> m_rules;
    // The sheet gets a callback that reads this member when called, not a copy taken when the
    // sheet was built.
    QStringList m_recent;
    std::unique_ptr<KesPrefsRuleSheetViewController> m_sheet;

    // The order matters: the defaults and the workspace are installed first, because the
    // controller is built on the defaults controller that XVDefaults hands out at that moment.
    void SetUp() override
    {
        XVDefaults::setDefaultsForTesting(m_defaults);
        platform::Workspace::setShared(m_workspace);
        // This program, as the workspace names it, is never offered as a rule.
        m_workspace->launch(
            {qint32(QCoreApplication::applicationPid()), s("org.example.Kestrix"), s("Kestrix"), {}, false});
        // The identifier "code" is named "Visual Editor" on purpose. Sorted by identifier it would
        // come first, sorted by name it comes after "Text Editor", so the expected lists tell the
        // two orders apart.
        m_workspace->setInstalled({s("org.gnome.TextEditor"), s("Text Editor"), {}, {}, {}});
        m_workspace->setInstalled({s("firefox"), s("Firefox"), {}, {}, {}});
        m_workspace->setInstalled({s("xterm"), s("XTerm"), {}, {}, {}});
        m_workspace->setInstalled({s("code"), s("Visual Editor"), {}, {}, {}});
        // Only this application has an icon, which lets the tests check both a row with one and a
        // row without.
        m_workspace->setIcon(s("firefox"), solidIcon(Qt::red));
        m_rules = std::make_shared<KesRulesController>(XVDefaults::defaultsController());
    }

    // The sheet goes first, since it shares the controller and its callback points into this
    // fixture. The shared workspace and defaults are cleared last, so that the next test does not
    // inherit them.
    void TearDown() override
    {
        m_sheet.reset();
        m_rules.reset();
        platform::Workspace::setShared(nullptr);
        XVDefaults::setDefaultsForTesting(nullptr);
        XVClearConfigForTesting();
    }

    // Builds a sheet and waits until its window is active, as shortcuts and key presses depend on
    // that. A second call replaces the sheet and destroys the earlier one, so a reference returned
    // before must not be used afterwards.
    KesPrefsRuleSheetViewController &show(const QString &identifier)
    {
        m_sheet = std::make_unique<KesPrefsRuleSheetViewController>(identifier, m_rules,
                                                                    [this] { return m_recent; });
        m_sheet->show();
        m_sheet->activateWindow();
        kestest::pumpUntil([this] { return m_sheet->isVisible() && m_sheet->isActiveWindow(); });
        QApplication::processEvents();
        return *m_sheet;
    }

    // Read from the settings rather than from the controller, so a match proves that the change
    // was written. The order is that of storage, which for apps differs from the order of the
    // rows.
    QStringList storedWebsites() const
    {
        return m_defaults->objectForKey(KesRulesWebsitesListKey).toStringList();
    }
    QStringList storedApps() const { return m_defaults->objectForKey(KesRulesAppsListKey).toStringList(); }

    // Gives the visible text of either kind of sheet: website rows carry a label with rich text,
    // and where there is no label the text comes from the table's model.
    QStringList rowTexts() const
    {
        QStringList texts;
        for (int row = 0; row < m_sheet->numberOfRows(); ++row) {
            if (QLabel *label = m_sheet->websiteLabelForRow(row))
                texts.append(plainText(label->text()));
            else
                texts.append(m_sheet->tableView()->model()->index(row, 0).data().toString());
        }
        return texts;
    }

    // Types the text into the rule field and presses Return there.
    void typeRule(const QString &text)
    {
        // A row must already be in editing. The assertion ends only this helper, not the test that
        // called it.
        QLineEdit *field = m_sheet->editingField();
        ASSERT_NE(field, nullptr);
        field->selectAll();
        // insert() replaces the selected text, so after selectAll() the old rule is gone. With an
        // empty string it just deletes the selection, which is how the tests clear a rule.
        field->insert(text);
        prefstest::keyClick(field, Qt::Key_Return);
        QApplication::processEvents();
    }
};

TEST_F(KesPrefsRuleSheetTest, WebsiteRowsShowTheRuleKindAsASmallGreyPrefix)
{
    KesPrefsRuleSheetViewController &sheet = show(KesPrefsRuleSheetViewController::WebsitesSheetIdentifier);
    struct Case {
        const char *rule;
        const char *shown;
    };
    // One rule for each wording: a path gives a prefix match, a dotted name a domain with its
    // subdomains, a name without dots or a numeric address a single host. A wildcard and an ftp
    // address are invalid and are quoted whole.
    const Case cases[] = {
        {"example.com/docs", "Starts with example.com/docs"},
        {"example.com", "Domain example.com and subdomains"},
        {"intranet", "Host intranet"},
        {"10.0.0.7", "Host 10.0.0.7"},
        {"*.example.com", "⚠️ Invalid \"*.example.com\""},
        {"ftp://files.example.com", "⚠️ Invalid \"ftp://files.example.com\""},
    };
    for (const Case &c : cases) {
        const QString html = sheet.displayStringForMatcher(s(c.rule));
        EXPECT_EQ(plainText(html), s(c.shown)) << c.rule;
        // The prefix is smaller than the rest, and greyer.
        QTextDocument document;
        document.setHtml(html);
        // Each run of equal formatting is one entry here: the first is the prefix, the second the
        // start of the rest. At least two must exist before they are compared by index.
        const QTextBlock block = document.firstBlock();
        const QList<QTextLayout::FormatRange> formats = block.textFormats();
        ASSERT_GE(formats.size(), 2) << c.rule;
        EXPECT_LT(formats.at(0).format.font().pointSizeF(), formats.at(1).format.font().pointSizeF())
            << c.rule;
        const QColor prefix = formats.at(0).format.foreground().color();
        // Grey is checked as partial transparency, not as one fixed colour.
        EXPECT_LT(prefix.alpha(), 255) << c.rule;
        EXPECT_NE(prefix, formats.at(1).format.foreground().color()) << c.rule;
    }
}

TEST_F(KesPrefsRuleSheetTest, AnEditedWebsiteRuleIsStoredInCanonicalFormAndAnEmptyOneIsRemoved)
{
    KesPrefsRuleSheetViewController &sheet = show(KesPrefsRuleSheetViewController::WebsitesSheetIdentifier);
    EXPECT_EQ(sheet.numberOfRows(), 0);

    // Ctrl+N adds a rule and puts its row into editing at once.
    prefstest::keyClick(&sheet, Qt::Key_N, Qt::ControlModifier);
    // A button's shortcut presses it the way a click does, a moment later.
    ASSERT_TRUE(kestest::pumpUntil([&sheet] { return sheet.editingField() != nullptr; }));
    // The outer spaces go and the host becomes lower case, but the path keeps its capital: "
    // Example.COM/Docs " is stored as "example.com/Docs".
    typeRule(s("  Example.COM/Docs "));
    EXPECT_EQ(storedWebsites(), QStringList{s("example.com/Docs")});
    EXPECT_EQ(rowTexts(), QStringList{s("Starts with example.com/Docs")});
    EXPECT_EQ(sheet.selectedRows(), QList<int>{0});
    EXPECT_EQ(sheet.editingField(), nullptr);

    // A rule the matcher cannot read stays as typed, shown as invalid.
    sheet.addRows();
    // The capital B must survive: an unreadable rule is not partly normalised, so the user finds
    // the text as it was typed.
    typeRule(s("*.Bad"));
    EXPECT_EQ(storedWebsites(), (QStringList{s("example.com/Docs"), s("*.Bad")}));
    EXPECT_EQ(rowTexts(), (QStringList{s("Starts with example.com/Docs"), s("⚠️ Invalid \"*.Bad\"")}));
    EXPECT_EQ(sheet.selectedRows(), QList<int>{1});

    // Return on a selected row edits it; typing a rule already listed merges the two.
    sheet.selectRows({1});
    prefstest::keyClick(sheet.tableView(), Qt::Key_Return);
    ASSERT_NE(sheet.editingField(), nullptr);
    // The field holds the stored rule, not the row's wording with its prefix or warning sign.
    EXPECT_EQ(sheet.editingField()->text(), s("*.Bad"));
    // In canonical form this equals the rule in row 0, so the list shrinks from two to one. The
    // selection has to move to the surviving row 0, as row 1 no longer exists.
    typeRule(s("EXAMPLE.com/Docs"));
    EXPECT_EQ(storedWebsites(), QStringList{s("example.com/Docs")});
    EXPECT_EQ(sheet.selectedRows(), QList<int>{0});

    // Escape gives the typing up: the rule stays as stored.
    sheet.editRowAtIndex(0);
    sheet.editingField()->setText(s("other.org"));
    // Escape must end the edit only: nothing is stored and the sheet stays open.
    prefstest::keyClick(sheet.editingField(), Qt::Key_Escape);
    EXPECT_EQ(storedWebsites(), QStringList{s("example.com/Docs")});
    EXPECT_TRUE(sheet.isVisible());

    // Clearing the only rule removes it, and nothing is left selected.
    sheet.editRowAtIndex(0);
    typeRule(QString());
    EXPECT_TRUE(storedWebsites().isEmpty());
    EXPECT_EQ(sheet.numberOfRows(), 0);
    EXPECT_TRUE(sheet.selectedRows().isEmpty());
}

TEST_F(KesPrefsRuleSheetTest, ClearingARuleAmongOthersSelectsTheSameRowAtMostTheLast)
{
    m_rules->setWebsites({s("a.com"), s("b.com"), s("c.com")});
    KesPrefsRuleSheetViewController &sheet = show(KesPrefsRuleSheetViewController::WebsitesSheetIdentifier);
    // Clearing row 1 of three leaves a.com and c.com, and row 1 is now c.com. Clearing row 1 again
    // leaves one row, so the selection falls back to 0, the last row there is.
    sheet.editRowAtIndex(1);
    typeRule(QString());
    EXPECT_EQ(storedWebsites(), (QStringList{s("a.com"), s("c.com")}));
    EXPECT_EQ(sheet.selectedRows(), QList<int>{1});
    sheet.editRowAtIndex(1);
    typeRule(QString());
    EXPECT_EQ(storedWebsites(), QStringList{s("a.com")});
    EXPECT_EQ(sheet.selectedRows(), QList<int>{0});
}

TEST_F(KesPrefsRuleSheetTest, RemovalSelectsTheRowBeforeOrForForwardDeleteTheRowAfter)
{
    struct Case {
        QList<int> selected;
        Qt::Key key;
        QStringList left;
        QList<int> selection;
    };
    const QStringList rules{s("a.com"), s("b.com"), s("c.com"), s("d.com")};
    // Backspace selects the row before the first removed one, but never less than 0: removing {1,
    // 2} gives 0. Delete selects the row that moves into the gap, at most the last: removing {1,
    // 2} gives 1, now d.com, while removing {3} gives 2. Removing all rows leaves no selection,
    // and with no selection nothing is removed.
    const Case cases[] = {
        {{3}, Qt::Key_Backspace, {s("a.com"), s("b.com"), s("c.com")}, {2}},
        {{0}, Qt::Key_Delete, {s("b.com"), s("c.com"), s("d.com")}, {0}},
        {{0}, Qt::Key_Backspace, {s("b.com"), s("c.com"), s("d.com")}, {0}},
        {{3}, Qt::Key_Delete, {s("a.com"), s("b.com"), s("c.com")}, {2}},
        {{1, 2}, Qt::Key_Backspace, {s("a.com"), s("d.com")}, {0}},
        {{1, 2}, Qt::Key_Delete, {s("a.com"), s("d.com")}, {1}},
        {{0, 1, 2, 3}, Qt::Key_Delete, {}, {}},
        {{}, Qt::Key_Backspace, rules, {}},
    };
    for (const Case &c : cases) {
        // The full list and a new sheet for every case keep the removals and selections of one
        // from reaching the next.
        m_rules->setWebsites(rules);
        KesPrefsRuleSheetViewController &sheet =
            show(KesPrefsRuleSheetViewController::WebsitesSheetIdentifier);
        sheet.selectRows(c.selected);
        sheet.tableView()->setFocus();
        prefstest::keyClick(sheet.tableView(), c.key);
        EXPECT_EQ(storedWebsites(), c.left) << c.selected.size() << " " << c.key;
        EXPECT_EQ(sheet.selectedRows(), c.selection) << c.selected.size() << " " << c.key;
    }
}

TEST_F(KesPrefsRuleSheetTest, RemoveIsEnabledExactlyWhenRowsAreSelected)
{
    m_rules->addApps({s("xterm"), s("firefox")});
    KesPrefsRuleSheetViewController &sheet = show(KesPrefsRuleSheetViewController::AppsSheetIdentifier);
    QApplication::processEvents();
    EXPECT_FALSE(sheet.removeButton()->isEnabled());
    // Row 1 is XTerm by name, although xterm is stored first. Removal therefore has to go by the
    // row's identifier; using the row number as a list index would drop firefox.
    sheet.selectRows({1});
    QApplication::processEvents();
    EXPECT_TRUE(sheet.removeButton()->isEnabled());
    prefstest::click(sheet.removeButton());
    QApplication::processEvents();
    EXPECT_EQ(storedApps(), QStringList{s("firefox")});
    EXPECT_EQ(sheet.selectedRows(), QList<int>{0});
    // The removal selected the remaining row, so the button stays usable for the next one.
    EXPECT_TRUE(sheet.removeButton()->isEnabled());
    sheet.selectRows({});
    QApplication::processEvents();
    EXPECT_FALSE(sheet.removeButton()->isEnabled());
    // With nothing selected, Remove and both delete keys change nothing.
    sheet.removeRows(false);
    prefstest::keyClick(sheet.tableView(), Qt::Key_Delete);
    EXPECT_EQ(storedApps(), QStringList{s("firefox")});
}

TEST_F(KesPrefsRuleSheetTest, AppRowsShowNameAndIconSortedByNameAndIgnoreReturnAndDoubleClick)
{
    m_rules->addApps({s("xterm"), s("firefox"), s("org.gnome.TextEditor"), s("unknown.app")});
    KesPrefsRuleSheetViewController &sheet = show(KesPrefsRuleSheetViewController::AppsSheetIdentifier);
    // The sort ignores case: "unknown.app" comes before "XTerm", though a plain character
    // comparison would put the lower-case u after the capital X. An application the workspace does
    // not know is shown by its identifier.
    EXPECT_EQ(rowTexts(), (QStringList{s("Firefox"), s("Text Editor"), s("unknown.app"), s("XTerm")}));
    const QAbstractItemModel *model = sheet.tableView()->model();
    EXPECT_FALSE(model->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_TRUE(model->index(1, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), s("App"));
    EXPECT_EQ(sheet.tableView()->verticalHeader()->defaultSectionSize(), 28);

    sheet.selectRows({0});
    prefstest::keyClick(sheet.tableView(), Qt::Key_Return);
    // The signal is emitted by hand, which reaches whatever is connected to it without aiming a
    // mouse at the row.
    emit sheet.tableView()->doubleClicked(model->index(0, 0));
    EXPECT_EQ(sheet.editingField(), nullptr);
    EXPECT_EQ(sheet.numberOfRows(), 4);

    // Adding one already listed changes nothing but selects it.
    sheet.addAppsWithBundleIdentifiers({s("org.gnome.TextEditor")});
    EXPECT_EQ(storedApps(),
              (QStringList{s("xterm"), s("firefox"), s("org.gnome.TextEditor"), s("unknown.app")}));
    // Row 1 is the place by name; in the stored list, which keeps its order, the same application
    // is at index 2.
    EXPECT_EQ(sheet.selectedRows(), QList<int>{1});
}

TEST_F(KesPrefsRuleSheetTest, TheAddMenuOffersRecentAppsWithoutThisProgramAndListedOnes)
{
    m_rules->addApps({s("xterm")});
    m_recent = {s("org.example.Kestrix"),
                s("firefox"),
                s("xterm"),
                s("code"),
                s(""),
                s("r1"),
                s("r2"),
                s("r3"),
                s("r4"),
                s("r5"),
                s("r6"),
                s("r7"),
                s("r8")};
    KesPrefsRuleSheetViewController &sheet = show(KesPrefsRuleSheetViewController::AppsSheetIdentifier);
    // Filtering comes before the limit of eight. This program and the listed xterm take up no
    // places, so the offer reaches r6 and only r7 and r8 fall off. The order of recent use is
    // kept.
    EXPECT_EQ(sheet.recentApps(),
              (QStringList{s("firefox"), s("code"), s("r1"), s("r2"), s("r3"), s("r4"), s("r5"), s("r6")}));

    // The click has to return while the menu is open, since the test goes on to inspect it from
    // here.
    prefstest::click(sheet.addButton());
    QMenu *menu = sheet.presentedAppMenu();
    ASSERT_NE(menu, nullptr);
    kestest::pumpUntil([menu] { return menu->isVisible(); });
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(sheet.presentedAppChooser(), nullptr);
    QStringList titles;
    // Separators and disabled items are marked in the text, so one comparison covers order,
    // wording and state. The heading is a disabled item and cannot be chosen.
    for (QAction *action : menu->actions())
        titles.append(action->isSeparator() ? s("---")
                                            : action->text() + (action->isEnabled() ? "" : " (off)"));
    EXPECT_EQ(titles, (QStringList{s("Recently used apps (off)"), s("Firefox"), s("Visual Editor"), s("r1"),
                                   s("r2"), s("r3"), s("r4"), s("r5"), s("r6"), s("---"), s("Other…")}));
    EXPECT_FALSE(menu->actions().at(1)->icon().isNull());

    // Index 0 is the heading, so 1 is Firefox and 2 is "Visual Editor", identifier "code".
    // trigger() runs the action without closing the menu, hence the close() after it.
    menu->actions().at(2)->trigger();
    menu->close();
    // The new rule is appended in storage, yet its row comes first by name, and it is that row
    // which gets selected.
    EXPECT_EQ(storedApps(), (QStringList{s("xterm"), s("code")}));
    EXPECT_EQ(rowTexts(), (QStringList{s("Visual Editor"), s("XTerm")}));
    EXPECT_EQ(sheet.selectedRows(), QList<int>{0});
    EXPECT_FALSE(sheet.recentApps().contains(s("code")));
}

TEST_F(KesPrefsRuleSheetTest, WithoutRecentAppsAddOpensTheChooserWhichAddsTheChosenOnes)
{
    m_rules->addApps({s("xterm")});
    // Nothing recent, only this program, only listed ones.
    for (const QStringList &recent : {QStringList(), QStringList{s("org.example.Kestrix")},
                                      QStringList{s("xterm"), s("org.example.Kestrix")}}) {
        m_recent = recent;
        KesPrefsRuleSheetViewController &sheet = show(KesPrefsRuleSheetViewController::AppsSheetIdentifier);
        prefstest::click(sheet.addButton());
        EXPECT_EQ(sheet.presentedAppMenu(), nullptr) << recent.join(u',').toStdString();
        KesPrefsAppChooser *chooser = sheet.presentedAppChooser();
        ASSERT_NE(chooser, nullptr) << recent.join(u',').toStdString();
        kestest::pumpUntil([chooser] { return chooser->isVisible(); });
        EXPECT_EQ(chooser->windowModality(), Qt::WindowModal);
        EXPECT_EQ(chooser->selectButton()->text(), s("Select"));
        // Closed before the next round replaces the sheet it belongs to.
        chooser->close();
    }

    KesPrefsRuleSheetViewController &sheet = show(KesPrefsRuleSheetViewController::AppsSheetIdentifier);
    sheet.showOpenPanel();
    // The pointer turns null when the chooser is destroyed, which the test waits for below; a
    // plain pointer could not show that.
    const QPointer<KesPrefsAppChooser> chooser = sheet.presentedAppChooser();
    ASSERT_TRUE(chooser);
    // Every listed entry by name; this program is not installed in the fake, so not listed.
    EXPECT_EQ(chooser->listedBundleIdentifiers(),
              (QStringList{s("firefox"), s("org.gnome.TextEditor"), s("code"), s("xterm")}));
    EXPECT_FALSE(chooser->selectButton()->isEnabled());
    // Items 0 and 2 are Firefox and "Visual Editor" in the order by name. Both must stay selected,
    // so the list has to allow more than one selection.
    chooser->listView()->item(0)->setSelected(true);
    chooser->listView()->item(2)->setSelected(true);
    ASSERT_TRUE(chooser->selectButton()->isEnabled());
    prefstest::click(chooser->selectButton());
    kestest::pumpUntil([&chooser] { return !chooser; });
    EXPECT_FALSE(chooser);
    EXPECT_EQ(storedApps(), (QStringList{s("xterm"), s("firefox"), s("code")}));
    EXPECT_EQ(rowTexts(), (QStringList{s("Firefox"), s("Visual Editor"), s("XTerm")}));
    // All the added applications are selected, at their places by name: rows 0 and 1, with XTerm
    // after them.
    EXPECT_EQ(sheet.selectedRows(), (QList<int>{0, 1}));

    // Cancel adds nothing.
    sheet.showOpenPanel();
    const QPointer<KesPrefsAppChooser> second = sheet.presentedAppChooser();
    ASSERT_TRUE(second);
    // Something is selected before the cancel, so that there is a choice to throw away.
    second->listView()->item(1)->setSelected(true);
    second->reject();
    QApplication::processEvents();
    EXPECT_EQ(storedApps(), (QStringList{s("xterm"), s("firefox"), s("code")}));
}

TEST_F(KesPrefsRuleSheetTest, TheTableAndThePopUpFollowEveryWriterOfTheSettings)
{
    KesPrefsRuleSheetViewController &apps = show(KesPrefsRuleSheetViewController::AppsSheetIdentifier);
    ASSERT_NE(apps.modePopUp(), nullptr);
    QStringList labels;
    for (int i = 0; i < apps.modePopUp()->count(); ++i)
        labels.append(apps.modePopUp()->itemText(i));
    EXPECT_EQ(labels, (QStringList{s("Exclude these apps"), s("Include only these apps")}));
    EXPECT_EQ(apps.modePopUp()->currentIndex(), 0);

    // The pop-up stores the mode; the settings written elsewhere move the pop-up.
    apps.modePopUp()->setCurrentIndex(1);
    // A combo box sends activated only for a user's choice, not for setCurrentIndex(), so the test
    // sends it itself.
    emit apps.modePopUp()->activated(1);
    EXPECT_EQ(m_defaults->stringForKey(KesRulesAppsListModeKey), s("include"));
    m_defaults->setObject(s("exclude"), KesRulesAppsListModeKey);
    QApplication::processEvents();
    EXPECT_EQ(apps.modePopUp()->currentIndex(), 0);
    // An unknown mode is shown as "Exclude these apps". The write of "include" after it proves
    // that the pop-up still follows the settings.
    m_defaults->setObject(s("sometimes"), KesRulesAppsListModeKey);
    QApplication::processEvents();
    EXPECT_EQ(apps.modePopUp()->currentIndex(), 0);
    m_defaults->setObject(s("include"), KesRulesAppsListModeKey);
    QApplication::processEvents();
    EXPECT_EQ(apps.modePopUp()->currentIndex(), 1);

    // Written straight into the settings, past both the controller and the sheet; the rows must
    // still appear, sorted by name.
    m_defaults->setObject(QStringList{s("code"), s("firefox")}, KesRulesAppsListKey);
    QApplication::processEvents();
    EXPECT_EQ(rowTexts(), (QStringList{s("Firefox"), s("Visual Editor")}));

    // This destroys the apps sheet, so the reference to it above is no longer valid from here on.
    KesPrefsRuleSheetViewController &sites = show(KesPrefsRuleSheetViewController::WebsitesSheetIdentifier);
    EXPECT_EQ(sites.modePopUp(), nullptr);
    m_defaults->setObject(QStringList{s("example.org"), s("intranet")}, KesRulesWebsitesListKey);
    QApplication::processEvents();
    EXPECT_EQ(rowTexts(), (QStringList{s("Domain example.org and subdomains"), s("Host intranet")}));
}

TEST_F(KesPrefsRuleSheetTest, AnUnknownSheetShowsNothingAndChangesNothing)
{
    // One website rule is stored first, so a sheet that took an unknown identifier for the
    // websites sheet would show a row or change the list.
    m_rules->setWebsites({s("a.com")});
    KesPrefsRuleSheetViewController &sheet = show(s("Other"));
    EXPECT_EQ(sheet.numberOfRows(), 0);
    sheet.addRows();
    // There is no row 0 to select here, so the removal that follows has nothing to act on and the
    // stored rule must remain.
    sheet.selectRows({0});
    sheet.removeRows(true);
    EXPECT_EQ(storedWebsites(), QStringList{s("a.com")});
}

} // namespace
