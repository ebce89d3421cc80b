/*
 * Calls kestrix.pressKey and kestrix.pressKeys from script and checks which key combinations and
 * waits come out, or which message the call fails with. The presser's work is read from the host's
 * debug lines, and a fake keyboard takes the key events. Layout, keyboard, workspace and clock are
 * all replaced before each test, so the outcome depends neither on the machine nor on real time.
 */
#include "Kes/runtime/api/KesKeyActions.h"

#include "Platform/keyboard/fake/FakeKeyboard.h"
#include "Platform/keyboard/fake/FakeKeyboardLayout.h"
#include "Platform/workspace/fake/FakeWorkspace.h"
#include "XVKit/XVKeyConverter.h"

#include "MethodsTestSupport.h"

#include <gtest/gtest.h>

using methodstest::s;

namespace {

class KesKeyActionsTests : public methodstest::MethodsFixture {
protected:
    void SetUp() override
    {
        MethodsFixture::SetUp();
        m_keyboard->setCurrentLayout(platform::FakeKeyboardLayout::qwerty());
        platform::Keyboard::setShared(m_keyboard);
        platform::Workspace::setShared(m_workspace);
        // The converter is reset and refreshed only after the fake keyboard and its layout are in
        // place, so that it works from them and not from an earlier layout.
        XVKeyConverter::resetForTesting();
        XVKeyConverter::refresh();
        // Waits only record themselves.
        KesKeyPresser::setClockForTesting({[this] { return m_now.load(); },
                                           [this](double seconds) {
                                               // A wait moves the clock forward by its length
                                               // instead of sleeping, so later readings agree with
                                               // the time waited.
                                               m_now = m_now + seconds;
                                           }});
    }
    void TearDown() override
    {
        // The clock functions capture this fixture, so they must be gone before it is destroyed.
        KesKeyPresser::setClockForTesting({});
        platform::Keyboard::setShared(nullptr);
        platform::Workspace::setShared(nullptr);
        XVKeyConverter::resetForTesting();
        MethodsFixture::TearDown();
    }

    /// What the presser pressed and waited for (its lines in the host's debug output), or the message
    /// the call threw or was rejected with.
    QString pressed(const QString &call)
    {
        // The recording keeps the lines of earlier calls; this mark limits the search to those the
        // call below adds.
        const qsizetype before = m_recording->messages().size();
        const QString outcome = resultText(
            runHolding(s("try { await %1; return ''; } catch (e) { return e.message; }").arg(call), 0));
        // A call that resolves returns the empty string, so any text here is an error message and
        // takes the place of the pressed lines.
        if (!outcome.isEmpty())
            return outcome;
        QStringList lines;
        for (const QString &line : m_recording->messages().mid(before))
            if (line.startsWith(s("Pressing")) || line.startsWith(s("Waiting")))
                lines.append(line);
        return lines.join(s("; "));
    }

    std::shared_ptr<platform::FakeKeyboard> m_keyboard = std::make_shared<platform::FakeKeyboard>();
    std::shared_ptr<platform::FakeWorkspace> m_workspace = std::make_shared<platform::FakeWorkspace>();
    // Atomic, so that the clock functions can be run from a thread other than the test's.
    std::atomic<double> m_now{100.0};
};

} // namespace

TEST_F(KesKeyActionsTests, ArgumentsBecomeTheSequenceThatIsPressed)
{
    // The modifiers are added up: 'command shift a' gives 1048576 for command plus 131072 for
    // shift, 1179648. A string specifier names its key in upper case, while an object's keyChar is
    // kept as given. 'wait 100' is a step of 0.1 s in pressKeys but an error in pressKey, and an
    // empty sequence succeeds with no lines.
    struct Case {
        const char *call, *outcome;
    } cases[] = {
        {"kestrix.pressKey('command shift a')",
         "Pressing key combo keyChar A, keyCode (null), modifiers 1179648 (target session)"},
        {"kestrix.pressKey('a', 1048576)",
         "Pressing key combo keyChar A, keyCode (null), modifiers 1048576 (target session)"},
        {"kestrix.pressKey(36, 0, {target: 'app'})",
         "Pressing key combo keyChar (null), keyCode 36, modifiers 0 (target app)"},
        {"kestrix.pressKey('wait 100')", "Bad key specifier string 'wait 100'"},
        {"kestrix.pressKey('cmd nosuchkey')", "Bad key specifier string 'cmd nosuchkey'"},
        {"kestrix.pressKey({})", "No code or key character specified"},
        {"kestrix.pressKey()", "No code or key character specified"},
        {"kestrix.pressKeys(['wait 100', 6000])",
         "Waiting for 0.1 s; Pressing key combo keyChar (null), keyCode 6000, modifiers 0 (target session)"},
        {"kestrix.pressKeys([{keyChar: 'v', modifiers: 1048576}], {target: 'nonsense'})",
         "Pressing key combo keyChar v, keyCode (null), modifiers 1048576 (target nonsense)"},
        {"kestrix.pressKeys(['wait 6000'])", "Invalid wait interval (min 0, max 5000): 6000"},
        {"kestrix.pressKeys(['cmd c', null])", "Invalid key combo: "},
        {"kestrix.pressKeys('cmd c')", "pressKeys: sequence must be an array"},
        {"kestrix.pressKeys([])", ""},
        {"kestrix.pressKeys([{}])", "No code or key character specified"},
        {"kestrix.pressKeys(['cmd c', {modifiers: 1048576}])", "No code or key character specified"},
        {"kestrix.pressKeys([{keyChar: ''}])", "No code or key character specified"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        const QString outcome = pressed(s(c.call));
        // An expected text that ends in ": " is compared as a prefix only, which leaves open how
        // the bad element itself is printed.
        if (QByteArray(c.outcome).endsWith(": "))
            EXPECT_TRUE(outcome.startsWith(s(c.outcome))) << outcome.toStdString();
        else
            EXPECT_EQ(outcome, s(c.outcome));
    }
    // A refused sequence presses nothing of what came before the bad element.
    EXPECT_EQ(m_keyboard->transcript().filter(s("8 down")).size(), 0) << "cmd c was never pressed";
}

TEST_F(KesKeyActionsTests, AFailedPressRejectsWithThePressersText)
{
    // This setting makes the press fail, which gives the test an error without a real keyboard
    // fault.
    m_defaults->setBool(true, QStringLiteral("SimulateKeyPressFailure"));
    const QString outcome = pressed(s("kestrix.pressKey('a')"));
    EXPECT_FALSE(outcome.isEmpty());
    // The wording is left to the presser; what counts is that the script and the debug output get
    // the same text, and that it is logged once.
    EXPECT_EQ(hostLines(s("Key press error: ")), QStringList{s("Key press error: ") + outcome});
}
