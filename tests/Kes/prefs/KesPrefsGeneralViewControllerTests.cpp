// The General pane: which boxes show for the session's accessibility, the permission button, and the
// shortcut recorder of the Activation box with the setting it writes and the summon hot key it lets go
// while it records. Keys reach the recorder as the display gives them: an X keycode that the keyboard
// turns into the program's key code, and Qt's modifiers.

#include "Kes/prefs/KesPrefsGeneralViewController.h"

#include "Kes/prefs/KesPrefsActivationBoxViewController.h"
#include "Kes/prefs/KesPrefsPermissionsBoxViewController.h"
#include "Kes/prefs/KesShortcutRecorder.h"
#include "Kes/shell/KesPrefsServices.h"
#include "Kes/shell/KesSummonShortcut.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVUniversalAccessHelper.h"

#include "Platform/a11ystatus/fake/FakeAccessibilityStatus.h"
#include "Platform/hotkey/fake/FakeGlobalHotKey.h"
#include "Platform/keyboard/Keyboard.h"
#include "Platform/keyboard/fake/FakeKeyboard.h"
#include "Platform/keyboard/fake/FakeKeyboardLayout.h"

#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Gives the pane what it asks of the program. The text and the symbol for accessibility have
// content; the rest are empty or fixed answers, and each menu item belongs to the parent passed
// in.
class FakePrefsServices : public KesPrefsServices {
public:
    QString prefsAccessibilityInfoText() const override { return s("Accessibility access is required"); }
    QString prefsAccessibilityInfoSymbol() const override { return s("accessibility"); }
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
    bool prefsICloudSyncEnabled() const override { return false; }
    void prefsSetICloudSyncEnabled(bool) override {}
    std::optional<QString> prefsICloudUnavailableMessage() const override { return std::nullopt; }
    double prefsCleanupHorizonSeconds() const override { return 2592000; }
    std::shared_ptr<KesUpdatesController> prefsUpdatesController() const override { return nullptr; }
};

// X keycodes of a pc105 keymap, and the program's key codes the keyboard gives for them.
struct Key {
    // The same physical key in three numberings: the X keycode the event carries, the program's
    // key code that the fake keyboard gives for it, and Qt's key. K is 45, 40 and Qt::Key_K, and
    // the setting stores the 40.
    quint32 native;
    quint16 keyCode;
    Qt::Key qtKey;
};
const Key kF5{71, 96, Qt::Key_F5};
const Key kF20{198, 90, Qt::Key_F20};
const Key kK{45, 40, Qt::Key_K};
const Key kOne{10, 18, Qt::Key_1};
const Key kEscape{9, 53, Qt::Key_Escape};
const Key kBackspace{22, 51, Qt::Key_Backspace};
const Key kTab{23, 48, Qt::Key_Tab};

// The meeting point of the parts under test: the recorder writes this key, and the box and the
// summon shortcut follow it.
const QString kShortcutKey = s("KeyboardShortcut_Appear");

class KesPrefsGeneralPaneTest : public ::testing::Test {
protected:
    // The fakes are shared with the platform's static slots, while the fixture keeps its own
    // pointers to steer them and to read back what was called.
    std::shared_ptr<platform::FakeKeyboard> m_keyboard = std::make_shared<platform::FakeKeyboard>();
    std::shared_ptr<platform::FakeAccessibilityStatus> m_access =
        std::make_shared<platform::FakeAccessibilityStatus>();
    std::shared_ptr<platform::FakeGlobalHotKey> m_hotKey = std::make_shared<platform::FakeGlobalHotKey>();
    FakePrefsServices m_services;
    // Messages the summon shortcut reports through its callback; a test can check that none came.
    QStringList m_reports;

    void SetUp() override
    {
        // The fakes are put in place before a test body builds any controller, so no part gets to
        // see the real keyboard or session.
        platform::Keyboard::setShared(m_keyboard);
        m_keyboard->setCurrentLayout(platform::FakeKeyboardLayout::qwerty());
        // Without these pairs the keyboard could not turn the X keycode in an event into a key
        // code. A new key constant has to be added to this list as well.
        for (const Key &key : {kF5, kF20, kK, kOne, kEscape, kBackspace, kTab})
            m_keyboard->setNativeKeycode(key.native, key.keyCode);
        // Accessibility is on unless a test says otherwise; the permissions test switches it off
        // before it builds the pane.
        m_access->setState(true);
        platform::AccessibilityStatus::setShared(m_access);
        XVDefaults::defaults().removeObjectForKey(kShortcutKey);
    }
    void TearDown() override
    {
        // The locals of the test body, boxes and summon shortcut included, are already destroyed
        // when this runs, so removing the key reaches none of them.
        XVDefaults::defaults().removeObjectForKey(kShortcutKey);
        platform::AccessibilityStatus::setShared(nullptr);
        platform::Keyboard::setShared(nullptr);
    }

    // Registering reads the stored setting, so a test that wants a hot key from the start has to
    // store it first. The callback holds the fixture, which must outlive the returned object.
    std::unique_ptr<KesSummonShortcut> makeSummonShortcut()
    {
        auto shortcut = std::make_unique<KesSummonShortcut>(
            m_hotKey, KesSummonShortcut::Callbacks{[] {},
                                                   [this](const QString &message, const QString &) {
                                                       m_reports.append(message);
                                                   }});
        shortcut->registerShortcut();
        return shortcut;
    }

    /// The key as the display delivers it: the override first, then the press, through the application.
    static void press(QWidget *receiver, const Key &key, Qt::KeyboardModifiers modifiers = {},
                      const QString &text = {})
    {
        // The X keycode goes in as the native scan code; the virtual key and the native modifiers
        // stay 0. Qt asks with the override whether the widget wants the key before shortcuts get
        // it, so a recorder tested with the press alone would miss half of the path.
        QKeyEvent override(QEvent::ShortcutOverride, key.qtKey, modifiers, key.native, 0, 0, text);
        // sendEvent delivers at once, so the recorder has dealt with the key by the time this
        // function returns.
        QApplication::sendEvent(receiver, &override);
        QKeyEvent down(QEvent::KeyPress, key.qtKey, modifiers, key.native, 0, 0, text);
        QApplication::sendEvent(receiver, &down);
    }
};

TEST_F(KesPrefsGeneralPaneTest, TheRecorderKeepsOneChordThatNeedsAModifierUnlessItIsAFunctionKey)
{
    const quint64 command = platform::KeyFlagCommand;
    const quint64 option = platform::KeyFlagOption;
    const quint64 control = platform::KeyFlagControl;
    const quint64 shift = platform::KeyFlagShift;
    struct Case {
        const char *name;
        Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        /// The stored dictionary; empty when the key is refused and the recorder keeps recording.
        QVariantMap stored;
        QString shown;
    };
    // Qt's Control is stored as Command, Meta as Control and Alt as Option, while the recorder
    // shows the names on the keyboard: Meta with Alt and K is stored as Control and Option with 40
    // and shown as "Alt+Super+K". Shift counts neither as the needed modifier nor as nothing, so
    // Shift+F5 is refused although F5 alone is taken. The text of the event must not decide:
    // Ctrl+K arrives as a control character and Shift+1 as "!".
    const QList<Case> cases{
        {"a bare F5", kF5, {}, {}, {{s("keyCode"), 96}, {s("modifiers"), 0}}, s("F5")},
        {"a bare F20", kF20, {}, {}, {{s("keyCode"), 90}, {s("modifiers"), 0}}, s("F20")},
        {"a bare K", kK, {}, s("k"), {}, {}},
        {"Shift alone is no modifier", kK, Qt::ShiftModifier, s("K"), {}, {}},
        {"Shift+F5 is no bare function key", kF5, Qt::ShiftModifier, {}, {}, {}},
        {"Ctrl is Command",
         kK,
         Qt::ControlModifier,
         s("\x0b"),
         {{s("keyCode"), 40}, {s("modifiers"), command}},
         s("Ctrl+K")},
        {"Super is Control, Alt is Option",
         kK,
         Qt::MetaModifier | Qt::AltModifier,
         {},
         {{s("keyCode"), 40}, {s("modifiers"), control | option}},
         s("Alt+Super+K")},
        // The layout types "!" for Shift+1; the key's place is what counts.
        {"Ctrl+Shift+1 by its key",
         kOne,
         Qt::ControlModifier | Qt::ShiftModifier,
         s("!"),
         {{s("keyCode"), 18}, {s("modifiers"), command | shift}},
         s("Ctrl+Shift+1")},
        {"Ctrl+Tab is a chord, not a focus move",
         kTab,
         Qt::ControlModifier,
         {},
         {{s("keyCode"), 48}, {s("modifiers"), command}},
         s("Ctrl+Tab")},
    };
    KesPrefsActivationBoxViewController box;
    KesShortcutRecorder *recorder = box.recorder();
    box.view()->show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One box serves all cases. Without this the value of the case before would still be
        // stored, and a refused key could not be seen to write nothing.
        XVDefaults::defaults().removeObjectForKey(kShortcutKey);
        recorder->click();
        ASSERT_TRUE(recorder->isRecording());
        press(recorder, c.key, c.modifiers, c.text);
        // A key that is taken ends the recording, and a refused one leaves it running: for a bare
        // K both sides are true, for F5 both are false.
        EXPECT_EQ(recorder->isRecording(), c.stored.isEmpty());
        const QVariant stored = XVDefaults::defaults().objectForKey(kShortcutKey);
        if (c.stored.isEmpty()) {
            EXPECT_FALSE(stored.isValid());
            // The recorder is still waiting after a refused key; it is stopped so that the click
            // of the next case starts a new recording.
            recorder->cancelRecording();
            continue;
        }
        // The values are compared as numbers, because the integer types inside the two
        // dictionaries may differ.
        EXPECT_EQ(stored.toMap().value(s("keyCode")).toLongLong(), c.stored.value(s("keyCode")).toLongLong());
        EXPECT_EQ(stored.toMap().value(s("modifiers")).toULongLong(),
                  c.stored.value(s("modifiers")).toULongLong());
        EXPECT_EQ(recorder->text(), c.shown);
    }
}

TEST_F(KesPrefsGeneralPaneTest, EscapeCancelsBackspaceClearsAndTheStoredValueShowsAtOnce)
{
    // A value stored before the box exists, and one stored by other code while it shows.
    XVDefaults::defaults().setObject(
        QVariantMap{{s("keyCode"), 40}, {s("modifiers"), platform::KeyFlagCommand | platform::KeyFlagOption}},
        kShortcutKey);
    KesPrefsActivationBoxViewController box;
    KesShortcutRecorder *recorder = box.recorder();
    box.view()->show();
    // The value was there before the box, so the box has to read it when it is built: key code 40
    // with Command and Option is Ctrl+Alt+K.
    EXPECT_EQ(recorder->text(), s("Ctrl+Alt+K"));
    XVDefaults::defaults().setObject(QVariantMap{{s("keyCode"), 96}, {s("modifiers"), 0}}, kShortcutKey);
    // The text is checked right after the write with no event loop in between, so the recorder
    // must follow the change at once.
    EXPECT_EQ(recorder->text(), s("F5"));
    // Undecodable data clears the recorder.
    XVDefaults::defaults().setObject(s("not a shortcut"), kShortcutKey);
    EXPECT_EQ(recorder->text(), s("Record Shortcut"));
    EXPECT_TRUE(recorder->objectValue().isEmpty());

    // A valid shortcut is stored again so that Escape has something to keep; key code 96 must
    // still be there afterwards.
    XVDefaults::defaults().setObject(QVariantMap{{s("keyCode"), 96}, {s("modifiers"), 0}}, kShortcutKey);
    recorder->click();
    press(recorder, kEscape);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(XVDefaults::defaults().objectForKey(kShortcutKey).toMap().value(s("keyCode")).toInt(), 96);
    EXPECT_EQ(recorder->text(), s("F5"));

    recorder->click();
    press(recorder, kBackspace);
    EXPECT_FALSE(recorder->isRecording());
    // Clearing removes the key altogether. An empty dictionary in its place would be a valid value
    // and fail here.
    EXPECT_FALSE(XVDefaults::defaults().objectForKey(kShortcutKey).isValid());
    EXPECT_EQ(recorder->text(), s("Record Shortcut"));
    // The text changes with the shortcut, but the name given to assistive programs stays the same
    // even when nothing is recorded.
    EXPECT_EQ(recorder->accessibleName(), s("Keyboard shortcut"));
}

TEST_F(KesPrefsGeneralPaneTest, RecordingLetsGoOfTheHotKeyAndARefusedGrabShowsBesideTheRecorder)
{
    // The setting must be stored before the summon shortcut is made, since that is when the first
    // grab happens.
    XVDefaults::defaults().setObject(
        QVariantMap{{s("keyCode"), 40}, {s("modifiers"), platform::KeyFlagCommand}}, kShortcutKey);
    const std::unique_ptr<KesSummonShortcut> summon = makeSummonShortcut();
    ASSERT_EQ(m_hotKey->registered(), (std::pair<quint16, quint64>{40, platform::KeyFlagCommand}));
    KesPrefsActivationBoxViewController box;
    KesShortcutRecorder *recorder = box.recorder();
    box.view()->show();

    // While recording the program's own grab is gone, so its combination reaches the recorder.
    recorder->click();
    // registered() is empty while nothing is grabbed, so this shows that the click alone gives the
    // combination up, before a key is pressed.
    EXPECT_FALSE(m_hotKey->registered());
    press(recorder, kF5);
    // The new shortcut is grabbed at once.
    EXPECT_EQ(m_hotKey->registered(), (std::pair<quint16, quint64>{96, 0}));
    EXPECT_FALSE(box.showsRefusal());

    // Another program holds the next one: the box says so in place of the description, and no alert
    // shows over the settings.
    m_hotKey->setRefusal(platform::GlobalHotKey::Result::TakenByOtherClient);
    recorder->click();
    press(recorder, kK, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(box.showsRefusal());
    EXPECT_TRUE(box.shortcutStatusLabel()->text().startsWith(s("Another program uses this shortcut")))
        << box.shortcutStatusLabel()->text().toStdString();
    // The summon shortcut would report a refusal through its message callback; with the box
    // showing it, that callback must stay silent.
    EXPECT_TRUE(m_reports.isEmpty());

    // Cleared, nothing is refused any more.
    m_hotKey->setRefusal(std::nullopt);
    recorder->click();
    press(recorder, kBackspace);
    EXPECT_FALSE(box.showsRefusal());
    EXPECT_EQ(box.shortcutStatusLabel()->text(), s("Use the keyboard shortcut to trigger Kestrix manually."));
    // With no shortcut stored there is nothing to grab, and the F5 from before must not come back.
    EXPECT_FALSE(m_hotKey->registered());
}

TEST_F(KesPrefsGeneralPaneTest, ThePermissionsBoxShowsOnlyWhileAccessibilityIsOffAndItsButtonTurnsItOn)
{
    // Set before the helper and the pane exist, so the first choice between the boxes is made with
    // accessibility off.
    m_access->setState(false);
    // The pane takes the helper by reference, so the helper is declared first and is destroyed
    // after the pane.
    XVUniversalAccessHelper helper;
    KesPrefsGeneralViewController pane(m_services, helper);
    pane.view()->show();
    QWidget *permissions = pane.permissionsBox()->view();
    QWidget *activation = pane.activationBox()->view();
    // The two boxes exclude each other; each change of state below checks both, as one left
    // showing would be as wrong as one missing.
    EXPECT_TRUE(permissions->isVisible());
    EXPECT_FALSE(activation->isVisible());
    // A widget whose height does not depend on its width answers -1 here, and then the size hint
    // gives the height.
    pane.view()->resize(480, pane.view()->heightForWidth(480) > 0 ? pane.view()->heightForWidth(480)
                                                                  : pane.view()->sizeHint().height());
    // Gives the new size time to be laid out before the picture is taken.
    kestest::pumpFor(20);
    const QString artefacts = QCoreApplication::applicationDirPath() + s("/artefacts");
    QDir().mkpath(artefacts);
    // The picture is saved beside the test program for people to look at; nothing compares it, and
    // a failed save does not fail the test.
    pane.view()->grab().save(artefacts + s("/prefs-general-permissions.png"));
    QPushButton *request = pane.permissionsBox()->requestButton();
    EXPECT_EQ(request->text(), s("Turn On Accessibility"));
    // Return in the pane presses the button.
    EXPECT_TRUE(request->isDefault());

    request->click();
    // One click must ask the session exactly once.
    EXPECT_EQ(m_access->setEnabledCalls(), 1);
    // The boxes may change a little after the click, so the test waits for the activation box, for
    // at most two seconds.
    ASSERT_TRUE(kestest::pumpUntil([&] { return activation->isVisible(); }, 2000));
    EXPECT_FALSE(permissions->isVisible());

    // Switched off again elsewhere: the pane follows when the state is next read.
    m_access->setState(false);
    // Changing the fake stands for a switch made outside the program; this call makes the helper
    // read the state again and so sets the pane in motion.
    helper.refreshState();
    ASSERT_TRUE(kestest::pumpUntil([&] { return permissions->isVisible(); }, 2000));
    EXPECT_FALSE(activation->isVisible());
}

} // namespace
