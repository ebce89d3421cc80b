// Discovery of the selected text on a scripted accessibility tree, clipboard and PRIMARY selection: the
// run schedule and its retries, which source wins, the pasteboard grab and the PRIMARY path, and the text
// rules (preference, blankness, restored newlines, replacement characters resolved into children).

#include "Kes/capture/KesDiscovery.h"
#include "Kes/capture/KesKeyPresser.h"
#include "Kes/capture/KesSelectionReader.h"
#include "Platform/notification/NotificationCenter.h"

#include "CaptureTestSupport.h"

namespace {

using namespace capturetest;
using KesDiscoveryTest = CaptureFixture;

TEST_F(KesDiscoveryTest, AccessibilityTextIsUsedAtOnce)
{
    setText(m_text, s("hello world"), {6, 5});
    const KesEventPtr event = capture(KesEventTrigger::Drag, KesEventIntention::Select);
    EXPECT_EQ(discover(event), true);
    EXPECT_EQ(event->selectedText(), s("world"));
    EXPECT_EQ(m_delays, QList<double>{0.02});
    EXPECT_TRUE(m_entry.contains(s("discovery.path: accessibility"))) << m_entry.toStdString();
    // The bounds come from the range read for the text.
    EXPECT_EQ(event->selectionBounds(), QRectF(52, 20, 35, 14));
    EXPECT_EQ(m_ax->callsOn(m_text, s("read:AXSelectedTextRange")), 1);
    EXPECT_TRUE(m_pasteboard->programWrites().isEmpty());
    EXPECT_TRUE(event->asyncPasteboardGrabBlock());
}

TEST_F(KesDiscoveryTest, RunScheduleWithoutText)
{
    m_workspace->activate(kTerminalPid);
    m_frontmost = kTerminalPid;
    m_ax->setElementAtPosition(nullptr);
    const struct {
        const char *name;
        quint32 intention;
        bool allow;
        QList<double> delays;
    } cases[] = {
        // Three runs, then "No text".
        {"select", KesEventIntention::Select, false, {0.02, 0.1, 0.2}},
        // A paste needs no text: at once, no retry.
        {"paste only", KesEventIntention::Paste, true, {0.02}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_delays.clear();
        const KesEventPtr event = capture(KesEventTrigger::Multi, c.intention);
        EXPECT_EQ(discover(event), c.allow);
        EXPECT_EQ(m_delays, c.delays);
        EXPECT_EQ(m_entry.contains(s("* No text")), !c.allow) << m_entry.toStdString();
        EXPECT_FALSE(event->capturedData().contains(kPlain));
    }
}

TEST_F(KesDiscoveryTest, ACancelledTokenEndsBeforeAnyRead)
{
    setText(m_text, s("hello"), {0, 5});
    const KesEventPtr event = capture(KesEventTrigger::Drag, KesEventIntention::Select);
    m_ax->resetCalls();
    auto token = std::make_shared<KesCancellationToken>();
    token->cancel();
    EXPECT_EQ(discover(event, token), false);
    EXPECT_TRUE(m_entry.contains(s("* Superseded"))) << m_entry.toStdString();
    EXPECT_EQ(m_ax->calls(s("read")), 0);
}

TEST_F(KesDiscoveryTest, BlankSelectionsAreNoText)
{
    // Spaces and object replacement characters only: the entry is removed, and the clipboard grab (the
    // editor copies by its shortcut) finds nothing new either.
    setText(m_text, s(" \uFFFC \uFFFC"), {0, 4});
    const KesEventPtr event = capture(KesEventTrigger::Drag, KesEventIntention::Select);
    EXPECT_EQ(discover(event), false);
    EXPECT_FALSE(event->capturedData().contains(kPlain));
    EXPECT_TRUE(m_entry.contains(s("discovery.path: pasteboard"))) << m_entry.toStdString();
    // The user's clipboard is what it was.
    EXPECT_EQ(plainOf(m_pasteboard->items()), s("the user's copy"));
}

TEST_F(KesDiscoveryTest, PasteboardGrabsReplaceOrSupplyTheText)
{
    setText(m_text, s("hello world"), {6, 5});
    const struct {
        const char *name;
        const char *setting; // a boolean setting turned on
        QVariantMap policy;  // a user policy rule
    } cases[] = {
        {"deep capture", "DeepCapture", {}},
        {"an application read through the clipboard only",
         nullptr,
         {{s("Policy"), s("grab-pb")}, {s("App"), QStringList{s("org.example.Editor")}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.setting)
            XVDefaults::defaults().setBool(true, s(c.setting));
        if (!c.policy.isEmpty()) {
            XVDefaults::defaults().setObject(QVariantMap{{s("test-rule"), c.policy}}, s("Policy"));
            KesConfig::resetForTesting();
        }
        // The editor copies 30 ms after the copy keys.
        m_pasteboard->scheduleWriteFromOtherApp(30ms, {textItem(s("grabbed world"))});
        const KesEventPtr event = capture(KesEventTrigger::Drag, KesEventIntention::Select);
        EXPECT_EQ(discover(event), true);
        EXPECT_EQ(event->selectedText(), s("grabbed world"));
        EXPECT_EQ(event->commanderInUse(), std::shared_ptr<XVCommander>(event->keyPresser()));
        EXPECT_TRUE(m_entry.contains(s("discovery.path: pasteboard"))) << m_entry.toStdString();
        EXPECT_EQ(m_delays.last(), 0.02) << "a grab is never retried";
        m_helper->queue()->sync([] {});
        EXPECT_EQ(plainOf(m_pasteboard->items()), s("the user's copy")) << "restored";
        if (c.setting)
            XVDefaults::defaults().removeObjectForKey(s(c.setting));
        XVDefaults::defaults().removeObjectForKey(s("Policy"));
        KesConfig::resetForTesting();
    }
}

// A terminal no list names: the editor's process holds a pseudo-terminal master, so even where copying
// by keys would be the way (deep capture), no copy keys are pressed and the accessibility text stands.
TEST_F(KesDiscoveryTest, AProcessHoldingAPseudoTerminalGetsNoCopyKeys)
{
    const auto keyboard = std::make_shared<platform::FakeKeyboard>();
    platform::Keyboard::setShared(keyboard);
    m_workspace->setHoldsPseudoTerminalMaster(kEditorPid, true);
    XVDefaults::defaults().setBool(true, s("DeepCapture"));
    setText(m_text, s("hello world"), {6, 5});
    m_pasteboard->scheduleWriteFromOtherApp(30ms, {textItem(s("grabbed world"))});
    const KesEventPtr event = capture(KesEventTrigger::Drag, KesEventIntention::Select);
    EXPECT_EQ(discover(event), true);
    EXPECT_EQ(event->selectedText(), s("world"));
    EXPECT_FALSE(m_entry.contains(s("discovery.path: pasteboard"))) << m_entry.toStdString();
    EXPECT_TRUE(m_entry.contains(s("copyKeysRefusedForTerminal"))) << m_entry.toStdString();
    KesKeyPresser::pressQueue()->sync([] {});
    EXPECT_TRUE(keyboard->transcript().isEmpty()) << keyboard->transcript().join(s(", ")).toStdString();
    XVDefaults::defaults().removeObjectForKey(s("DeepCapture"));
}

TEST_F(KesDiscoveryTest, PrimarySelectionOfTheTargetTakenDuringTheGesture)
{
    // The terminal has no accessibility text and is never sent its copy keys.
    m_workspace->activate(kTerminalPid);
    m_frontmost = kTerminalPid;
    m_ax->setElementAtPosition(nullptr);
    const struct {
        const char *name;
        qint32 owner;
        qint64 msAfterPress; // when the owner took the selection
        bool used;
    } cases[] = {
        {"taken by the terminal after the press", kTerminalPid, 50, true},
        {"an older selection", kTerminalPid, -500, false},
        {"another application's", kEditorPid, 50, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const KesEventPtr event = capture(KesEventTrigger::Multi, KesEventIntention::Select);
        m_primary->take(c.owner, event->timeStart().addMSecs(c.msAfterPress),
                        {{kPlain, s("ls -la")}, {platform::kPasteboardHtmlType, s("<b>ls -la</b>")}});
        const qsizetype writesBefore = m_pasteboard->programWrites().size();
        EXPECT_EQ(discover(event), c.used);
        EXPECT_EQ(event->selectedText(), c.used ? s("ls -la") : QString());
        EXPECT_EQ(m_entry.contains(s("discovery.path: primary")), c.used) << m_entry.toStdString();
        if (c.used) {
            EXPECT_EQ(event->capturedData().value(platform::kPasteboardHtmlType), s("<b>ls -la</b>"));
        }
        // The clipboard is never touched on the way.
        EXPECT_EQ(m_pasteboard->programWrites().size(), writesBefore);
    }

    // A selection the owner does not hand over: no text (the terminal gets no copy keys either).
    const KesEventPtr event = capture(KesEventTrigger::Multi, KesEventIntention::Select);
    m_primary->take(kTerminalPid, event->timeStart().addMSecs(20), {{kPlain, s("x")}});
    m_primary->setAnswers(false);
    EXPECT_EQ(discover(event), false);
    EXPECT_FALSE(m_entry.contains(s("discovery.path: primary"))) << m_entry.toStdString();
}

// The terminal has no application on the bus. Its first selection teaches discovery so; from then on
// PRIMARY is read as the discovery begins, with no run and no accessibility read, while the owner check
// still holds: another application's selection, or an owner that gives nothing, sends it back to the
// usual runs.
TEST_F(KesDiscoveryTest, ATerminalWithoutAccessibleTextIsReadFromPrimaryAtOnceOnceKnown)
{
    m_workspace->activate(kTerminalPid);
    m_frontmost = kTerminalPid;
    m_ax->setElementAtPosition(nullptr);
    const QVariantMap strings{{kPlain, s("ls -la")}, {platform::kPasteboardHtmlType, s("<b>ls -la</b>")}};
    const auto select = [&](qint32 owner) {
        const KesEventPtr event = capture(KesEventTrigger::Multi, KesEventIntention::Select);
        m_primary->take(owner, event->timeStart().addMSecs(30), strings);
        m_ax->resetCalls();
        m_delays.clear();
        return event;
    };

    KesEventPtr event = select(kTerminalPid);
    EXPECT_EQ(discover(event), true);
    EXPECT_EQ(m_delays, QList<double>{0.02}) << "the first selection is read the usual way";
    EXPECT_FALSE(m_entry.contains(s("discovery.knownAnswer"))) << m_entry.toStdString();
    EXPECT_EQ(m_discovery->processMemory()->answerForPid(kTerminalPid),
              KesDiscoveryProcessMemory::Answer::NoApplication);

    event = select(kTerminalPid);
    EXPECT_EQ(discover(event), true);
    EXPECT_EQ(event->selectedText(), s("ls -la"));
    EXPECT_EQ(event->capturedData().value(platform::kPasteboardHtmlType), s("<b>ls -la</b>"));
    EXPECT_TRUE(m_delays.isEmpty()) << "no run";
    EXPECT_EQ(m_ax->calls(s("read")), 0);
    EXPECT_EQ(m_ax->calls(s("app")), 0);
    EXPECT_TRUE(m_entry.contains(s("discovery.knownAnswer: no application"))) << m_entry.toStdString();
    EXPECT_TRUE(m_entry.contains(s("discovery.path: primary"))) << m_entry.toStdString();
    // The text analysis reads more formats from the same selection later.
    QVariantMap later;
    bool answered = false;
    event->asyncPasteboardGrabBlock()(KesContentKindPlainText, [&](const QVariantMap &captured) {
        later = captured;
        answered = true;
    });
    ASSERT_TRUE(kestest::pumpUntil([&] { return answered; }));
    EXPECT_EQ(later.value(kPlain), s("ls -la"));

    // A stale selection of another application's is not the terminal's, known or not.
    event = select(kEditorPid);
    EXPECT_EQ(discover(event), false);
    EXPECT_EQ(event->selectedText(), QString());
    EXPECT_EQ(m_delays, (QList<double>{0.02, 0.1, 0.2}));
    EXPECT_FALSE(m_entry.contains(s("discovery.path: primary"))) << m_entry.toStdString();

    // An owner that gives nothing: the usual runs follow (and the terminal still gets no copy keys).
    event = select(kTerminalPid);
    m_primary->setAnswers(false);
    const qsizetype writes = m_pasteboard->programWrites().size();
    EXPECT_EQ(discover(event), false);
    EXPECT_EQ(m_delays, (QList<double>{0.02, 0.1, 0.2}));
    EXPECT_TRUE(m_entry.contains(s("* No text"))) << m_entry.toStdString();
    EXPECT_EQ(m_pasteboard->programWrites().size(), writes);
}

// What was learnt of a process is forgotten when the process is no longer the one it was learnt of, and
// when accessibility is switched on or off; the next selection is then read the usual way again.
TEST_F(KesDiscoveryTest, WhatAProcessAnsweredIsForgottenWithTheProcessOrAccessibility)
{
    m_workspace->activate(kTerminalPid);
    m_frontmost = kTerminalPid;
    m_ax->setElementAtPosition(nullptr);
    const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-60);
    const struct {
        const char *name;
        std::function<void()> change;
    } cases[] = {
        {"the process quits and a new one gets its pid",
         [&] {
             m_workspace->terminate(kTerminalPid);
             m_workspace->launch({kTerminalPid, "xterm", "XTerm", {}, false});
         }},
        {"the pid names a process started later",
         [&] {
             m_workspace->setLaunchDate(kTerminalPid, started.addSecs(30));
         }},
        {"accessibility is switched on",
         [] {
             platform::NotificationCenter::defaultCenter().post(
                 s("XVUniversalAccessStateChangedNotification"), nullptr, {{s("axEnabled"), true}});
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_workspace->setLaunchDate(kTerminalPid, started);
        const auto discoverTerminal = [&] {
            const KesEventPtr event = capture(KesEventTrigger::Multi, KesEventIntention::Select);
            m_primary->take(kTerminalPid, event->timeStart().addMSecs(30), {{kPlain, s("make")}});
            m_delays.clear();
            EXPECT_EQ(discover(event), true);
            EXPECT_EQ(event->selectedText(), s("make"));
        };
        discoverTerminal();
        discoverTerminal();
        EXPECT_TRUE(m_delays.isEmpty()) << "known";
        c.change();
        kestest::pumpFor(0);
        discoverTerminal();
        EXPECT_EQ(m_delays, QList<double>{0.02}) << "learnt again";
    }
}

// An application on the bus whose first selection had no text control (a button had the focus) may
// still answer by accessibility: PRIMARY is asked at once and the run comes at its time, and the first
// of the two with text wins. Here the runs wait until the test lets them go.
TEST_F(KesDiscoveryTest, AnApplicationOnTheBusRacesPrimaryAgainstAccessibility)
{
    QList<std::function<void()>> runs;
    KesDiscovery::Seams seams = m_seams;
    seams.scheduleAfter = [&](double seconds, std::function<void()> block) {
        m_delays.append(seconds);
        runs.append(std::move(block));
    };
    m_discovery = std::make_unique<KesDiscovery>(seams);
    const FakeAXElementRef button = m_ax->makeElement("AXButton", kEditorPid, "button");
    m_ax->appendChild(m_window, button);
    m_ax->setElementAtPosition(button);
    // Discovers with the runs held; the PRIMARY read asked at once may answer meanwhile.
    const auto discoverHeld = [&](const KesEventPtr &event, bool primaryFirst) {
        std::optional<bool> answer;
        m_delays.clear();
        runs.clear();
        m_discovery->discoverForEvent(event, std::make_shared<KesCancellationToken>(),
                                      [&](bool allow) { answer = allow; });
        int readsBeforeRuns = 0;
        if (primaryFirst) {
            EXPECT_TRUE(kestest::pumpUntil([&] { return answer.has_value(); })) << "PRIMARY answers alone";
            readsBeforeRuns = m_ax->calls(s("read"));
        }
        while (!runs.isEmpty())
            runs.takeFirst()();
        if (primaryFirst) {
            EXPECT_EQ(m_ax->calls(s("read")), readsBeforeRuns) << "the run that comes late reads nothing";
        }
        kestest::pumpUntil([&] { return answer.has_value(); });
        m_entry = lastEntry(QStringLiteral("Discovery:"));
        return answer;
    };
    const auto select = [&] {
        const KesEventPtr event = capture(KesEventTrigger::Drag, KesEventIntention::Select);
        m_primary->take(kEditorPid, event->timeStart().addMSecs(30), {{kPlain, s("from primary")}});
        return event;
    };

    KesEventPtr event = select();
    EXPECT_EQ(discoverHeld(event, false), true);
    EXPECT_EQ(event->selectedText(), s("from primary"));
    EXPECT_EQ(m_discovery->processMemory()->answerForPid(kEditorPid),
              KesDiscoveryProcessMemory::Answer::NoFocusedText);

    // PRIMARY first: the run that comes later does nothing.
    event = select();
    EXPECT_EQ(discoverHeld(event, true), true);
    EXPECT_EQ(event->selectedText(), s("from primary"));
    EXPECT_EQ(m_delays, QList<double>{0.02}) << "the run was scheduled";
    EXPECT_TRUE(m_entry.contains(s("discovery.knownAnswer: no focused text"))) << m_entry.toStdString();
    EXPECT_TRUE(m_entry.contains(s("discovery.path: primary"))) << m_entry.toStdString();

    // The text area has the focus now and the run comes before PRIMARY's answer: accessibility wins, the
    // late answer is dropped, and the application is known to have accessible text again.
    setText(m_text, s("hello world"), {6, 5});
    m_ax->setElementAtPosition(m_text);
    event = select();
    EXPECT_EQ(discoverHeld(event, false), true);
    kestest::pumpFor(50);
    EXPECT_EQ(event->selectedText(), s("world"));
    EXPECT_TRUE(m_entry.contains(s("discovery.path: accessibility"))) << m_entry.toStdString();
    EXPECT_EQ(m_discovery->processMemory()->answerForPid(kEditorPid),
              KesDiscoveryProcessMemory::Answer::Unknown);
}

TEST_F(KesDiscoveryTest, PreferredText)
{
    const std::optional<QString> none;
    const struct {
        const char *name;
        std::optional<QString> control, web, preferred;
    } cases[] = {
        {"web area text extends the control's", s("abc"), s("a b c d"), s("a b c d")},
        {"an empty control text still wins", s(""), s("hello"), s("")},
        {"equal once reduced", s("a b"), s("ab"), s("a b")},
        {"different texts", s("abc"), s("xyz abc"), s("abc")},
        {"no control text", none, s("web"), s("web")},
        {"neither", none, none, none},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KesDiscovery::preferredSelectedText(c.control, c.web), c.preferred);
    }
}

TEST_F(KesDiscoveryTest, NewlineRestoration)
{
    const QString value = s("ab\ncd\nef");
    const std::optional<QString> none;
    const struct {
        const char *name;
        QString string, value;
        AXTextRange range;
        std::optional<QString> restored;
    } cases[] = {
        {"the newline inside comes back", s("cde"), value, {2, 3}, s("cd\ne")},
        {"a different string", s("cdx"), value, {2, 3}, none},
        {"one character", s("a"), value, {0, 1}, s("a")},
        {"empty range", s("cde"), value, {2, 0}, none},
        {"range beyond the value", s("ef"), value, {5, 3}, none},
        {"empty value", s("x"), QString(), {0, 1}, none},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KesDiscovery::restoreNewlinesInString(c.string, c.value, c.range), c.restored);
    }

    // Through a control: too long a value is left alone.
    FakeAXElementRef control = m_ax->makeElement("AXTextArea", kEditorPid, "value");
    setText(control, value, {2, 3});
    KesLogger log;
    EXPECT_EQ(KesDiscovery::fixupString(s("cde"), XVUIElement::initWithElement(control), &log), s("cd\ne"));
    control->attributes.insert("AXNumberOfCharacters", qint64(200001));
    EXPECT_EQ(KesDiscovery::fixupString(s("cde"), XVUIElement::initWithElement(control), &log), s("cde"));
}

TEST_F(KesDiscoveryTest, ReplacementCharactersStandForTheirChildren)
{
    // A document: two paragraphs (one object character each), the second with a link inside.
    FakeAXElementRef document = m_ax->makeElement("AXWebArea", kEditorPid, "document");
    FakeAXElementRef first = m_ax->makeElement("AXGroup", kEditorPid, "p1");
    FakeAXElementRef second = m_ax->makeElement("AXGroup", kEditorPid, "p2");
    FakeAXElementRef link = m_ax->makeElement("AXLink", kEditorPid, "link");
    m_ax->appendChild(document, first);
    m_ax->appendChild(document, second);
    m_ax->appendChild(second, link);
    setText(document, s("\uFFFC\uFFFC"), {0, 2});
    setText(first, s("Hello there"), {6, 5});
    setText(second, s("see \uFFFC now"), {0, 9});
    setText(link, s("docs"), {0, 4});

    const KesSelectionReader::Selection selection =
        KesSelectionReader::readSelection(XVUIElement::initWithElement(document));
    EXPECT_EQ(selection.text, s("there\nsee docs now"));
    ASSERT_EQ(selection.pieces.size(), 2);
    EXPECT_EQ(selection.pieces[0].element->elementRef(), first);
    EXPECT_EQ(selection.pieces[1].element->elementRef(), second);

    // Nothing selected below: no text, and no bounds to read.
    setText(first, s("Hello"), {0, 0});
    setText(second, s("World"), {0, 0});
    const KesSelectionReader::Selection empty =
        KesSelectionReader::readSelection(XVUIElement::initWithElement(document));
    EXPECT_EQ(empty.text, s(""));
    EXPECT_TRUE(empty.pieces.isEmpty());
    EXPECT_TRUE(KesSelectionReader::isOnlyObjectReplacements(s("\uFFFC \uFFFC")));
    EXPECT_FALSE(KesSelectionReader::isOnlyObjectReplacements(s("\uFFFCa")));
    EXPECT_FALSE(KesSelectionReader::isOnlyObjectReplacements(s("  ")));
}

} // namespace
