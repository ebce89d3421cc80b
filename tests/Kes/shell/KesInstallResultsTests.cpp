/*
 * Feeds install and load outcomes to the results handler and checks what the user would see and
 * hear. The fixture's callbacks and a notification observer append to one shared list, which makes
 * the order of pane, sheet dismissal, activation and sound testable. Calls on the settings window
 * and alerts are recorded separately by the fakes. The closing flash and sound come after the
 * install call returns, either on a later event loop turn or when the configuration sheet closes.
 */
#include "Kes/shell/KesInstallResults.h"

#include "KesShellFakes.h"
#include "Kes/shell/core/KesErrors.h"

#include "Platform/notification/NotificationCenter.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using kestest::FakeAlerts;
using kestest::FakePrefs;

// The user's story of an install: what the settings window, the sound and the alerts show, in order.
class KesInstallResultsTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeAlerts> m_alerts = std::make_shared<FakeAlerts>();
    std::shared_ptr<FakePrefs> m_prefs = std::make_shared<FakePrefs>();
    // Decides whether existingPrefs finds a window; showing a pane sets it, as opening the real
    // window would.
    bool m_windowExists = false;
    // The default describes an item newly added to the layout: success, added, its item identifier
    // and no error. Tests replace it before the install call, since the callback reads it at that
    // moment.
    KesLayoutEnsureResult m_ensure{true, true, QStringLiteral("item-1"), nullptr};
    QStringList m_story;
    platform::ScopedRecordingSystemLog m_log;
    // Declared after m_story, so it is destroyed before the list its callback writes to.
    platform::NotificationObservation m_dismiss{KesInstallResults::DismissAllSheetsNotification, nullptr,
                                                [this](const auto &) {
                                                    m_story.append("dismissSheets");
                                                }};

    std::unique_ptr<KesInstallResults> make()
    {
        KesInstallResults::Services services;
        services.alerts = m_alerts;
        services.existingPrefs = [this] {
            return m_windowExists ? m_prefs : nullptr;
        };
        services.showPrefsWithPane = [this](const QString &pane) {
            m_windowExists = true;
            m_story.append("pane:" + pane);
            return true;
        };
        services.ensureActionLayoutItem = [this](const QString &identifier) {
            m_story.append("ensure:" + identifier);
            return m_ensure;
        };
        services.playSound = [this](const QString &sound) {
            m_story.append("sound:" + sound);
        };
        services.activate = [this] {
            m_story.append("activate");
        };
        return std::make_unique<KesInstallResults>(services);
    }
};

TEST_F(KesInstallResultsTest, AnExtensionAlreadyInTheLayoutIsFlashedAfterTheActionsPaneShows)
{
    // Success without an addition: the extension was already in the layout. No sheet opens,
    // although the extension is passed with the same true flag as in the next test.
    m_ensure = {true, false, QString(), nullptr};
    m_windowExists = true;
    auto results = make();
    results->extensionsInstallDidInstallExtension({"com.example.x", "X", true});
    // The sound is not in the list yet; the flash and sound follow on a later turn, after the pane
    // is up.
    EXPECT_EQ(m_story, (QStringList{"ensure:com.example.x", "pane:Actions", "dismissSheets", "activate"}));
    EXPECT_EQ(m_prefs->calls, QStringList{"reload"});
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_story.contains("sound:Ridadu067"); }));
    EXPECT_EQ(m_prefs->calls, (QStringList{"reload", "flash:com.example.x"}));
    EXPECT_TRUE(m_alerts->shown.isEmpty());
}

TEST_F(KesInstallResultsTest, ANewConfigurableExtensionOpensItsSheetAndFlashesWhenItCloses)
{
    auto results = make();
    results->extensionsInstallDidInstallExtension({"com.example.y", "Y", true});
    // The sheet is opened by the layout item's identifier from the ensure result, not by the
    // extension's identifier.
    EXPECT_TRUE(m_prefs->calls.contains("sheet:item-1"));
    kestest::pumpFor(50);
    EXPECT_FALSE(m_story.contains("sound:Ridadu067")) << "the flash and the sound wait for the sheet";
    ASSERT_TRUE(m_prefs->sheetOnClose);
    // Stands for the user closing the sheet. The flash and sound must follow directly, since
    // nothing pumps the event loop before the checks.
    m_prefs->sheetOnClose();
    EXPECT_EQ(m_prefs->calls.last(), "flash:com.example.y");
    EXPECT_EQ(m_story.last(), "sound:Ridadu067");
}

TEST_F(KesInstallResultsTest, ALayoutFailureIsLoggedAndTheInstallStillFinishes)
{
    m_ensure = {false, false, QString(), KesMakeError(nullptr, QStringLiteral("The layout is read-only"))};
    auto results = make();
    results->extensionsInstallDidInstallExtension({"com.example.z", "Z", true});
    EXPECT_TRUE(m_log.lines().join("\n").contains(
        "Failed to add installed extension com.example.z to Action Layout: The layout is read-only"));
    // There is no layout item to configure after the failure, so no sheet opens and the finish
    // does not wait for one.
    EXPECT_FALSE(m_prefs->calls.contains("sheet:item-1"));
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_story.contains("sound:Ridadu067"); }));
}

TEST_F(KesInstallResultsTest, FailuresAlertExceptARefusedUnsignedExtension)
{
    auto results = make();
    // This one error code is kept out of the alerts; the next error, without it, is shown.
    results->extensionsInstallDidFailWithError(KesMakeErrorWithCode(
        nullptr, KesInstallResults::UnsignedRefusedErrorCode, QStringLiteral("Refused")));
    EXPECT_TRUE(m_alerts->shown.isEmpty());

    // KesMakeError takes the underlying error first. The alert puts the outer message before the
    // underlying one, joined by a semicolon: "Cannot install; Bad signature".
    results->extensionsInstallDidFailWithError(KesMakeError(
        KesMakeError(nullptr, QStringLiteral("Bad signature")), QStringLiteral("Cannot install")));
    ASSERT_EQ(m_alerts->shown.size(), 1);
    EXPECT_EQ(m_alerts->shown[0],
              (std::pair<QString, QString>{"Extension Install Error", "Cannot install; Bad signature"}));
}

TEST_F(KesInstallResultsTest, LoadFailuresAreJoinedInOneAlert)
{
    auto results = make();
    results->extensionsRegistryDidFailToLoadExtensions({"One", "Two", "Three"});
    EXPECT_EQ(m_story, QStringList{"activate"});
    ASSERT_EQ(m_alerts->shown.size(), 1);
    EXPECT_EQ(
        m_alerts->shown[0],
        (std::pair<QString, QString>{"Extension Load Error",
                                     "Kestrix could not load the following extensions:\n\nOne, Two, Three"}));
}

TEST_F(KesInstallResultsTest, ARefusedTamperedExtensionIsNamedInAnAlert)
{
    auto results = make();
    // The error's own text becomes the alert body unchanged; the identifier passed beside it does
    // not appear there.
    results->extensionsRegistryDidRefuseTamperedExtension(
        "com.example.signed",
        KesMakeError(nullptr, QStringLiteral("The extension \"Signed\" was not loaded.")));
    ASSERT_EQ(m_alerts->shown.size(), 1);
    EXPECT_EQ(m_alerts->shown[0], (std::pair<QString, QString>{"Extension Not Loaded",
                                                               "The extension \"Signed\" was not loaded."}));
}

} // namespace
