// The settings window as its controller builds it, offscreen: the panes and the toolbar, the Actions
// pane's vertical-only sizing and its saved client height, the window's actions, the undo history and
// the toolbar style.

#include "Kes/prefs/KesPrefsPlaceholderPane.h"
#include "Kes/prefs/KesPrefsUndoCommand.h"
#include "Kes/prefs/KesPrefsWindow.h"
#include "Kes/prefs/KesPrefsWindowController.h"
#include "Kes/shell/KesPrefsServices.h"
#include "Kes/shell/core/KesAppInfo.h"
#include "Kes/shell/core/KesConfig.h"
#include "XVKit/XVDefaults.h"

#include "Platform/appearance/fake/FakeColorScheme.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"

#include "PrefsTestInput.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QToolButton>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

using Style = KesPrefsWindowController::ToolbarStyle;

// Answers what the controller and its panes ask for with as little as possible: null, empty or
// fixed values, and fresh actions owned by the parent passed in. Only the layout snapshot carries
// content, which gives the Actions list its rows.
class FakePrefsServices : public KesPrefsServices {
public:
    QStringList names{s("Copy"), s("Search the web"), s("Spell")};

    QString prefsAccessibilityInfoText() const override { return s("Accessibility access is required"); }
    QString prefsAccessibilityInfoSymbol() const override { return s("accessibility"); }
    QAction *prefsDebugConsoleMenuItem(QObject *parent) override { return new QAction(parent); }
    QAction *prefsDeveloperSettingsMenuItem(QObject *parent) override { return new QAction(parent); }
    QAction *prefsIconPickerMenuItem(QObject *parent) override { return new QAction(parent); }
    QAction *prefsQuitMenuItem(QObject *parent) override { return new QAction(parent); }
    void prefsOpenSoftwareUpdate() override {}
    std::shared_ptr<const KesLayoutSnapshot> prefsLayoutSnapshot() const override
    {
        // Built anew on each call from the current names, so a changed list shows up in the next
        // snapshot, while one already handed out stays as it was.
        QList<KesLayoutSnapshotItemPtr> items;
        for (const QString &name : names)
            items.append(std::make_shared<KesLayoutSnapshotItem>(
                name.toLower(), 1, s("app.kestrix.builtin.x"), QString(), QString(), QString(), QString(),
                QString(), name, nullptr, 0, 0, 0, true, true, true, QList<KesLayoutSnapshotItemPtr>()));
        return std::make_shared<const KesLayoutSnapshot>(items);
    }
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
    bool prefsICloudSyncEnabled() const override { return false; }
    void prefsSetICloudSyncEnabled(bool) override {}
    std::optional<QString> prefsICloudUnavailableMessage() const override { return std::nullopt; }
    // Thirty days: 30 * 86400 seconds.
    double prefsCleanupHorizonSeconds() const override { return 2592000; }
    std::shared_ptr<KesUpdatesController> prefsUpdatesController() const override { return nullptr; }
};

// A pane that is only a label of a given width.
class LabelPane : public KesPrefsPane {
public:
    explicit LabelPane(int width) : m_view(new QLabel(s("x"))) { m_view->setMinimumWidth(width); }
    // Once the label has been put into a window, its Qt parent deletes it, and the QPointer then
    // reads null. Only a label that still has no parent is deleted here, which avoids both a leak
    // and a second delete.
    ~LabelPane() override
    {
        if (m_view && !m_view->parent())
            delete m_view;
    }
    QWidget *view() override { return m_view; }

private:
    QPointer<QLabel> m_view;
};

// The width is captured by value, since the factory is called after this function has returned.
// Each call makes a new pane; the services and the undo stack are ignored.
KesPrefsPaneFactory labelPane(int width)
{
    return [width](KesPrefsServices &, QUndoStack *) {
        return std::make_shared<LabelPane>(width);
    };
}

// An edit already applied when pushed; its undo and redo succeed or fail as the test says.
class RecordingCommand : public KesPrefsUndoCommand {
public:
    // The journal and the flag are borrowed from the test, so both must be alive whenever the
    // stack undoes or redoes this command. The text given to the base, such as "Rename 2", is what
    // the undo stack and the log show.
    RecordingCommand(QStringList *journal, int number, bool *failing)
        : KesPrefsUndoCommand(s("Rename %1").arg(number)), m_journal(journal), m_number(number),
          m_failing(failing)
    {}

protected:
    bool undoEdit(QString *errorText) override { return step("undo", errorText); }
    bool redoEdit(QString *errorText) override { return step("redo", errorText); }

private:
    // Reads the flag at the time of the call, so a test can decide the outcome long after the
    // push. A failure fills in the error text and leaves the journal alone; the journal therefore
    // lists successful steps only, such as "undo 60".
    bool step(const char *name, QString *errorText)
    {
        if (*m_failing) {
            *errorText = s("The item is gone.");
            return false;
        }
        m_journal->append(s("%1 %2").arg(QString::fromLatin1(name)).arg(m_number));
        return true;
    }

    QStringList *m_journal;
    int m_number;
    bool *m_failing;
};

// Holds the services as a member, so they outlive each controller a test creates as a local. The
// saved Actions height is removed both before and after a test, because switching, resizing and
// closing read or write it and one test's height would otherwise size another's window.
class KesPrefsWindowControllerTest : public ::testing::Test {
protected:
    FakePrefsServices m_services;

    void SetUp() override
    {
        KesAppInfo::registerProviderClass();
        // The program's own configuration and the constants read from it: a test that ran earlier in the
        // process may have left a configuration of its own loaded.
        KesConfig::resetForTesting();
        XVDefaults::defaults().removeObjectForKey(KesPrefsWindowController::kActionsPaneHeightKey);
    }
    void TearDown() override
    {
        XVDefaults::defaults().removeObjectForKey(KesPrefsWindowController::kActionsPaneHeightKey);
    }

    // Finds the first pane view, in toolbar order, that isn't explicitly hidden, or null if there
    // is none. isHidden() is used rather than isVisible() because the latter is false for each
    // child until the window itself is shown, and several tests never show it.
    static QWidget *shownPaneView(KesPrefsWindowController &controller)
    {
        for (const QString &identifier : controller.toolbarOrder()) {
            QWidget *view = controller.pane(identifier)->view();
            if (!view->isHidden())
                return view;
        }
        return nullptr;
    }
    // Joins the identifiers of all checked actions instead of returning the first. Two checked at
    // once would give "General,App", and none an empty string, so comparing with one name also
    // proves that the choice is exclusive.
    static QString checkedPane(KesPrefsWindowController &controller)
    {
        QStringList checked;
        for (const QString &identifier : controller.toolbarOrder()) {
            if (controller.paneAction(identifier)->isChecked())
                checked.append(identifier);
        }
        return checked.join(s(","));
    }
};

TEST_F(KesPrefsWindowControllerTest, StartsOnGeneralWithThreePanesInToolbarOrder)
{
    KesPrefsWindowController controller(m_services);
    EXPECT_EQ(controller.toolbarOrder(), (QStringList{s("General"), s("Actions"), s("App")}));
    EXPECT_EQ(controller.selectedPaneIdentifier(), s("General"));
    EXPECT_EQ(shownPaneView(controller), controller.pane(s("General"))->view());
    EXPECT_EQ(checkedPane(controller), s("General"));
    EXPECT_EQ(controller.window()->windowTitle(), s("Kestrix"));
    // Shortcuts go by position in the toolbar, so a change of the order moves them too.
    const QStringList shortcuts{s("Ctrl+1"), s("Ctrl+2"), s("Ctrl+3")};
    for (int index = 0; index < 3; ++index) {
        const QString identifier = controller.toolbarOrder()[index];
        QToolButton *button = controller.toolbarButton(identifier);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text(), identifier);
        EXPECT_EQ(button->accessibleName(), identifier);
        EXPECT_EQ(controller.paneAction(identifier)->shortcut().toString(), shortcuts[index]);
    }
}

TEST_F(KesPrefsWindowControllerTest, AnUnknownPaneIsRefusedWithTheSlotAndTheToolbarUnchanged)
{
    KesPrefsWindowController controller(m_services);
    // Starts away from the default pane, so that a refusal which fell back to General would be
    // noticed.
    ASSERT_TRUE(controller.switchToPane(s("App")));
    QWidget *appView = controller.pane(s("App"))->view();
    ASSERT_EQ(shownPaneView(controller), appView);
    ASSERT_TRUE(controller.isShowingAboutPane());
    int aboutChanges = 0;
    QObject::connect(&controller, &KesPrefsWindowController::showingAboutPaneChanged,
                     [&] { ++aboutChanges; });

    // The second name differs from a real identifier in case alone: the match has to be exact. The
    // empty name is refused like the others.
    for (const char *bogus : {"Foo", "general", ""}) {
        SCOPED_TRACE(bogus);
        EXPECT_FALSE(controller.switchToPane(s(bogus)));
        EXPECT_EQ(controller.selectedPaneIdentifier(), s("App"));
        EXPECT_EQ(checkedPane(controller), s("App"));
        EXPECT_EQ(shownPaneView(controller), appView);
        EXPECT_TRUE(controller.isShowingAboutPane());
    }
    // Checked after all three refusals, so not even a brief switch away and back may have been
    // signalled.
    EXPECT_EQ(aboutChanges, 0);
}

TEST_F(KesPrefsWindowControllerTest, TheActionsPaneResizesOnlyInHeightAndKeepsAUsableMinimum)
{
    KesPrefsWindowController controller(m_services);
    KesPrefsWindow *window = controller.window();
    EXPECT_FALSE(controller.isHeightResizable());
    // Both sizes are taken on General before the first switch; the end of the test compares
    // against them.
    const int width = window->width();
    const int generalHeight = window->height();
    ASSERT_TRUE(controller.switchToPane(s("Actions")));
    EXPECT_TRUE(controller.isHeightResizable());
    // Equal minimum and maximum pin the width, which leaves the height as the one direction to
    // drag.
    EXPECT_EQ(window->minimumWidth(), width);
    EXPECT_EQ(window->maximumWidth(), width);
    // The list keeps its configured least height; the pane cannot be dragged to nothing.
    auto *list = window->findChild<QListView *>(s("ActionsList"));
    ASSERT_TRUE(list);
    EXPECT_GE(list->minimumHeight(), 200);
    // The window's minimum has to cover the rest of the pane as well as the list.
    EXPECT_GT(window->minimumHeight(), list->minimumHeight());
    window->show();
    // Far below the minimum on purpose. The window must stop at its minimum height and still leave
    // the list its 200.
    window->resize(width, 20);
    kestest::pumpFor(10);
    EXPECT_GE(window->height(), window->minimumHeight());
    EXPECT_GE(list->height(), 200);

    // Back on General the height is fixed again and fits the content.
    ASSERT_TRUE(controller.switchToPane(s("General")));
    EXPECT_FALSE(controller.isHeightResizable());
    EXPECT_EQ(window->height(), generalHeight);
    EXPECT_EQ(window->width(), width);
}

TEST_F(KesPrefsWindowControllerTest, TheActionsPaneKeepsItsClientHeightAcrossSwitchesAndClosing)
{
    platform::UserDefaults &defaults = XVDefaults::defaults();
    // Stored before the window exists, as if left by an earlier run.
    defaults.setDouble(520, KesPrefsWindowController::kActionsPaneHeightKey);
    KesPrefsWindowController controller(m_services);
    KesPrefsWindow *window = controller.window();
    window->show();
    ASSERT_TRUE(controller.switchToPane(s("Actions")));
    EXPECT_EQ(window->height(), 520);

    // The user's drag is saved as the client height, and restored when the pane is chosen again.
    window->resize(window->width(), 460);
    // Lets the resize reach the window and the height be stored before the value is read.
    kestest::pumpFor(10);
    EXPECT_DOUBLE_EQ(defaults.doubleForKey(KesPrefsWindowController::kActionsPaneHeightKey), 460);
    ASSERT_TRUE(controller.switchToPane(s("App")));
    EXPECT_NE(window->height(), 460);
    // App has a height of its own; neither leaving Actions nor that new height may overwrite the
    // stored 460.
    EXPECT_DOUBLE_EQ(defaults.doubleForKey(KesPrefsWindowController::kActionsPaneHeightKey), 460);
    ASSERT_TRUE(controller.switchToPane(s("Actions")));
    EXPECT_EQ(window->height(), 460);
    // Closing follows at once, with no events pumped in between, so 430 must be in the store by
    // the time close() returns.
    window->resize(window->width(), 430);
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_DOUBLE_EQ(defaults.doubleForKey(KesPrefsWindowController::kActionsPaneHeightKey), 430);

    // Closed on another pane, nothing is saved.
    window->show();
    // The window now has General's height, and closing must leave the 430 in place.
    ASSERT_TRUE(controller.switchToPane(s("General")));
    window->close();
    EXPECT_DOUBLE_EQ(defaults.doubleForKey(KesPrefsWindowController::kActionsPaneHeightKey), 430);
}

TEST_F(KesPrefsWindowControllerTest, ASavedHeightIsClampedToTheScreenAndNoneLeavesTheHeight)
{
    platform::UserDefaults &defaults = XVDefaults::defaults();
    KesPrefsWindowController controller(m_services);
    KesPrefsWindow *window = controller.window();
    const int screenHeight = window->screen()->availableGeometry().height();

    // Saved on a taller screen: the window's bottom stays on this one.
    defaults.setDouble(screenHeight + 900, KesPrefsWindowController::kActionsPaneHeightKey);
    ASSERT_TRUE(controller.switchToPane(s("Actions")));
    EXPECT_LT(window->height(), screenHeight);
    EXPECT_GE(window->height(), window->minimumHeight());

    // Zero and negative values both count as no saved height.
    for (const double none : {0.0, -40.0}) {
        SCOPED_TRACE(none);
        defaults.setDouble(none, KesPrefsWindowController::kActionsPaneHeightKey);
        // Actions is showing at this point. Leaving it must not write its current height over the
        // value just set, or the switch back would restore that height.
        ASSERT_TRUE(controller.switchToPane(s("App")));
        const int appHeight = window->height();
        ASSERT_TRUE(controller.switchToPane(s("Actions")));
        // With nothing saved, the height of the pane before is kept, unless it is too small: 300
        // on App with a minimum of 350 would give 350.
        EXPECT_EQ(window->height(), std::max(appHeight, window->minimumHeight()));
    }
}

TEST_F(KesPrefsWindowControllerTest, TheWindowIsAtLeast440WideAndAsWideAsItsWidestPane)
{
    // A widest pane of 100 is raised to the floor of 440; one of 600 sets the width itself.
    const std::pair<int, int> cases[] = {{100, 440}, {600, 600}};
    for (const auto &[paneWidth, expected] : cases) {
        SCOPED_TRACE(paneWidth);
        KesPrefsWindowController controller(m_services,
                                            {labelPane(50), labelPane(paneWidth), labelPane(80), {}});
        EXPECT_EQ(controller.window()->width(), expected);
        // The wide pane is the second one, yet the width must hold on the narrow ones too, so it
        // comes from all panes and not from the one showing.
        for (const QString &identifier : controller.toolbarOrder()) {
            ASSERT_TRUE(controller.switchToPane(identifier));
            EXPECT_EQ(controller.window()->width(), expected) << identifier.toStdString();
        }
    }
}

TEST_F(KesPrefsWindowControllerTest, TheWindowsKeysSwitchPanesFocusTheFilterAndClose)
{
    KesPrefsWindowController controller(m_services);
    KesPrefsWindow *window = controller.window();
    // Ctrl+F does nothing while the window is hidden.
    controller.focusActionsFilter();
    EXPECT_EQ(controller.selectedPaneIdentifier(), s("General"));

    controller.showWindow();
    window->activateWindow();
    // Shortcuts work only in the active window, so the keys below would be lost if they were sent
    // before activation.
    ASSERT_TRUE(kestest::pumpUntil([&] { return QApplication::activeWindow() == window; }));
    // The window starts on General, so in this order each key makes a real change, and the last
    // one returns to General for the checks that follow.
    const std::pair<Qt::Key, const char *> panes[] = {
        {Qt::Key_2, "Actions"}, {Qt::Key_3, "App"}, {Qt::Key_1, "General"}};
    for (const auto &[key, pane] : panes) {
        prefstest::keyClick(window, key, Qt::ControlModifier);
        EXPECT_EQ(controller.selectedPaneIdentifier(), s(pane));
        EXPECT_EQ(checkedPane(controller), s(pane));
    }
    // The valid indexes are 0 to 2. One past the end and one before the start are both ignored.
    controller.selectPaneFromMenu(3);
    controller.selectPaneFromMenu(-1);
    EXPECT_EQ(controller.selectedPaneIdentifier(), s("General"));

    // Pressed on General, so the shortcut has to switch the pane first and then move the focus
    // into its filter.
    prefstest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(controller.selectedPaneIdentifier(), s("Actions"));
    auto *filter = window->findChild<QLineEdit *>(s("ActionsFilter"));
    ASSERT_TRUE(filter);
    EXPECT_EQ(QApplication::focusWidget(), filter);
    // The filter field narrows the list.
    for (const Qt::Key key : {Qt::Key_S, Qt::Key_P})
        prefstest::keyClick(filter, key);
    // Of the three names from the services, "sp" occurs only in "Spell".
    EXPECT_EQ(window->findChild<QListView *>(s("ActionsList"))->model()->rowCount(), 1);

    // Escape belongs to the focused control; it does not close the window.
    prefstest::keyClick(filter, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    // Sent to the filter, not to the window, to show that closing works while a text field has the
    // focus.
    prefstest::keyClick(filter, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(KesPrefsWindowControllerTest, UndoKeepsTheLast50StepsAndIsEmptiedOnClose)
{
    KesPrefsWindowController controller(m_services);
    QUndoStack *stack = controller.undoStack();
    EXPECT_EQ(stack->undoLimit(), 50);
    QStringList journal;
    bool failing = false;
    // Ten more than the limit, so the oldest ten are dropped and the first step left is number 11.
    for (int number = 1; number <= 60; ++number)
        stack->push(new RecordingCommand(&journal, number, &failing));
    // The edits were applied before they were pushed: push() applies nothing again.
    EXPECT_TRUE(journal.isEmpty());
    EXPECT_EQ(stack->count(), 50);
    EXPECT_EQ(stack->text(0), s("Rename 11"));
    EXPECT_EQ(controller.undoAction()->shortcut().toString(), s("Ctrl+Z"));
    EXPECT_EQ(controller.redoAction()->shortcut().toString(), s("Ctrl+Shift+Z"));

    // Goes through the window's actions instead of the stack, which also proves that they are
    // connected to it. Undo and redo both reach the newest step, 60.
    controller.undoAction()->trigger();
    controller.redoAction()->trigger();
    EXPECT_EQ(journal, (QStringList{s("undo 60"), s("redo 60")}));

    controller.window()->show();
    controller.window()->close();
    EXPECT_EQ(stack->count(), 0);
    EXPECT_FALSE(controller.undoAction()->isEnabled());

    // Undo steps recorded before a remote import are dropped with it.
    stack->push(new RecordingCommand(&journal, 61, &failing));
    // Closing emptied the stack, so it holds just step 61 here, and the import must take the count
    // from 1 to 0.
    controller.refreshActionsAfterRemoteImport();
    EXPECT_EQ(stack->count(), 0);
}

TEST_F(KesPrefsWindowControllerTest, AFailedUndoIsLoggedAndDroppedSoRedoNeverAppliesItAgain)
{
    KesPrefsWindowController controller(m_services);
    QUndoStack *stack = controller.undoStack();
    // Collects the log lines written from here to the end of the test.
    platform::ScopedRecordingSystemLog log;
    QStringList journal;
    bool failing = false;
    stack->push(new RecordingCommand(&journal, 1, &failing));
    stack->push(new RecordingCommand(&journal, 2, &failing));
    // Set after both pushes, so that just the undo of the newest command fails.
    failing = true;
    stack->undo();
    // Cleared before the redo below. If the failed command were still on the stack, its redo would
    // now succeed and write to the journal, so an empty journal shows that it is gone.
    failing = false;
    EXPECT_EQ(log.lines()
                  .filter(s("[ERROR] KesPrefsUndoCommand: Undo of \"Rename 2\" failed: The item is gone."))
                  .size(),
              1)
        << log.lines().join(s("\n")).toStdString();
    EXPECT_FALSE(stack->canRedo());
    // Two were pushed and the failed one was removed, which leaves the first.
    EXPECT_EQ(stack->count(), 1);
    stack->redo();
    EXPECT_TRUE(journal.isEmpty());
    // The next undo reaches command 1: a failed step doesn't block the older ones.
    stack->undo();
    EXPECT_EQ(journal, QStringList{s("undo 1")});
}

TEST_F(KesPrefsWindowControllerTest, TheToolbarStyleFollowsTheSettingThenTheLocalization)
{
    // The languages whose toolbar gets the Preference style when the setting doesn't decide.
    const QSet<QString> overflow{s("de"), s("fr")};
    // An explicit "unified" or "preference" wins over the language. "auto", an empty setting and
    // an unknown word all go by the first localization alone: German before English gives
    // Preference, English before German gives Unified.
    const struct {
        const char *setting;
        QStringList localizations;
        Style expected;
    } cases[] = {
        {"unified", {s("de")}, Style::Unified},
        {"preference", {s("en")}, Style::Preference},
        {"auto", {s("de"), s("en")}, Style::Preference},
        {"auto", {s("en"), s("de")}, Style::Unified},
        {"", {s("fr")}, Style::Preference},
        {"sideways", {s("it")}, Style::Unified},
        {"auto", {}, Style::Unified},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(KesPrefsWindowController::preferredToolbarStyle(s(c.setting), c.localizations, overflow),
                  c.expected);
    }
    // With no localizations at all, English is assumed: the empty list gives Preference as soon as
    // "en" is in the set, and Unified in the last case above, where it isn't.
    EXPECT_EQ(KesPrefsWindowController::preferredToolbarStyle(s("auto"), {}, {s("en")}), Style::Preference);
}

TEST_F(KesPrefsWindowControllerTest, TheWindowTurnsDarkWithTheDesktopWhereThePaletteStaysLight)
{
    auto scheme = std::make_shared<platform::FakeColorScheme>();
    scheme->setPreference(platform::ColorScheme::Preference::PreferLight);
    // Installed before the controller is built, so the window starts out light whatever the
    // desktop uses. The inner block destroys the controller before the shared scheme is taken away
    // again.
    platform::ColorScheme::setShared(scheme);
    {
        KesPrefsWindowController controller(m_services);
        KesPrefsWindow *window = controller.window();
        ASSERT_LT(QApplication::palette().color(QPalette::Window).lightness(), 256);
        // Kept to compare the exact colour at the end: going back to light has to restore it, not
        // merely something bright.
        const QColor light = window->palette().color(QPalette::Window);
        EXPECT_GT(light.lightness(), 128);
        scheme->setPreference(platform::ColorScheme::Preference::PreferDark);
        // No events are pumped after the change, so the new palette must be in place when
        // setPreference() returns.
        EXPECT_LT(window->palette().color(QPalette::Window).lightness(), 80);
        auto *list = window->findChild<QListView *>(s("ActionsList"));
        ASSERT_TRUE(list);
        EXPECT_LT(list->palette().color(QPalette::Base).lightness(), 80) << "the list's ground follows";
        scheme->setPreference(platform::ColorScheme::Preference::PreferLight);
        EXPECT_EQ(window->palette().color(QPalette::Window), light);
    }
    platform::ColorScheme::setShared(nullptr);
}

TEST_F(KesPrefsWindowControllerTest, TheInitialDefaultsGiveTheConfiguredActionsPaneHeight)
{
    // The whole map is compared, so a further default would fail here. The key is spelled out
    // instead of using the constant, which means that renaming the stored key is noticed too.
    EXPECT_EQ(KesPrefsWindowController::initialDefaults(), (QVariantMap{{s("ActionsPaneHeight"), 400.0}}));
}

} // namespace
