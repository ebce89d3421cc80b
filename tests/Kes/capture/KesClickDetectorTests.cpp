// The click detector on scripted monitor streams: each script plays mouse messages, pointer moves,
// modifier keys and the passing of time on a hand-driven clock, and the detector's triggers and its
// delegate's notices come out as one list.

#include "Kes/capture/KesClickDetector.h"
#include "Kes/capture/KesEvent.h"
#include "Platform/workspace/fake/FakeWorkspace.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <map>

namespace {

// Blocks scheduled by the detector, run in time order as the test advances the clock.
class FakeClock {
public:
    KesClickDetector::Cancel schedule(double seconds, std::function<void()> block)
    {
        auto cancelled = std::make_shared<bool>(false);
        m_items.push_back({m_now + std::max(0.0, seconds), m_nextOrder++, std::move(block), cancelled});
        return [cancelled] {
            *cancelled = true;
        };
    }

    void advance(double seconds)
    {
        const double target = m_now + seconds;
        for (;;) {
            auto next = m_items.end();
            for (auto it = m_items.begin(); it != m_items.end(); ++it) {
                if (*it->cancelled || it->at > target)
                    continue;
                if (next == m_items.end() || it->at < next->at ||
                    (it->at == next->at && it->order < next->order))
                    next = it;
            }
            if (next == m_items.end())
                break;
            Item item = std::move(*next);
            m_items.erase(next);
            m_now = item.at;
            item.block();
        }
        m_now = target;
    }

    size_t pendingCount() const
    {
        return size_t(
            std::count_if(m_items.begin(), m_items.end(), [](const Item &i) { return !*i.cancelled; }));
    }

private:
    struct Item {
        double at;
        int order;
        std::function<void()> block;
        std::shared_ptr<bool> cancelled;
    };
    double m_now = 0;
    int m_nextOrder = 0;
    std::vector<Item> m_items;
};

class RecordingDelegate : public KesClickDetectorDelegate {
public:
    explicit RecordingDelegate(QStringList *out) : m_out(out) {}
    bool suppress = false;
    /// The events handed on, in order.
    std::vector<std::shared_ptr<KesEvent>> detected;
    bool clickDetectorSuppressMouseEvent() override { return suppress; }
    void clickDetectorDidDetectEvent(const std::shared_ptr<KesEvent> &event) override
    {
        detected.push_back(event);
    }
    void clickDetectorDidAbortHold() override { m_out->append(QStringLiteral("abort")); }
    void clickDetectorDidContinueSequence() override { m_out->append(QStringLiteral("continue")); }

private:
    QStringList *m_out;
};

// A monitor that listens to nothing: the test feeds the detector itself.
class SilentMonitor : public XVUniversalMonitor {
public:
    SilentMonitor() = default;
};

class KesClickDetectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_detector.reset();
        m_clock = FakeClock();
        m_out.clear();
        m_sequences.clear();
        m_sequenceIndex.clear();
        m_flags = 0;
        m_workspace = std::make_shared<platform::FakeWorkspace>();
        KesClickDetector::Environment env;
        env.mouseLocation = [this] {
            return m_location;
        };
        env.modifierFlags = [this] {
            return m_flags;
        };
        env.doubleClickInterval = [] {
            return 0.5;
        };
        env.makeSequence = [this](qint64) {
            auto sequence = KesClickSequence::mockSequence();
            m_sequenceIndex[sequence.get()] = int(m_sequences.size());
            m_sequences.push_back(sequence);
            return sequence;
        };
        env.makeEvent = [this](const KesClickSequencePtr &sequence, const QString &trigger) {
            m_out.append(QStringLiteral("%1#%2").arg(trigger).arg(m_sequenceIndex.at(sequence.get())));
            return std::make_shared<KesEvent>();
        };
        env.schedule = [this](double seconds, std::function<void()> block) {
            return m_clock.schedule(seconds, std::move(block));
        };
        env.makeMonitor = [](quint64, XVUniversalMonitorBlock) {
            return std::make_shared<SilentMonitor>();
        };
        env.eventTime = [this] {
            return m_eventTime;
        };
        env.logFail = [this](const QString &reason, const QVariant &object) {
            m_out.append(QStringLiteral("fail:%1:%2").arg(reason, object.toString()));
        };
        env.filter.workspace = m_workspace;
        env.filter.mouseLocation = [this] {
            return m_location.cgPoint();
        };
        env.filter.wait = [](double) {
        };
        env.filter.bundleIdentifierForPid = [this](qint32 pid) {
            const auto app = m_workspace->applicationForPid(pid);
            return app ? app->bundleIdentifier : QString();
        };
        m_detector = std::make_unique<KesClickDetector>(env);
        m_delegate = std::make_shared<RecordingDelegate>(&m_out);
        m_detector->setDelegate(m_delegate);
        m_detector->setActive(true);
    }

    // Steps, separated by ";": "d X Y" down, "u X Y" up, "m X Y" dragged, "w MS" time passes, "k HEX"
    // modifier flags, "s 1|0" suppression on or off, "r" stop and start the detector.
    QStringList play(const QString &script)
    {
        for (const QString &step : script.split(u';', Qt::SkipEmptyParts)) {
            const QStringList p = step.trimmed().split(u' ');
            const QString op = p.value(0);
            if (op == "d" || op == "u" || op == "m") {
                m_location = XVPoint(p.value(1).toDouble(), p.value(2).toDouble());
                m_detector->handleMouseEvent(op == "d" ? 1 : op == "u" ? 2 : 6, 77);
                m_clock.advance(0); // the main queue's next turn
            } else if (op == "w") {
                m_clock.advance(p.value(1).toDouble() / 1000.0);
            } else if (op == "k") {
                m_flags = p.value(1).toULongLong(nullptr, 16);
            } else if (op == "s") {
                m_delegate->suppress = p.value(1) == "1";
            } else if (op == "r") {
                m_detector->setActive(false);
                m_detector->setActive(true);
            } else {
                ADD_FAILURE() << "unknown step " << step.toStdString();
            }
        }
        m_clock.advance(2); // every pending timer runs out
        return m_out;
    }

    FakeClock m_clock;
    XVPoint m_location;
    quint64 m_flags = 0;
    std::optional<QDateTime> m_eventTime;
    QStringList m_out;
    std::vector<KesClickSequencePtr> m_sequences;
    std::map<const KesClickSequence *, int> m_sequenceIndex;
    std::shared_ptr<platform::FakeWorkspace> m_workspace;
    std::unique_ptr<KesClickDetector> m_detector;
    std::shared_ptr<RecordingDelegate> m_delegate;
};

struct StreamCase {
    const char *name;
    const char *script;
    QStringList expected;
};

TEST_F(KesClickDetectorTest, ScriptedStreamsGiveTheirTriggers)
{
    const StreamCase cases[] = {
        {"single", "d 0 0; u 0 0", {"single#0"}},
        {"shift alone", "k 20000; d 0 0; u 0 0", {"shift#0"}},
        {"shift with command", "k 120000; d 0 0; u 0 0", {"single#0"}},
        {"shift with caps lock and fn", "k 830000; d 0 0; u 0 0", {"shift#0"}},
        {"shift pressed only after the down", "d 0 0; k 20000; u 0 0", {"single#0"}},
        {"double click", "d 0 0; u 0 0; w 100; d 1 1; u 1 1", {"single#0", "continue", "multi#0"}},
        {"triple click",
         "d 0 0; u 0 0; w 100; d 0 0; u 0 0; w 100; d 0 0; u 0 0",
         {"single#0", "continue", "multi#0", "continue", "multi#0"}},
        {"too many clicks",
         "d 0 0; u 0 0; d 0 0; u 0 0; d 0 0; u 0 0; d 0 0; u 0 0",
         {"single#0", "continue", "multi#0", "continue", "multi#0", "continue", "fail:Too many clicks:4"}},
        {"second click farther than 3 points",
         "d 0 0; u 0 0; w 100; d 10 0; u 10 0",
         {"single#0", "continue", "single#0"}},
        {"second click after the interval", "d 0 0; u 0 0; w 600; d 0 0; u 0 0", {"single#0", "single#1"}},
        {"press begun within the interval, released after it",
         "d 0 0; u 0 0; w 400; d 0 0; w 250; u 0 0",
         {"single#0", "continue", "multi#0"}},
        {"hold", "d 0 0; w 350; u 0 0", {"hold#0"}},
        {"release just before the hold", "d 0 0; w 290; u 0 0", {"single#0"}},
        {"hold then moved away", "d 0 0; w 350; m 10 0; u 10 0", {"hold#0", "abort", "drag#0"}},
        {"drag of exactly 3 points stays a press", "d 0 0; m 3 0; u 3 0", {"single#0"}},
        {"drag of 3.01 points", "d 0 0; m 3.01 0; u 3.01 0", {"abort", "drag#0"}},
        {"drag", "d 0 0; m 10 0; m 40 0; u 40 0", {"abort", "drag#0"}},
        {"drag keeps the hold timer from firing", "d 0 0; m 10 0; w 400; u 10 0", {"abort", "drag#0"}},
        {"suppressed down ignores the sequence", "s 1; d 0 0; s 0; m 20 0; u 20 0", {}},
        // The hold timer is cancelled when the mouse up that ends the press is suppressed.
        {"suppressed up stops a pending hold", "d 0 0; s 1; u 0 0; s 0; w 400", {}},
        {"restart forgets the click count", "d 0 0; u 0 0; w 100; r; d 0 0; u 0 0", {"single#0", "single#1"}},
    };
    for (const StreamCase &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        EXPECT_EQ(play(QString::fromLatin1(c.script)), c.expected);
        EXPECT_EQ(m_clock.pendingCount(), 0u);
    }
}

TEST_F(KesClickDetectorTest, ARejectedGestureIsLoggedAndMakesNoEvent)
{
    // The window under the pointer moves with it: a title-bar drag.
    const platform::WindowListEntry before{5, 42, QRect(0, 0, 300, 200), 0};
    platform::WindowListEntry after = before;
    after.bounds.translate(30, 0);
    m_workspace->setWindowSequence({{before}, {after}});
    m_workspace->launch({42, "org.example.Editor", "Editor", {}, false});
    EXPECT_EQ(
        play("d 50 10; m 80 10; u 80 10"),
        (QStringList{"abort",
                     "fail:Mouse activity rejected:Window (org.example.Editor, {{30, 0}, {300, 200}}, 0)"}));
}

// A click's event reads the target as soon as the button is up, while the mouse filter waits 0.05 s for
// windows the click may open; it is handed on only once that wait is over and the filter let it pass.
TEST_F(KesClickDetectorTest, AClickIsMadeAtOnceAndHandedOnAfterTheFilterWait)
{
    const platform::WindowListEntry editor{5, 42, QRect(0, 0, 300, 200), 0};
    const platform::WindowListEntry menu{9, 42, QRect(0, 0, 80, 60), 101};

    m_workspace->setWindowSequence({{editor}});
    m_detector->handleMouseEvent(1, 77);
    m_detector->handleMouseEvent(2, 77);
    m_clock.advance(0); // the main queue's next turn
    EXPECT_EQ(m_out, QStringList{"single#0"}) << "made right after the release";
    EXPECT_TRUE(m_delegate->detected.empty());
    EXPECT_TRUE(m_detector->hasPendingClick());
    m_clock.advance(0.049);
    EXPECT_TRUE(m_delegate->detected.empty()) << "the filter's wait is not over";
    m_clock.advance(0.001);
    EXPECT_EQ(m_delegate->detected.size(), 1u);
    EXPECT_FALSE(m_detector->hasPendingClick());

    // The press of a second click within the wait drops the first click's event; the double click's
    // own event follows the same way.
    SetUp();
    m_workspace->setWindowSequence({{editor}});
    EXPECT_EQ(play("d 0 0; u 0 0; w 20; d 0 0; u 0 0"), (QStringList{"single#0", "continue", "multi#0"}));
    ASSERT_EQ(m_delegate->detected.size(), 1u) << "only the double click's event";

    // A menu that opened under the pointer during the wait: the click selected nothing.
    SetUp();
    m_workspace->launch({42, "org.example.Editor", "Editor", {}, false});
    m_workspace->setWindowSequence({{editor}, {editor, menu}});
    EXPECT_EQ(
        play("d 10 10; u 10 10"),
        (QStringList{"single#0",
                     "fail:Mouse activity rejected:Window (org.example.Editor, {{0, 0}, {80, 60}}, 101)"}));
    EXPECT_TRUE(m_delegate->detected.empty());
    EXPECT_FALSE(m_detector->hasPendingClick());
}

TEST_F(KesClickDetectorTest, TheSequenceKeepsWhenItsLastReleaseHappened)
{
    const QDateTime first = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, QTimeZone::utc());
    const QDateTime second = first.addMSecs(180);
    m_eventTime = first;
    m_detector->handleMouseEvent(1, 77);
    m_detector->handleMouseEvent(2, 77);
    ASSERT_EQ(m_sequences.size(), 1u);
    EXPECT_EQ(m_sequences[0]->timeReleased(), first);
    m_eventTime = second;
    m_detector->handleMouseEvent(1, 77);
    m_detector->handleMouseEvent(2, 77);
    m_clock.advance(0);
    EXPECT_EQ(m_out, (QStringList{"continue", "multi#0"}));
    EXPECT_EQ(m_sequences[0]->timeReleased(), second) << "the double click's own release";
    // A release the helper gave no times for leaves none, rather than the earlier one's.
    m_eventTime.reset();
    m_detector->handleMouseEvent(1, 77);
    m_detector->handleMouseEvent(2, 77);
    EXPECT_EQ(m_sequences[0]->timeReleased(), std::nullopt);
    // The event made from the sequence carries it on to the wait before the popup.
    m_sequences[0]->setTimeReleased(second);
    EXPECT_EQ(KesEvent::eventWithSequence(m_sequences[0], QStringLiteral("multi"))->timeReleased(), second);
}

TEST_F(KesClickDetectorTest, DeactivatingDropsTheMonitorAndTheHoldTimer)
{
    play("");
    EXPECT_TRUE(m_detector->isActive());
    m_detector->handleMouseEvent(1, 3);
    EXPECT_TRUE(m_detector->hasHoldTimer());
    m_detector->setActive(false);
    EXPECT_FALSE(m_detector->isActive());
    EXPECT_FALSE(m_detector->hasHoldTimer());
    m_clock.advance(1);
    EXPECT_TRUE(m_out.isEmpty());
}

} // namespace
