// The selection event on a scripted accessibility tree and desktop: which element it captures, the
// controls and web areas it finds around it, and each refusal in the order they are tried.

#include "Kes/capture/KesAppObserver.h"
#include "Kes/capture/KesEvent.h"
#include "Kes/capture/KesKeyPresser.h"
#include "Kes/capture/KesRulesController.h"
#include "Kes/shell/core/KesConfig.h"
#include "Kes/shell/core/KesLogger.h"
#include "Platform/accessibility/fake/FakeAccessibility.h"
#include "Platform/cursor/fake/FakeCursorSource.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/keyboard/fake/FakeKeyboard.h"
#include "Platform/workspace/fake/FakeWorkspace.h"
#include "XVKit/XVDefaults.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

using platform::FakeAXElementRef;

const qint32 kEditorPid = 42;
const qint32 kFirefoxPid = 50;
const qint32 kNamelessPid = 60;

class KesEventTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        XVDefaults::setDefaultsForTesting(std::make_shared<platform::UserDefaults>(
            std::make_shared<platform::MemoryDefaultsPersistence>()));
        KesConfig::resetForTesting();
        platform::Workspace::setShared(m_workspace);
        platform::Accessibility::setShared(m_ax);
        platform::Keyboard::setShared(std::make_shared<platform::FakeKeyboard>());
        platform::CursorSource::setShared(std::make_shared<platform::FakeCursorSource>());
        m_workspace->launch({kEditorPid, "org.example.Editor", "Editor", {}, false});
        m_workspace->launch({kFirefoxPid, "firefox", "Firefox", {}, false});
        m_workspace->launch({kNamelessPid, "", "", {}, false});
        // Under another identifier than the program's own, which the shipped policy excludes anyway.
        m_workspace->launch({m_ownPid, "org.example.ThisProgram", "This program", {}, false});
        m_workspace->activate(kEditorPid);

        // Editor: application > window > scroll area > text area; a button beside it.
        m_app = m_ax->makeElement("AXApplication", kEditorPid, "editor-app");
        m_window = m_ax->makeElement("AXWindow", kEditorPid, "editor-window");
        m_window->attributes.insert("AXSubrole", "AXStandardWindow");
        m_scroll = m_ax->makeElement("AXScrollArea", kEditorPid, "scroll");
        m_text = m_ax->makeElement("AXTextArea", kEditorPid, "text");
        m_text->attributes.insert("AXSelectedText", "hello");
        m_text->attributes.insert("AXValue", "hello world");
        m_field = m_ax->makeElement("AXTextField", kEditorPid, "field");
        m_button = m_ax->makeElement("AXButton", kEditorPid, "button");
        m_ax->appendChild(m_app, m_window);
        m_ax->appendChild(m_window, m_scroll);
        m_ax->appendChild(m_scroll, m_text);
        m_ax->appendChild(m_window, m_field);
        m_ax->appendChild(m_window, m_button);
        m_ax->setApplication(kEditorPid, m_app);
        m_ax->setElementAtPosition(m_text);

        KesEvent::Environment env;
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
    }

    void TearDown() override
    {
        KesEvent::setEnvironmentForTesting({});
        KesRulesController::sharedInstance()->removeApps({"org.example.Editor"});
        platform::Accessibility::setShared(nullptr);
        platform::Workspace::setShared(nullptr);
        platform::Keyboard::setShared(nullptr);
        platform::CursorSource::setShared(nullptr);
        XVDefaults::setDefaultsForTesting(nullptr);
    }

    // Makes an event as the click detector would, keeping it (and its log) even when it is refused.
    KesEventPtr capture(const QString &trigger, bool *accepted, bool synthetic = false)
    {
        auto event = std::make_shared<KesEvent>();
        *accepted = event->initWithSequence(synthetic ? KesClickSequence::syntheticSequence()
                                                      : std::make_shared<KesClickSequence>(7),
                                            trigger);
        return event;
    }

    QString reasonOf(const KesEventPtr &event) { return event->log()->failReason().value_or(QString()); }

    std::shared_ptr<platform::FakeWorkspace> m_workspace = std::make_shared<platform::FakeWorkspace>();
    std::shared_ptr<platform::FakeAccessibility> m_ax = std::make_shared<platform::FakeAccessibility>();
    qint32 m_ownPid = qint32(QCoreApplication::applicationPid());
    qint32 m_frontmost = kEditorPid;
    FakeAXElementRef m_app, m_window, m_scroll, m_text, m_field, m_button;
};

TEST_F(KesEventTest, CapturesTheElementUnderThePressAndItsTextControl)
{
    bool accepted = false;
    const KesEventPtr event = capture("drag", &accepted);
    ASSERT_TRUE(accepted) << reasonOf(event).toStdString();
    EXPECT_EQ(event->trigger(), "drag");
    EXPECT_EQ(event->pid(), kEditorPid);
    EXPECT_EQ(event->app(), "org.example.Editor");
    ASSERT_TRUE(event->element());
    EXPECT_EQ(event->role(), "AXTextArea");
    EXPECT_EQ(event->parentRoles(),
              (QSet<QString>{"AXTextArea", "AXScrollArea", "AXWindow", "AXApplication"}));
    ASSERT_TRUE(event->enclosingTextControl());
    EXPECT_EQ(event->enclosingTextControl()->elementRef(), m_text);
    EXPECT_FALSE(event->enclosingWebArea());
    EXPECT_FALSE(event->isBrowserAddressBar());
    EXPECT_EQ(event->locationEnd(), XVPoint(10, 20));
    EXPECT_EQ(event->intention(), 0u);
    EXPECT_TRUE(event->keyPresser());
    EXPECT_EQ(event->commanderInUse().get(), static_cast<XVCommander *>(event->keyPresser().get()));
}

TEST_F(KesEventTest, ChoosesTheElementByTriggerAndWhatTheApplicationReported)
{
    // The editor reported a selection change in the field after the press began.
    const auto sequenceTime = QDateTime::currentDateTimeUtc();
    KesAppObserver::sharedInstance().saveInfo(
        {{KesAppObserver::TimestampKey, sequenceTime.addSecs(60)},
         {KesAppObserver::TextElementKey, platform::axVariantFromElement(m_field)}},
        kEditorPid);
    bool accepted = false;
    KesEventPtr event = capture("multi", &accepted);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(event->element()->elementRef(), m_field) << "a double click takes the reporting element";

    event = capture("single", &accepted);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(event->element()->elementRef(), m_text) << "a single click takes the element under the press";

    // An old report does not count.
    KesAppObserver::sharedInstance().saveInfo(
        {{KesAppObserver::TimestampKey, sequenceTime.addSecs(-60)},
         {KesAppObserver::TextElementKey, platform::axVariantFromElement(m_field)}},
        kEditorPid);
    event = capture("multi", &accepted);
    EXPECT_EQ(event->element()->elementRef(), m_text);

    // Nothing under the pointer: the focused element.
    m_ax->setElementAtPosition(nullptr);
    m_ax->setFocusedElement(m_button);
    event = capture("drag", &accepted);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(event->element()->elementRef(), m_button);
    EXPECT_FALSE(event->enclosingTextControl());
    KesAppObserver::sharedInstance().saveInfo({}, kEditorPid);
}

TEST_F(KesEventTest, FindsTheOutermostWebAreaAndTheValueControl)
{
    // window > web area (outer) > web area (inner frame) > field
    const auto outer = m_ax->makeElement("AXWebArea", kFirefoxPid, "outer");
    const auto inner = m_ax->makeElement("AXWebArea", kFirefoxPid, "inner");
    const auto group = m_ax->makeElement("AXComboBox", kFirefoxPid, "combo");
    group->attributes.insert("AXValue", "q");
    const auto field = m_ax->makeElement("AXTextField", kFirefoxPid, "search");
    field->attributes.insert("AXValue", "query");
    const auto window = m_ax->makeElement("AXWindow", kFirefoxPid, "ff-window");
    m_ax->appendChild(window, outer);
    m_ax->appendChild(outer, inner);
    m_ax->appendChild(inner, group);
    m_ax->appendChild(group, field);
    m_ax->setElementAtPosition(field);
    m_frontmost = kFirefoxPid;
    bool accepted = false;
    const KesEventPtr event = capture("drag", &accepted);
    ASSERT_TRUE(accepted) << reasonOf(event).toStdString();
    EXPECT_EQ(event->app(), "firefox");
    EXPECT_EQ(event->enclosingTextControl()->elementRef(), field) << "the nearest text control";
    EXPECT_EQ(event->enclosingTextValueControl()->elementRef(), group) << "the outermost one with a value";
    EXPECT_EQ(event->enclosingWebArea()->elementRef(), inner);
    EXPECT_EQ(event->outermostWebArea()->elementRef(), outer);
}

TEST_F(KesEventTest, RefusalsInTheOrderTheyAreTried)
{
    const auto popup = m_ax->makeElement("AXWindow", kFirefoxPid, "ff-popup");
    popup->attributes.insert("AXSubrole", "AXUnknown");
    const auto standard = m_ax->makeElement("AXWindow", kFirefoxPid, "ff-window");
    standard->attributes.insert("AXSubrole", "AXStandardWindow");
    const auto nameless = m_ax->makeElement("AXTextArea", kNamelessPid, "nameless");
    const auto own = m_ax->makeElement("AXTextArea", m_ownPid, "own");

    struct Case {
        const char *name;
        std::function<void()> arrange;
        QString reason;
        bool accepted;
    };
    const Case cases[] = {
        {"focused application excluded by the user",
         [] { KesRulesController::sharedInstance()->addApps({"org.example.Editor"}); },
         "The (focused) app is excluded", false},
        {"clicked application excluded by the user",
         [this] {
             m_frontmost = kFirefoxPid;
             KesRulesController::sharedInstance()->addApps({"org.example.Editor"});
         },
         "The (clicked) app is excluded", false},
        {"element of a process without an identifier", [&] { m_ax->setElementAtPosition(nameless); },
         "The clicked app has a null bundle ID", false},
        {"a pop-up window of the firefox group", [&] { m_ax->setElementAtPosition(popup); },
         "Excluded because the window is a Firefox pop-up window", false},
        {"a standard window of the firefox group", [&] { m_ax->setElementAtPosition(standard); }, {}, true},
        {"a press in our own window", [&] { m_ax->setElementAtPosition(own); },
         "The target app is Kestrix itself", false},
        {"a press on our own window, known from the window list alone",
         [this] {
             m_workspace->setWindows({{9, m_ownPid, QRect(-50000, -50000, 100000, 100000), 0}});
             m_ax->setElementAtPosition(nullptr); // the bus is never asked
         },
         "The target app is Kestrix itself", false},
        {"no element anywhere", [this] { m_ax->setElementAtPosition(nullptr); }, "Could not get a UI element",
         true},
        {"no element while we are frontmost",
         [this] {
             m_ax->setElementAtPosition(nullptr);
             m_frontmost = m_ownPid;
         },
         "The target app is Kestrix itself", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_frontmost = kEditorPid;
        m_ax->setElementAtPosition(m_text);
        m_ax->setFocusedElement(nullptr);
        KesRulesController::sharedInstance()->removeApps({"org.example.Editor"});
        m_workspace->setWindows({});
        c.arrange();
        bool accepted = false;
        const KesEventPtr event = capture("drag", &accepted);
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(reasonOf(event), c.reason);
    }
}

TEST_F(KesEventTest, SyntheticEventsTakeTheFocusAndLookBehindThisProgram)
{
    m_ax->setFocusedElement(m_field);
    bool accepted = false;
    KesEventPtr event = capture("synthetic", &accepted, true);
    ASSERT_TRUE(accepted) << reasonOf(event).toStdString();
    EXPECT_TRUE(event->synthetic());
    EXPECT_EQ(event->element()->elementRef(), m_field);

    // Our own window has the focus: the element comes from the frontmost application's focus.
    const auto own = m_ax->makeElement("AXTextField", m_ownPid, "own-field");
    m_ax->setFocusedElement(own);
    const auto editorFocus = m_ax->makeElement("AXTextArea", kEditorPid, "editor-focus");
    m_app->attributes.insert("AXFocusedUIElement", platform::axVariantFromElement(editorFocus));
    event = capture("synthetic", &accepted, true);
    ASSERT_TRUE(accepted) << reasonOf(event).toStdString();
    EXPECT_EQ(event->pid(), kEditorPid);
    EXPECT_EQ(event->element()->elementRef(), editorFocus);
}

TEST_F(KesEventTest, BrowserInfoIsTakenOnceAndMockEventsCaptureNothing)
{
    bool accepted = false;
    const KesEventPtr event = capture("drag", &accepted);
    ASSERT_TRUE(accepted);
    EXPECT_FALSE(event->browserUrl());
    event->captureBrowserInfo();
    EXPECT_EQ(event->browserUrl(), QString("")) << "no known browser";
    EXPECT_EQ(event->browserTitle(), QString(""));
    EXPECT_EQ(event->site(), "");

    const KesEventPtr mock = KesEvent::mockEventWithSelectedText("some text", "org.example.Editor");
    EXPECT_TRUE(mock->mock());
    EXPECT_EQ(mock->selectedText(), "some text");
    EXPECT_EQ(mock->app(), "org.example.Editor");
    EXPECT_FALSE(mock->element());
    EXPECT_EQ(mock->serialNumber(), event->serialNumber() + 1) << "consecutive serials";

    mock->mergeCapturedData({{"public.html", "<b>x</b>"}});
    mock->removeCapturedDataForKey(KesEvent::plainTextType());
    EXPECT_EQ(mock->capturedData().keys(), QStringList{"public.html"});
}

} // namespace
