// The action settings sheet and the extensions sheet on the test desktop, played with real XTest clicks
// and keys: a sign-in started with the sheet's button waits with Close (and Ctrl+W) disabled, and
// dismiss-all cancels it; the extensions sheet lists its rows. Screenshots go beside the test
// binary (artefacts/action-sheets-*.png).

#include "Kes/actionspane/KesPrefsActionSettingsSheetViewController.h"
#include "Kes/actionspane/KesPrefsExtensionsSheetViewController.h"

#include "Kes/extensions/KesExtensionProviderOption.h"
#include "Kes/prefs/KesPrefsSheetHost.h"
#include "Platform/notification/NotificationCenter.h"
#include "Kes/extensions/KesKeychainHelper.h"
#include "XVKit/XVDefaults.h"
#include "Platform/keychain/fake/MemoryKeychain.h"

#include "../layout/KesFakeProviders.h"
#include "../layout/KesLayoutTestSupport.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

// mkpath succeeds when the directory is already there, so every screenshot can ask for it again.
// Its result is dropped here: a directory that cannot be made shows up as the failed save in
// screenshot().
QString artefactPath(const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

// Pumps events after the command whether or not it succeeded, so that the input has time to come
// back from the X server and reach the widgets before the caller looks at them.
bool xdo(const QStringList &args)
{
    const bool ok = kestest::xdotool(args);
    kestest::pumpFor(80);
    return ok;
}

// The click command carries no position and lands wherever the pointer is, so the pointer moves
// first, and a failed move skips the click. The widget must be on screen with its centre
// uncovered, or another window gets the click.
bool clickAt(QWidget *widget)
{
    const QPoint global = widget->mapToGlobal(widget->rect().center());
    return xdo({"mousemove", QString::number(global.x()), QString::number(global.y())}) &&
           xdo({"click", "1"});
}

// grabWindow reads the pixels on the screen instead of asking the widget to paint itself, so
// anything lying over the window is in the picture too. A failed grab or save marks the test as
// failed but lets it run on.
void screenshot(QWidget *window, const QString &name)
{
    const QPixmap shot = window->screen()->grabWindow(window->winId());
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(artefactPath(name)));
}

// A sign-in that never ends by itself. Beginning one only stores its completion, which keeps the
// sheet waiting for as long as the test likes, and cancelling only records the identifiers. The
// completion stays callable after a cancel, which is how the test plays a late answer.
class RecordingSignIn final : public KesPrefsSheetSignInService {
public:
    void beginAuthForTarget(const KesAuthFlowTargetPtr &, KesAuthExecutor::Completion completion) override
    {
        completions.append(std::move(completion));
    }
    // Leaves no trace, so a test sees only the cancellations made by layout item identifier.
    void cancelAuth() override {}
    void cancelAuthForLayoutItemIdentifiers(const QStringList &identifiers) override
    {
        cancelled.append(identifiers);
    }
    QList<KesAuthExecutor::Completion> completions;
    QList<QStringList> cancelled;
};

// Builds the option through the same config parsing that takes a whole list, here with one entry.
// A refused or empty config gives null, and the parser's error is dropped.
KesExtensionOptionPtr option(const char *identifier, const char *type, const char *label)
{
    KesErrorPtr error;
    const auto options = KesExtensionOption::optionsWithConfig(
        QVariantList{QVariantMap{{"identifier", identifier}, {"type", type}, {"label", label}}}, nullptr,
        &error);
    return options && !options->isEmpty() ? options->first() : nullptr;
}

class KesPrefsActionSheetsDesktopTest : public KesLayoutStoreTest {
protected:
    void SetUp() override
    {
        // Comes before everything else because the clicks and keys are real input and would go to
        // whatever windows the current display has. A failure here also keeps the test body from
        // running.
        ASSERT_TRUE(kestest::inTestDesktop());
        KesLayoutStoreTest::SetUp();
        // The shared keychain is swapped before a test creates its sheet, so that what is stored
        // through it stays in memory.
        platform::Keychain::setShared(m_keychain);
        m_window.setWindowTitle("Settings");
        m_window.resize(520, 560);
        m_window.move(40, 40);
        m_window.show();
        ASSERT_TRUE(kestest::pumpUntil([&] { return m_window.isVisible(); }));
    }
    void TearDown() override
    {
        // Order matters: the pending writes finish while the memory keychain is still the shared
        // one, and only then is it taken out and the base class torn down.
        KesKeychainHelper::waitForPendingWritesForTesting();
        kestest::pumpFor(10);
        platform::Keychain::setShared(nullptr);
        KesLayoutStoreTest::TearDown();
    }
    QWidget m_window;
    std::shared_ptr<platform::MemoryKeychain> m_keychain = std::make_shared<platform::MemoryKeychain>();
};

TEST_F(KesPrefsActionSheetsDesktopTest, ClosingTheSheetWhileASignInWaitsCancelsIt)
{
    auto provider = std::make_shared<FakeProvider>("com.example.ext", "Example");
    provider->optionList = KesExtensionProviderOption::wrap(
        {option("username", "string", "Username"), option("password", "password", "Password"),
         KesExtensionOption::internalOption("authsecret", KesExtensionOptionType::Secret, false)});
    provider->signIn = true;
    addAction("L1", provider->identifier(), "1000");
    save();
    auto item = std::make_shared<KesResolvedActionItem>(
        "L1", provider->identifier(), provider, std::make_shared<KesOptionsStore>(m_context), "Example",
        nullptr, QString(), QString(), QString(), 1, true);
    auto service = std::make_shared<RecordingSignIn>();
    auto *sheet = new KesPrefsActionSettingsSheetViewController(service, &m_window);
    // The dismissal closes the sheet, and the test still reads its labels and state afterwards.
    // Without this line those reads could hit a deleted object; with it, the test has to delete
    // the sheet itself.
    sheet->setAttribute(Qt::WA_DeleteOnClose, false);
    sheet->configureForResolvedActionItem(item, nullptr, nullptr, nullptr);
    KesPrefsSheetHost host;
    // The host has to be observing before the dismiss-all notification is posted further down, or
    // the post would pass it by.
    host.observeDismissAllSheets();
    host.presentSheet(sheet, &m_window);
    // Both conditions are needed: the click must find the sheet on screen, and the later Ctrl+W
    // goes to the active window.
    ASSERT_TRUE(kestest::pumpUntil([&] { return sheet->isVisible() && sheet->isActiveWindow(); }));
    ASSERT_TRUE(clickAt(sheet->authButton()));
    ASSERT_TRUE(kestest::pumpUntil([&] { return sheet->isAuthInProgress(); }));
    EXPECT_EQ(sheet->authStatusLabel()->text(), "Waiting…");
    EXPECT_EQ(sheet->authButton()->text(), "Cancel");
    EXPECT_FALSE(sheet->closeButton()->isEnabled());
    screenshot(sheet, "action-sheets-waiting.png");
    // Close is disabled, and so is its Ctrl+W: the sheet stays and keeps waiting.
    ASSERT_TRUE(xdo({"key", "--clearmodifiers", "ctrl+w"}));
    // A fixed wait, because the expected outcome is that nothing happens and there is no condition
    // to wait for.
    kestest::pumpFor(200);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->isAuthInProgress());
    // Another settings controller is about to present a sheet (dismiss-all, as when the settings window
    // closes or an extension was installed): the sheet goes, and its sign-in with it.
    platform::NotificationCenter::defaultCenter().post(KesPrefsSheetHost::dismissAllSheetsNotificationName(),
                                                       this);
    ASSERT_TRUE(kestest::pumpUntil([&] { return !sheet->isVisible(); }));
    EXPECT_FALSE(sheet->isAuthInProgress());
    // One entry with one identifier: the sheet cancelled once, and for its own item L1 only.
    EXPECT_EQ(service->cancelled, QList<QStringList>({{"L1"}}));
    // A result the cancelled attempt still sends is not shown.
    service->completions.first()(KesExecutionResult::generalFailureWithReason("late"));
    // The label is back at its idle text, built with the account name "Example", and the reason
    // "late" appears nowhere in it.
    EXPECT_EQ(sheet->authStatusLabel()->text(), "Sign in to your Example account.");
    delete sheet;
}

// The rows go in with the up-to-date one first, so finding the other one in front shows that the
// sheet orders them itself.
TEST_F(KesPrefsActionSheetsDesktopTest, TheExtensionsSheetListsItsRows)
{
    XVDefaults::defaults().registerDefaults(KesPrefsExtensionsSheetViewController::initialDefaults());
    // The one update flag fills the last three arguments of the row, and the identifier goes into
    // both the item info and the row around it, so the two agree.
    auto makeRow = [](const QString &id, const QString &name, const QString &subtitle, bool update) {
        auto info = std::make_shared<KesPrefsItemInfo>(QString(), 1, id, name, name, QString(), nullptr,
                                                       nullptr, QString(), QString(), nullptr, 0, false,
                                                       false, false, true, false, false);
        return std::make_shared<KesPrefsExtensionRowInfo>(info, id, subtitle, name, QDateTime(), 1, true,
                                                          true, update, update, update);
    };
    auto *sheet = new KesPrefsExtensionsSheetViewController(&m_window);
    sheet->configureWithRows(
        {makeRow("app.kestrix.builtin.copy", "Copy", "Built-in", false),
         makeRow("com.example.tool", "Tool", "Update available", true)},
        nullptr, [](const QString &) {}, nullptr, nullptr, nullptr, nullptr, nullptr);
    sheet->open();
    ASSERT_TRUE(kestest::pumpUntil([&] { return sheet->isVisible(); }));
    // Being visible does not mean being painted: the extra time lets the rows be laid out and
    // drawn before the screenshot.
    kestest::pumpFor(200);
    ASSERT_TRUE(sheet->outlineView());
    EXPECT_EQ(sheet->rows().first()->providerIdentifier(), "com.example.tool"); // the update comes first
    screenshot(sheet, "action-sheets-extensions.png");
    delete sheet;
}

} // namespace
