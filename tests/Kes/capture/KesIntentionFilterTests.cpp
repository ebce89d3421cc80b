// Which gestures may mean a selection or a paste, and the pointer check before a popup shows.

#include "Kes/capture/KesIntentionFilter.h"
#include "Kes/capture/KesMovementGate.h"

#include "Kes/shell/core/KesConfig.h"
#include "Kes/shell/core/KesLogger.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVLogger.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using Gesture = KesIntentionFilter::Gesture;

// Each row gives a gesture and the intention number it must yield, where 1 is a selection, 2 a
// paste and 3 both. Modifier flags are given for the start and the end of the gesture, and control
// or command at either end is enough to refuse a drag. Shift and option refuse nothing here, and
// the synthetic trigger keeps its 3 even with control held at both ends.
TEST(KesIntentionFilterTest, IntentionByGesture)
{
    const quint64 control = 0x40000, command = 0x100000, shift = 0x20000, option = 0x80000;
    const struct {
        const char *name;
        Gesture gesture;
        quint32 intention;
        bool disallowed;
    } cases[] = {
        {"drag", {KesEventTrigger::Drag}, 1, false},
        {"double click", {KesEventTrigger::Multi}, 3, false},
        {"shift click", {KesEventTrigger::Shift, false, shift, shift}, 3, false},
        {"hold", {KesEventTrigger::Hold}, 2, false},
        {"single click in a field", {KesEventTrigger::Single}, 0, false},
        {"single click in an address bar", {KesEventTrigger::Single, false, 0, 0, true, false}, 1, false},
        {"address bar, auto-select ignored", {KesEventTrigger::Single, false, 0, 0, true, true}, 0, false},
        {"drag with command at the start", {KesEventTrigger::Drag, false, command, 0}, 0, true},
        {"drag with control at the end", {KesEventTrigger::Drag, false, 0, control}, 0, true},
        {"drag with option", {KesEventTrigger::Drag, false, option, option}, 1, false},
        {"synthetic with control", {KesEventTrigger::Synthetic, true, control, control}, 3, false},
        {"unknown trigger", {QStringLiteral("other")}, 0, false},
    };
    // The trace names the row in a failure message, since the rows share the same expectations.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const KesIntentionFilter::Verdict verdict = KesIntentionFilter::intentionForGesture(c.gesture);
        EXPECT_EQ(verdict.intention, c.intention);
        EXPECT_EQ(verdict.disallowedModifier, c.disallowed);
        // A refusal must report the flags of both ends joined. The drag with command at the start
        // gives 0x100000 | 0 = 0x100000, so a verdict that reported the end alone would fail.
        if (c.disallowed) {
            EXPECT_EQ(verdict.flags, c.gesture.modifierFlagsStart | c.gesture.modifierFlagsEnd);
        }
    }
}

// The numbers are bits, so 3 is 1 | 2 and its text is the two names joined by a bar.
TEST(KesIntentionFilterTest, Descriptions)
{
    EXPECT_EQ(KesIntentionFilter::intentionDescription(0), QStringLiteral("None"));
    EXPECT_EQ(KesIntentionFilter::intentionDescription(1), QStringLiteral("Select"));
    EXPECT_EQ(KesIntentionFilter::intentionDescription(2), QStringLiteral("Paste"));
    EXPECT_EQ(KesIntentionFilter::intentionDescription(3), QStringLiteral("Select|Paste"));
}

TEST(KesIntentionFilterTest, EventWithoutIntentionIsDroppedWithItsReason)
{
    // An empty store held in memory takes the place of the defaults, so settings saved on the
    // machine can't change the outcome.
    XVDefaults::setDefaultsForTesting(
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>()));
    const auto event = std::make_shared<KesEvent>(); // no trigger
    // The intention starts as Select, so that None afterwards proves the filter overwrote it
    // rather than left it alone.
    event->setIntention(KesEventIntention::Select);
    EXPECT_FALSE(KesIntentionFilter::applyToEvent(event));
    EXPECT_EQ(event->intention(), KesEventIntention::None);
    // The log was flushed: nothing of this stage is left on the logger.
    EXPECT_FALSE(event->log()->failReason());
}

// Gives each gate test empty defaults and a reset configuration, so the shipped limit and delay
// are the ones that apply.
class KesMovementGateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        XVDefaults::setDefaultsForTesting(std::make_shared<platform::UserDefaults>(
            std::make_shared<platform::MemoryDefaultsPersistence>()));
        KesConfig::resetForTesting();
    }
    // The pointer overrides may capture a test's locals by reference, as the distance table does
    // with its row. Clearing the override here keeps a later test from calling a lambda whose
    // captures are gone.
    void TearDown() override { KesMovementGate::setMouseLocationForTesting({}); }
};

TEST_F(KesMovementGateTest, PointerMustStayWithinTheDistance)
{
    // The gesture ended at the origin; the shipped limit is 8 pixels, and exactly 8 passes.
    const auto event = std::make_shared<KesEvent>();
    // The distance is the straight line, not the larger axis: {6, 6} stays under 8 on both axes,
    // yet lies sqrt(72), about 8.49 pixels, away and fails. The row with -8 shows that the sign
    // doesn't matter.
    const struct {
        double x, y;
        bool passes;
    } cases[] = {{0, 0, true}, {8, 0, true}, {0, -8, true}, {8.01, 0, false}, {6, 6, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        KesMovementGate::setMouseLocationForTesting([&c] { return XVPoint(c.x, c.y); });
        EXPECT_EQ(KesMovementGate::passesNow(event), c.passes);
    }
}

// The gate judges while discovery may still be recording on the event's logger: its entry holds its own
// values alone, and the other stage's stay for that stage's entry.
TEST_F(KesMovementGateTest, ItsEntryHoldsOnlyItsOwnValues)
{
    const auto event = std::make_shared<KesEvent>();
    // This stands in for a value another stage has logged and not yet flushed. The gate must
    // neither print it nor take it off the event's logger.
    event->log()->logString(QStringLiteral("pasteboard"), QStringLiteral("discovery.path"));
    KesMovementGate::setMouseLocationForTesting([] { return XVPoint(20, 0); });
    EXPECT_FALSE(KesMovementGate::passesNow(event));
    const auto sink = KesLogger::sink();
    sink->process();
    QStringList lines;
    for (const QVariantMap &line : sink->logArray())
        lines.append(line.value(XVLoggerMessageKey).toString());
    // The search runs from the back because the sink may hold earlier entries. The slice then runs
    // to the end of the log, so a stray line after the gate's entry also fails the comparison.
    EXPECT_EQ(
        lines.mid(lines.lastIndexOf(QStringLiteral("MovementGate:"))),
        (QStringList{"MovementGate:", "   distance: 20", "* Mouse too far away (limit 8 pixels) (20)"}));
    EXPECT_EQ(event->log()->params().value(QStringLiteral("discovery.path")), QStringLiteral("pasteboard"));
    EXPECT_FALSE(event->log()->failReason());
}

// What remains is the delay less the time since the gesture, and it stops at 0. A gesture 100 ms
// old leaves 150 - 100 = 50, and one 10 s old leaves 0, not a negative number. The current time is
// passed in, so the results don't depend on how fast the test runs.
TEST_F(KesMovementGateTest, WaitsTheFilterDelayFromTheGesture)
{
    // The shipped delay is 0.15 s.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_EQ(KesMovementGate::remainingDelayMs(now, now), 150);
    EXPECT_EQ(KesMovementGate::remainingDelayMs(now.addMSecs(-100), now), 50);
    EXPECT_EQ(KesMovementGate::remainingDelayMs(now.addMSecs(-150), now), 0);
    EXPECT_EQ(KesMovementGate::remainingDelayMs(now.addSecs(-10), now), 0);
    EXPECT_EQ(KesMovementGate::remainingDelayMs(std::nullopt, now), 0);
}

// The arguments are the drag time, the release time and the time the event was made, in order of
// preference. The drag wins although the release lies 20 ms before it, so the choice goes by kind
// and not by the earliest time.
TEST_F(KesMovementGateTest, CountsFromTheDragElseTheReleaseElseTheEventsMaking)
{
    const QDateTime made = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, QTimeZone::utc());
    const QDateTime early = made.addMSecs(-30);
    const QDateTime dragged = made.addMSecs(-10);
    EXPECT_EQ(KesMovementGate::referenceTime(dragged, early, made), dragged);
    EXPECT_EQ(KesMovementGate::referenceTime(std::nullopt, early, made), early);
    EXPECT_EQ(KesMovementGate::referenceTime(std::nullopt, std::nullopt, made), made);
    // A release after the event was made from it is no release: the event's own time stands.
    EXPECT_EQ(KesMovementGate::referenceTime(std::nullopt, made.addMSecs(5), made), made);
    // An invalid date counts as an absent release. When the making time itself is invalid, even a
    // valid release gives no reference.
    EXPECT_EQ(KesMovementGate::referenceTime(std::nullopt, QDateTime(), made), made);
    EXPECT_EQ(KesMovementGate::referenceTime(std::nullopt, early, QDateTime()), std::nullopt);
}

TEST_F(KesMovementGateTest, OnlyTheCurrentEventGetsAnAnswer)
{
    const auto event = std::make_shared<KesEvent>();
    KesMovementGate::setMouseLocationForTesting([] { return XVPoint(100, 0); });
    // An event without times has nothing to wait for.
    EXPECT_EQ(KesMovementGate::referenceTime(event), std::nullopt);
    int answers = 0;
    bool passed = true;
    // The first callback tells whether the event is still the current one, and the second receives
    // the verdict. A stale event must get no answer at all, not even false.
    KesMovementGate::checkEvent(
        event, [] { return false; }, [&](bool) { ++answers; });
    EXPECT_EQ(answers, 0);
    KesMovementGate::checkEvent(
        event, [] { return true; },
        [&](bool passes) {
            ++answers;
            passed = passes;
        });
    // The count is read straight after the call with no event loop run, so an event with nothing
    // to wait for must be answered before checkEvent returns. The flag started as true, so false
    // can only come from the callback: 100 pixels is beyond the limit of 8.
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(passed);
}

} // namespace
