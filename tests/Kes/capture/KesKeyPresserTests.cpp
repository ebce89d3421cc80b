/*
 * Checks how texts, numbers and dictionaries become key sequences, and how such sequences are
 * pressed, logged, stopped and failed. The parse tests call static functions and need no set-up.
 * The fixture tests replace the process-wide keyboard, workspace and clock, then run a sequence
 * inside a runtime frame, so that its messages reach a recording host while the fake keyboard
 * keeps a transcript of the events. Waits there only move a fake time forward. The last test uses
 * the real clock and a second thread. Whatever is replaced globally has to be put back after each
 * test, since later tests share it.
 */
#include "Kes/capture/KesKeyPresser.h"

#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/runtime/KesRuntimeFrame.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVKeyCommander.h"
#include "XVKit/XVKeyConverter.h"

#include "Platform/dispatch/DispatchQueue.h"
#include "Platform/keyboard/fake/FakeKeyboard.h"
#include "Platform/keyboard/fake/FakeKeyboardLayout.h"
#include "Platform/workspace/fake/FakeWorkspace.h"

#include "support/Watchdog.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using platform::KeyFlagCommand;

// Builds the map a parsed combination must equal. The key is either "keyChar" or "keyCode", and as
// whole maps are compared, a result carrying both would fail.
QVariantMap comboMap(qint64 modifiers, const char *key, QVariant value)
{
    return {{QStringLiteral("modifiers"), modifiers}, {QString::fromLatin1(key), std::move(value)}};
}

TEST(KesKeyPresserParseTests, ParsesCombinationsAndWaits)
{
    // Modifier bits add up: command 0x100000 and shift 0x20000 give 0x120000, and the four symbols
    // together give 0x1e0000. A lone character, even a digit, is a character and is upper-cased,
    // while "12" and "0x0a" are key codes (12 and 10). Waits come back as plain milliseconds, and
    // no upper limit applies at this step, so "sleep 6000" still parses.
    const struct {
        const char *text;
        QVariant expected; // invalid: the text is refused
    } cases[] = {
        {"command shift a", comboMap(0x120000, "keyChar", QStringLiteral("A"))},
        {"CMD return", comboMap(0x100000, "keyCode", 36)},
        {"ctrl 0x7b", comboMap(0x40000, "keyCode", 123)},
        {"ctrl 0x123", {}},
        {"5", comboMap(0, "keyChar", QStringLiteral("5"))},
        {"12", comboMap(0, "keyCode", 12)},
        {"0x0a", comboMap(0, "keyCode", 10)},
        {"Escape", comboMap(0, "keyCode", 53)},
        {"\u2318 \u21e7 \u2325 \u2303 x", comboMap(0x1e0000, "keyChar", QStringLiteral("X"))},
        {"^ fn numpad f1", comboMap(0x40000 | 0x800000 | 0x200000, "keyCode", 122)},
        {"opt \u00e9", comboMap(0x80000, "keyChar", QStringLiteral("\u00c9"))},
        {"12345", {}},
        {"shift shift a", {}},
        {"cmd a b", {}},
        {"hyper a", {}},
        {"a ", {}},
        {"cmd  a", {}}, // two spaces leave an empty modifier word
        {"", {}},
        {"0x05", {}}, // small codes written long name no key
        {"07", {}},
        {"ctrl 00", {}},
        {"wait 500", QVariant::fromValue(qint64(500))},
        {"sleep 6000", QVariant::fromValue(qint64(6000))},
        {"wait 5", QVariant::fromValue(qint64(5))},
        {"wait", {}},
        {"wait cmd 5", {}},
        {"wait a", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QVariant parsed = KesKeyPresser::parseString(QString::fromUtf8(c.text));
        // Validity is compared for every row, so a text that should be refused fails here if it
        // parses. The values are compared only where one is expected.
        EXPECT_EQ(parsed.isValid(), c.expected.isValid());
        if (c.expected.isValid()) {
            EXPECT_EQ(parsed, c.expected) << platform::describeValue(parsed).toStdString();
        }
    }
}

// An entry holds one of three things: a double is a wait in seconds, a combo pointer is a key
// press, and monostate means the object was refused. The wait text counts in milliseconds, so
// "wait 500" becomes 0.5.
TEST(KesKeyPresserParseTests, SequenceEntriesFromStringsNumbersAndDictionaries)
{
    QString reason;
    const KesKeySequenceEntry wait =
        KesKeyPresser::sequenceEntryForObject(QStringLiteral("wait 500"), &reason);
    ASSERT_TRUE(std::holds_alternative<double>(wait));
    EXPECT_DOUBLE_EQ(std::get<double>(wait), 0.5);
    // 5000 is the largest wait allowed and is itself accepted. The reason argument may be left
    // out.
    EXPECT_TRUE(
        std::holds_alternative<double>(KesKeyPresser::sequenceEntryForObject(QStringLiteral("wait 5000"))));

    // The parser accepts this text as 6000 ms. The range check belongs to the making of the entry,
    // which refuses it and says why.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(
        KesKeyPresser::sequenceEntryForObject(QStringLiteral("wait 6000"), &reason)));
    EXPECT_EQ(reason, QStringLiteral("Invalid wait interval (min 0, max 5000): 6000"));

    // A bare number is a key code, not a wait.
    const KesKeySequenceEntry number = KesKeyPresser::sequenceEntryForObject(36);
    ASSERT_TRUE(std::holds_alternative<XVKeyComboPtr>(number));
    EXPECT_EQ(std::get<XVKeyComboPtr>(number)->keyCode(), 36);
    EXPECT_EQ(std::get<XVKeyComboPtr>(number)->modifiers(), 0u);

    const KesKeySequenceEntry text = KesKeyPresser::sequenceEntryForObject(QStringLiteral("cmd c"));
    ASSERT_TRUE(std::holds_alternative<XVKeyComboPtr>(text));
    EXPECT_TRUE(std::get<XVKeyComboPtr>(text)->isEqual(
        XVKeyCombo(QStringLiteral("C"), std::nullopt, KeyFlagCommand)));

    // Dictionary keys are camel-cased first, so key_code is keyCode.
    const KesKeySequenceEntry dictionary = KesKeyPresser::sequenceEntryForObject(
        QVariantMap{{QStringLiteral("key_code"), 48}, {QStringLiteral("Modifiers"), 0x20000}});
    ASSERT_TRUE(std::holds_alternative<XVKeyComboPtr>(dictionary));
    EXPECT_EQ(std::get<XVKeyComboPtr>(dictionary)->keyCode(), 48);
    EXPECT_EQ(std::get<XVKeyComboPtr>(dictionary)->modifiers(), 0x20000u);

    EXPECT_TRUE(std::holds_alternative<std::monostate>(
        KesKeyPresser::sequenceEntryForObject(QStringLiteral("hyper a"), &reason)));
    EXPECT_EQ(reason, QStringLiteral("Invalid key combo: hyper a"));
    // The old reason begins with the same words that the next check looks for, so without clearing
    // it that check would pass even if no new reason were written.
    reason.clear();
    EXPECT_TRUE(std::holds_alternative<std::monostate>(
        KesKeyPresser::sequenceEntryForObject(QVariantList{1}, &reason)));
    EXPECT_TRUE(reason.startsWith(QStringLiteral("Invalid key combo: ")));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(KesKeyPresser::sequenceEntryForObject(QVariant())));
}

// Keeps the messages logged during a press so that tests can compare them in order. Printed and
// formatted messages also end up in logMessage, which makes it the one place that appends. The
// mutex lets one thread log while another reads, and both it and the list are mutable because the
// host's logging functions are const.
class RecordingHost : public KesRuntimeHost {
public:
    QString identifier() const override { return QStringLiteral("keys"); }
    QString localizedName() const override { return identifier(); }
    qint64 requiredSoftwareVersion() const override { return 0; }
    bool trustedForSharedJSContext() const override { return false; }
    bool hasNetworkEntitlement() const override { return false; }
    bool hasScriptEntitlement() const override { return false; }
    KesPackageReadingPtr packageReader() const override { return nullptr; }
    QList<KesRuntimeOptionPtr> runtimeOptions() const override { return {}; }
    QVariant currentValueForOption(const KesRuntimeOptionPtr &) const override { return {}; }
    void printMessage(const QString &message) const override { logMessage(message); }
    void logMessage(const QString &message) const override
    {
        std::lock_guard lock(m_mutex);
        m_lines.append(message);
    }
    void logMessageFormat(const QString &format, const QVariantList &arguments) const override
    {
        logMessage(platform::formatString(format, arguments));
    }
    QStringList lines() const
    {
        // The list is copied while the lock is held, so the caller can go through it freely while
        // more lines arrive.
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    mutable std::mutex m_mutex;
    mutable QStringList m_lines;
};

// A fake keyboard and workspace, a host to log to, and a fake clock whose sleeps only advance its time.
class KesKeyPresserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the layout goes into the fake keyboard and the keyboard becomes the
        // shared one before the converter is reset and refreshed, so the refresh finds the fake
        // layout.
        m_keyboard->setCurrentLayout(platform::FakeKeyboardLayout::qwerty());
        platform::Keyboard::setShared(m_keyboard);
        platform::Workspace::setShared(m_workspace);
        XVKeyConverter::resetForTesting();
        XVKeyConverter::refresh();
        // The event and the launched application carry the same process id. The "app" target needs
        // the two to match, or the keys go to the session instead.
        m_event->setPid(4242);
        m_workspace->launch({4242, QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), {}, true});
        // The first function tells the time and the second sleeps. Sleeping records the step,
        // advances the time and, once the time reaches m_cancelAt, cancels the token, so a stop
        // falls at a known moment with no second thread.
        KesKeyPresser::setClockForTesting({[this] { return m_now.load(); },
                                           [this](double seconds) {
                                               m_sleeps.push_back(seconds);
                                               m_now = m_now + seconds;
                                               if (m_cancelAt >= 0 && m_now >= m_cancelAt && m_token)
                                                   m_token->cancel();
                                           }});
    }
    void TearDown() override
    {
        // The clock functions capture this fixture, so they must go before it is destroyed. The
        // two defaults are removed here as well, so that they don't outlast a test that ended
        // early.
        KesKeyPresser::setClockForTesting({});
        platform::Keyboard::setShared(nullptr);
        platform::Workspace::setShared(nullptr);
        XVKeyConverter::resetForTesting();
        XVDefaults::defaults().removeObjectForKey(QStringLiteral("SimulateKeyPressFailure"));
        XVDefaults::defaults().removeObjectForKey(QStringLiteral("DisableTargetedKeys"));
    }

    // Presses the sequence within a frame of the host and waits for its completion.
    QString press(const QList<KesKeySequenceEntry> &sequence, const QString &target)
    {
        platform::DispatchSemaphore done;
        // Starts as a non-null text, so a test that expects a null error also fails when the
        // completion never ran.
        QString error = QStringLiteral("not completed");
        auto frame = KesRuntimeFrame::frameWithHost(m_host, KesRuntimePhase::Action, QStringLiteral("keys"));
        KesJSRuntime::sharedInstance().withFrame(frame, [&] {
            m_presser.pressSequence(sequence, target, m_token, [&](const QString &result) {
                error = result;
                done.signal();
            });
        });
        // The semaphore orders the callback's write to error before the read below. The ten
        // seconds are real time and only bound a hang.
        EXPECT_TRUE(done.wait(std::chrono::seconds(10)));
        return error;
    }

    static XVKeyComboPtr combo(const char *text)
    {
        // Only for texts that name a key: for a wait or a refused text, std::get throws because
        // the entry holds another type.
        return std::get<XVKeyComboPtr>(KesKeyPresser::sequenceEntryForObject(QString::fromUtf8(text)));
    }

    kestest::Watchdog m_watchdog;
    std::shared_ptr<platform::FakeKeyboard> m_keyboard = std::make_shared<platform::FakeKeyboard>();
    std::shared_ptr<platform::FakeWorkspace> m_workspace = std::make_shared<platform::FakeWorkspace>();
    std::shared_ptr<RecordingHost> m_host = std::make_shared<RecordingHost>();
    KesEventPtr m_event = std::make_shared<KesEvent>();
    // Has to stay below m_event, because members are initialised in the order of their declaration
    // and the presser takes the event.
    KesKeyPresser m_presser{m_event};
    KesCancellationTokenPtr m_token = std::make_shared<KesCancellationToken>();
    std::atomic<double> m_now{100.0};
    // A time on the fake clock, which starts at 100, and not a duration. A negative value turns
    // the cancelling off.
    double m_cancelAt = -1;
    std::vector<double> m_sleeps;
};

TEST_F(KesKeyPresserTest, PressesAndWaitsInOrderAndLogsToTheHost)
{
    // The monostate entry is passed over without a key event or a log line, and the entry after it
    // is still pressed.
    EXPECT_TRUE(
        press({combo("cmd c"), 0.12, std::monostate{}, combo("return")}, QStringLiteral("session")).isNull());
    const QString pause = QStringLiteral("pause 25ms");
    // The command key (55) goes down before C (8) and up after it, and C's down event also carries
    // the flag 0x100000. Each event is followed by a pause of 25 ms. Return has no modifiers, so
    // only its own two events appear.
    EXPECT_EQ(m_keyboard->transcript(true),
              (QStringList{"55 down tap 1", pause, "8 down 0x100000 tap 1", pause, "8 up tap 1", pause,
                           "55 up tap 1", pause, "36 down tap 1", pause, "36 up tap 1", pause}));
    EXPECT_EQ(m_host->lines(),
              (QStringList{"Pressing key combo keyChar C, keyCode (null), modifiers 1048576 (target session)",
                           "Waiting for 0.12 s",
                           "Pressing key combo keyChar (null), keyCode 36, modifiers 0 (target session)"}));
    // The wait slept in steps of at most 50 ms until its end.
    ASSERT_EQ(m_sleeps.size(), 3u);
    EXPECT_DOUBLE_EQ(m_sleeps[0], 0.05);
    EXPECT_NEAR(m_sleeps[2], 0.02, 1e-9);
}

TEST_F(KesKeyPresserTest, AStopEndsALongWaitWithinOnePollAndSkipsTheRest)
{
    // The wait would run from 100 to 102, and the token is cancelled at the first step that
    // reaches 100.3. A stop is no failure, so the error stays null, but the combo after the wait
    // must not be pressed.
    m_cancelAt = 100.3;
    EXPECT_TRUE(press({2.0, combo("cmd v")}, QStringLiteral("session")).isNull());
    EXPECT_TRUE(m_keyboard->transcript().isEmpty());
    EXPECT_EQ(m_host->lines(), (QStringList{"Waiting for 2 s", "Stop received, aborting keypresses"}));
    EXPECT_LE(m_now.load(), 100.3 + KesKeyPresser::WaitPollSeconds + 1e-9);
    for (double sleep : m_sleeps)
        EXPECT_LE(sleep, KesKeyPresser::WaitPollSeconds);
}

TEST_F(KesKeyPresserTest, TargetsChooseWhereKeysGo)
{
    // "app" reaches the process itself only while it is running, is not this very program, has a
    // nonzero id and targeting isn't disabled. In the other rows for it the keys fall back to the
    // session, shown as "tap 1".
    const struct {
        const char *target;
        std::function<void()> arrange;
        const char *expectedTarget;
    } cases[] = {
        {"app", nullptr, "pid 4242"},
        {"app", [this] { m_workspace->terminate(4242); }, "tap 1"},
        {"app", [] { XVDefaults::defaults().setBool(true, QStringLiteral("DisableTargetedKeys")); }, "tap 1"},
        {"app", [this] { m_event->setPid(qint32(QCoreApplication::applicationPid())); }, "tap 1"},
        {"app", [this] { m_event->setPid(0); }, "tap 1"},
        {"hid", nullptr, "tap 0"},
        {"session", nullptr, "tap 1"},
        {"elsewhere", nullptr, "tap 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.target) + " -> " + c.expectedTarget);
        // The rows share one keyboard, event, workspace and set of defaults, so what the row
        // before changed is undone first. Without the relaunch, for example, the terminated
        // application would stay gone for the rows that follow.
        m_keyboard->clear();
        m_event->setPid(4242);
        m_workspace->launch({4242, QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), {}, true});
        XVDefaults::defaults().removeObjectForKey(QStringLiteral("DisableTargetedKeys"));
        if (c.arrange)
            c.arrange();
        EXPECT_TRUE(press({combo("return")}, QString::fromLatin1(c.target)).isNull());
        const QStringList lines = m_keyboard->transcript(true);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.contains(QStringLiteral("36 down ") + QString::fromLatin1(c.expectedTarget)))
            << lines.join(", ").toStdString();
    }
    EXPECT_TRUE(m_host->lines().contains(
        QStringLiteral("Unrecognized target 'elsewhere', falling back to 'session'")));
}

TEST_F(KesKeyPresserTest, SimulatedFailurePressesNothingButCommandsStillWork)
{
    XVDefaults::defaults().setBool(true, QStringLiteral("SimulateKeyPressFailure"));
    // The simulated failure comes back as the completion's error, before any key is posted.
    EXPECT_EQ(press({combo("cmd c")}, QStringLiteral("session")),
              QStringLiteral("Simulated key press failure"));
    EXPECT_TRUE(m_keyboard->transcript().isEmpty());

    // A command is looked up among the commander's combos, so the defaults are installed first.
    // Paste then posts V (9) with command, although the failure setting is still on.
    XVKeyCommander::sharedInstance().setDefaultKeyCombos();
    m_presser.performCommand(XVCommandPaste); // returns after the press
    EXPECT_TRUE(m_keyboard->transcript(true).contains(QStringLiteral("9 down 0x100000 tap 1")));
}

TEST_F(KesKeyPresserTest, AFailingPressCompletesWithItsDescription)
{
    struct Failing final : platform::Keyboard {
        void post(const platform::KeyEvent &, qint32, quint32) override
        {
            throw std::runtime_error("keyboard gone");
        }
        void pause(std::chrono::microseconds) override {}
        quint64 currentModifierFlags() override { return 0; }
        QList<platform::KeyboardLayoutPtr> currentLayouts() override { return {}; }
        platform::KeyboardLayoutPtr qwertyLayout() override { return nullptr; }
        int keyCodeForNativeKeycode(quint32) override { return -1; }
    };
    // Replaces the keyboard after the set-up has already refreshed the converter from the fake
    // one. The exception thrown while posting must not escape the presser: its text becomes the
    // completion's error.
    platform::Keyboard::setShared(std::make_shared<Failing>());
    EXPECT_EQ(press({combo("return"), combo("tab")}, QStringLiteral("session")),
              QStringLiteral("keyboard gone"));
}

TEST_F(KesKeyPresserTest, BlocksQueuedAfterPressesRunAfterThem)
{
    std::atomic<bool> pressed{false};
    platform::DispatchSemaphore after;
    // A null token is allowed and means the sequence can't be stopped. The wait in front of the
    // key gives the block queued next a chance to overtake, which it must not do.
    m_presser.pressSequence({0.2, combo("tab")}, QStringLiteral("hid"), nullptr,
                            [&](const QString &) { pressed = true; });
    KesKeyPresser::afterQueuedPresses([&] {
        EXPECT_TRUE(pressed.load());
        after.signal();
    });
    // Both callbacks use locals of this test by reference, so it must not return before the block
    // has run.
    EXPECT_TRUE(after.wait(std::chrono::seconds(10)));
    EXPECT_EQ(m_presser.event(), m_event);
}

// Runs without the fixture and so on the real clock, with the token cancelled from another thread
// after 300 ms.
TEST(KesKeyPresserWaitTests, ACancelledWaitReturnsLongBeforeItsEnd)
{
    kestest::Watchdog watchdog;
    auto token = std::make_shared<KesCancellationToken>();
    std::thread canceller([token] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        token->cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    KesKeyPresser::waitOnQueueForInterval(2.0, token);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The thread has to be joined before its object is destroyed, or the program terminates. That
    // is why no assertion that could leave the test early stands above this line.
    canceller.join();
    EXPECT_TRUE(token->isCancelled());
    // Only a guard against the wait running to its end; the stop is seen within one 50 ms poll.
    EXPECT_LT(elapsed, std::chrono::milliseconds(1500));

    const auto before = std::chrono::steady_clock::now();
    KesKeyPresser::waitOnQueueForInterval(2.0, token); // already cancelled: no wait at all
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1500));
}

} // namespace
