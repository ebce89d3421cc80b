/*
 * Puts fakes behind the shared workspace, accessibility, keyboard, cursor source and defaults,
 * builds a small element tree on them and runs a KesDiscovery against it. SetUp installs the
 * shared objects and the event environment before it builds the discovery, and TearDown destroys
 * the discovery before it takes them away. A test shapes m_text with setText, makes an event with
 * capture and hands it to discover, which pumps the event loop until the answer arrives. Delays
 * the discovery asks for run at once and are noted in m_delays.
 */
#pragma once

// The scripted desktop the discovery and pipeline tests share: an editor application with a text area
// (copied by its shortcut under the shipped policy), a terminal without accessibility text (never sent its
// copy keys), a fake clipboard holding the user's copy, a fake PRIMARY selection, and events made as the
// click detector makes them.

#include "Kes/capture/KesDiscovery.h"

#include "Kes/shell/core/KesConfig.h"
#include "Kes/shell/core/KesLogger.h"
#include "Platform/accessibility/fake/FakeAccessibility.h"
#include "Platform/cursor/fake/FakeCursorSource.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/keyboard/fake/FakeKeyboard.h"
#include "Platform/pasteboard/fake/FakePasteboard.h"
#include "Platform/primaryselection/fake/FakePrimarySelection.h"
#include "Platform/workspace/fake/FakeWorkspace.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVLogger.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace capturetest {

using platform::AXTextRange;
using platform::FakeAXElementRef;
using namespace std::chrono_literals;

// The ids have to differ, since they tie elements, running applications and the front process
// together. No accessibility application is registered for the terminal's id.
inline const qint32 kEditorPid = 42;
inline const qint32 kTerminalPid = 43;
inline const QString kPlain = platform::kPasteboardPlainTextType;

inline QString s(const char *text)
{
    return QString::fromUtf8(text);
}

inline platform::PasteboardItem textItem(const QString &text)
{
    platform::PasteboardItem item;
    item.setString(kPlain, text);
    return item;
}

// Looks at the first item alone. An empty list and an item without plain text both give an empty
// string, so a test cannot tell them apart by the result.
inline QString plainOf(const QList<platform::PasteboardItem> &items)
{
    return items.isEmpty() ? QString() : QString::fromUtf8(items.first().data(kPlain).value_or(QByteArray()));
}

// A text element whose selection is the range of the value.
inline void setText(const FakeAXElementRef &element, const QString &value, AXTextRange range)
{
    element->attributes.insert("AXValue", value);
    // mid() clips a range that runs past the end, while the range attribute below keeps it
    // unclipped: "hello" with {3, 10} selects "lo" but still reports length 10.
    element->attributes.insert("AXSelectedText", value.mid(range.location, range.length));
    element->attributes.insert("AXSelectedTextRange", QVariant::fromValue(range));
    element->attributes.insert("AXNumberOfCharacters", qint64(value.size()));
    // The handler holds its own copy of the value, so it stays usable after the caller's string is
    // gone. New text needs another setText call.
    element->parameterized.insert("AXStringForRange", [value](const QVariant &p) {
        const auto r = p.value<AXTextRange>();
        return QVariant(value.mid(r.location, r.length));
    });
    // Lays the text out as a single line with 7 units per character, starting at x 10: range {3,
    // 4} gives a rectangle at (31, 20), 28 wide and 14 high.
    element->parameterized.insert("AXBoundsForRange", [](const QVariant &p) {
        const auto r = p.value<AXTextRange>();
        return QVariant(QRectF(10 + r.location * 7, 20, r.length * 7, 14));
    });
}

class CaptureFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        XVDefaults::setDefaultsForTesting(std::make_shared<platform::UserDefaults>(
            std::make_shared<platform::MemoryDefaultsPersistence>()));
        // Reset after the defaults are swapped, so that the configuration starts over on the empty
        // in-memory store.
        KesConfig::resetForTesting();
        platform::Workspace::setShared(m_workspace);
        platform::Accessibility::setShared(m_ax);
        platform::Keyboard::setShared(std::make_shared<platform::FakeKeyboard>());
        platform::CursorSource::setShared(std::make_shared<platform::FakeCursorSource>());
        m_workspace->launch({kEditorPid, "org.example.Editor", "Editor", {}, false});
        // A terminal: the shipped policy never presses its copy keys.
        m_workspace->launch({kTerminalPid, "xterm", "XTerm", {}, false});
        m_workspace->activate(kEditorPid);

        m_app = m_ax->makeElement("AXApplication", kEditorPid, "app");
        m_window = m_ax->makeElement("AXWindow", kEditorPid, "window");
        m_window->attributes.insert("AXSubrole", "AXStandardWindow");
        m_window->attributes.insert("AXPosition", QPointF(0, 0));
        m_window->attributes.insert("AXSize", QSizeF(800, 600));
        m_text = m_ax->makeElement("AXTextArea", kEditorPid, "text");
        m_ax->appendChild(m_app, m_window);
        m_ax->appendChild(m_window, m_text);
        m_text->attributes.insert("AXWindow", platform::axVariantFromElement(m_window));
        m_ax->setApplication(kEditorPid, m_app);
        m_ax->setElementAtPosition(m_text);

        KesEvent::Environment env;
        // Reads m_frontmost at each call, so a test can change the front process after SetUp, even
        // between making an event and discovering for it.
        env.frontmostPid = [this] {
            return m_frontmost;
        };
        env.mouseLocation = [] {
            return XVPoint(10, 20);
        };
        env.modifierFlags = [] {
            return quint64(0);
        };
        env.elementCaptureWait = [] {
        };
        KesEvent::setEnvironmentForTesting(env);

        m_pasteboard->writeFromOtherApp({textItem(s("the user's copy"))});
        KesDiscovery::Seams seams;
        KesDiscoveryHelper::Seams helperSeams;
        helperSeams.observe = false;
        seams.discoveryHelper = KesDiscoveryHelper::create(helperSeams);
        seams.pasteboardHelper = m_helper;
        seams.primarySelection = m_primary;
        // Runs the block inside the call, so it has finished before scheduleAfter returns to the
        // discovery. Tests check the requested seconds in m_delays instead of waiting for them.
        seams.scheduleAfter = [this](double seconds, std::function<void()> block) {
            m_delays.append(seconds);
            block();
        };
        m_seams = seams;
        m_discovery = std::make_unique<KesDiscovery>(seams);
    }

    void TearDown() override
    {
        // Goes first because the scheduling closure it was given points into this fixture.
        m_discovery.reset();
        m_text->attributes.remove("AXWindow"); // the window holds its children: no cycle left behind
        KesEvent::setEnvironmentForTesting({});
        // A test may have stored its own policy. The key is removed while the test defaults are
        // still installed, and before the configuration is reset.
        XVDefaults::defaults().removeObjectForKey(s("Policy"));
        KesConfig::resetForTesting();
        platform::Accessibility::setShared(nullptr);
        platform::Workspace::setShared(nullptr);
        platform::Keyboard::setShared(nullptr);
        platform::CursorSource::setShared(nullptr);
        XVDefaults::setDefaultsForTesting(nullptr);
    }

    KesEventPtr capture(const QString &trigger, quint32 intention)
    {
        auto event = std::make_shared<KesEvent>();
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. A failed initialisation is reported and the event is returned all the same.
        EXPECT_TRUE(event->initWithSequence(std::make_shared<KesClickSequence>(7), trigger));
        event->setIntention(intention);
        return event;
    }

    // Discovers and waits for the answer; the log entry it flushed lands in m_entry.
    std::optional<bool> discover(const KesEventPtr &event, const KesCancellationTokenPtr &token = {})
    {
        // Stays empty when no answer comes before the pump gives up, so callers can tell a missing
        // answer from a refusal.
        std::optional<bool> answer;
        m_discovery->discoverForEvent(event, token ? token : std::make_shared<KesCancellationToken>(),
                                      [&](bool allow) { answer = allow; });
        kestest::pumpUntil([&] { return answer.has_value(); });
        m_entry = lastEntry(QStringLiteral("Discovery:"));
        return answer;
    }

    // The latest entry of the in-memory log that starts with the header line.
    static QString lastEntry(const QString &header)
    {
        kestest::pumpFor(0);
        const auto sink = KesLogger::sink();
        sink->process();
        QStringList lines;
        for (const QVariantMap &entry : sink->logArray())
            lines.append(entry.value(XVLoggerMessageKey).toString());
        // Matches a whole message, not a prefix, and returns everything from there to the end of
        // the log: "Discovery:", "a", "Discovery:", "b" gives the last two lines. Without the
        // header the result is a null string.
        const qsizetype start = lines.lastIndexOf(header);
        return start < 0 ? QString() : lines.mid(start).join(QLatin1Char('\n'));
    }

    std::shared_ptr<platform::FakeWorkspace> m_workspace = std::make_shared<platform::FakeWorkspace>();
    std::shared_ptr<platform::FakeAccessibility> m_ax = std::make_shared<platform::FakeAccessibility>();
    std::shared_ptr<platform::FakePasteboard> m_pasteboard = std::make_shared<platform::FakePasteboard>();
    // Initialised from m_pasteboard, so it has to stay declared after it.
    KesPasteboardHelperPtr m_helper = KesPasteboardHelper::create(m_pasteboard);
    std::shared_ptr<platform::FakePrimarySelection> m_primary =
        std::make_shared<platform::FakePrimarySelection>();
    KesDiscovery::Seams m_seams;
    std::unique_ptr<KesDiscovery> m_discovery;
    QList<double> m_delays;
    QString m_entry;
    // Independent of the fake workspace: activating another application there does not change what
    // events see as the front process.
    qint32 m_frontmost = kEditorPid;
    FakeAXElementRef m_app, m_window, m_text;
};

} // namespace capturetest
