// The developer settings window: developer mode goes on only through its question and off at once, its
// checkbox always shows the stored value, and the HTTP bodies switch is usable only with debug output.

#include "Kes/prefs/KesDeveloperSettingsWindowController.h"

#include "Kes/shell/core/KesDeveloperSettings.h"
#include "XVKit/XVDefaults.h"

#include "TestSupport.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace {

// Takes UTF-8, so a literal may hold characters outside ASCII.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The controllers under test read and write the one settings store behind XVDefaults, so a value
// left by one test would change the start of the next. Each test therefore begins with these three
// keys absent.
class KesDeveloperSettingsWindowTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Removed, not set to false: the Cancel check below asks whether developer mode has any
        // stored value, and a stored false would fail it.
        for (const QString &key : {KesDeveloperModeKey, KesEnableExtensionDebugKey, KesDebugLogHttpBodiesKey})
            XVDefaults::defaults().removeObjectForKey(key);
    }
    // Clicks the button whose text matches exactly, then runs the event loop for up to two seconds
    // until the question is gone. ASSERT_TRUE leaves only this helper, so the calling test goes
    // on; a text that matches no button clicks nothing and shows up in the caller's next checks.
    static void answer(KesDeveloperSettingsWindowController &controller, const QString &button)
    {
        QMessageBox *alert = controller.confirmation();
        ASSERT_TRUE(alert);
        for (QAbstractButton *candidate : alert->buttons())
            if (candidate->text() == button)
                candidate->click();
        kestest::pumpUntil([&] { return !controller.confirmation(); }, 2000);
    }
};

TEST_F(KesDeveloperSettingsWindowTest, DeveloperModeGoesOnOnlyWhenTheUserAgrees)
{
    platform::UserDefaults &defaults = XVDefaults::defaults();
    KesDeveloperSettingsWindowController controller;
    controller.showWindow();
    QCheckBox *mode = controller.developerModeCheckbox();
    EXPECT_EQ(controller.window()->windowTitle(), s("Developer Settings"));
    const QString artefacts = QCoreApplication::applicationDirPath() + s("/artefacts");
    QDir().mkpath(artefacts);
    controller.window()->grab().save(artefacts + s("/developer-settings.png"));

    // Cancel: still off, and nothing stored.
    mode->click();
    // A click ticks a QCheckBox by itself, so the controller has to untick it again while the
    // question is still open.
    EXPECT_FALSE(mode->isChecked());
    ASSERT_TRUE(controller.confirmation());
    EXPECT_EQ(controller.confirmation()->text(), s("Turn On Developer Mode?"));
    answer(controller, s("Cancel"));
    EXPECT_FALSE(mode->isChecked());
    EXPECT_FALSE(defaults.objectForKey(KesDeveloperModeKey).isValid());

    mode->click();
    answer(controller, s("Turn On"));
    EXPECT_TRUE(defaults.boolForKey(KesDeveloperModeKey));
    EXPECT_TRUE(mode->isChecked());

    // Off needs no question.
    mode->click();
    EXPECT_FALSE(controller.confirmation());
    EXPECT_FALSE(defaults.boolForKey(KesDeveloperModeKey));

    // Written elsewhere (the settings file), the checkbox follows.
    defaults.setBool(true, KesDeveloperModeKey);
    // No events are run between the write and this check, so the checkbox has to follow within
    // setBool itself.
    EXPECT_TRUE(mode->isChecked());
}

TEST_F(KesDeveloperSettingsWindowTest, HttpBodiesNeedDebugOutputAndKeepTheirOwnValue)
{
    platform::UserDefaults &defaults = XVDefaults::defaults();
    // Stored before the controller exists, so the switch has to take its first state from the
    // store: ticked, yet disabled because debug output has no value.
    defaults.setBool(true, KesDebugLogHttpBodiesKey);
    KesDeveloperSettingsWindowController controller;
    EXPECT_FALSE(controller.httpBodiesCheckbox()->isEnabled());
    EXPECT_TRUE(controller.httpBodiesCheckbox()->isChecked());
    controller.extensionDebugCheckbox()->click();
    EXPECT_TRUE(defaults.boolForKey(KesEnableExtensionDebugKey));
    EXPECT_TRUE(controller.httpBodiesCheckbox()->isEnabled());
    controller.httpBodiesCheckbox()->click();
    EXPECT_FALSE(defaults.boolForKey(KesDebugLogHttpBodiesKey));
    controller.extensionDebugCheckbox()->click();
    EXPECT_FALSE(controller.httpBodiesCheckbox()->isEnabled());
    // The value goes from true to false by the click above, and turning debug output off again
    // only disables the switch without touching what is stored.
    EXPECT_FALSE(defaults.boolForKey(KesDebugLogHttpBodiesKey));
}

} // namespace
