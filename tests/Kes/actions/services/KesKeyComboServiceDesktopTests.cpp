// A declared "Key Combo" action pressed as the program presses it: its keys reach the focused window of
// the test application through the X server.

#include "Kes/actions/services/KesKeyComboService.h"

#include "Platform/keyboard/Keyboard.h"
#include "XVKit/XVKeyConverter.h"

#include "ServiceKindFixture.h"
#include "support/TestDesktop.h"

#include <gtest/gtest.h>

namespace {

class KesKeyComboServiceDesktopTest : public servicetest::ServiceKindFixture {
protected:
    void SetUp() override
    {
        ServiceKindFixture::SetUp();
        // An earlier test may have left its own keyboard or converter state in the process. Both
        // are dropped before the refresh, so that it does not build on them.
        platform::Keyboard::setShared(nullptr);
        XVKeyConverter::resetForTesting();
        XVKeyConverter::refresh();
    }
};

TEST_F(KesKeyComboServiceDesktopTest, AKeyComboActionTypesIntoTheFocusedWindow)
{
    // An assertion rather than an expectation: outside the test desktop the test must stop before
    // it sends real keys to whatever window has the focus.
    ASSERT_TRUE(kestest::inTestDesktop());
    kestest::TestApp app;
    ASSERT_TRUE(app.isReady());
    KesErrorPtr error;
    const auto made = declared(R"({"Name": "Keys", "Identifier": "com.example.keys",
                                   "Actions": [{"Title": "Type", "Key Combos": ["shift h", "i"]}]})",
                               {}, &error);
    ASSERT_TRUE(made) << text(error);
    const KesExecutionResultPtr result =
        perform(firstService(made), KesEvent::mockEventWithSelectedText("x", "com.example.app"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status(), KesExecutionStatusSuccess) << describe(result).toStdString();
    // The window receives keys asynchronously, so a successful result is not enough and the text
    // is waited for. "shift h" then "i" must arrive in that order as "Hi".
    EXPECT_FALSE(app.waitForLine(QStringLiteral("text Hi")).isEmpty()) << app.lastText().toStdString();
}

} // namespace
