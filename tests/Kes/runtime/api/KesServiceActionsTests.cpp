#include "Kes/runtime/api/KesServiceActions.h"

#include "Platform/services/SystemServices.h"
#include "Platform/services/fake/FakeSystemServices.h"

#include "MethodsTestSupport.h"

#include <gtest/gtest.h>

using methodstest::s;

namespace {

class KesServiceActionsTests : public methodstest::MethodsFixture {
protected:
    void TearDown() override
    {
        platform::SystemServices::setShared(nullptr);
        MethodsFixture::TearDown();
    }
    QString perform(const QString &arguments)
    {
        return resultText(runHolding(
            s("try { await kestrix.performService(%1); return ''; } catch (e) { return e.message; }")
                .arg(arguments),
            0));
    }
};

} // namespace

TEST_F(KesServiceActionsTests, ThisSystemHasNoServicesItems)
{
    EXPECT_EQ(perform(s("'Make Sticky', 'x'")), s("The service 'Make Sticky' could not be performed"));
    EXPECT_EQ(hostLines(s("performService:")),
              QStringList{s("performService: The service 'Make Sticky' could not be performed")});
    EXPECT_TRUE(m_pasteboard->programWrites().isEmpty()) << "the general clipboard is not touched";
}

TEST_F(KesServiceActionsTests, TextOrContentReachesTheNamedItem)
{
    auto services = std::make_shared<platform::FakeSystemServices>();
    services->addService(s("Make Sticky"));
    platform::SystemServices::setShared(services);

    EXPECT_EQ(perform(s("'Make Sticky', ''")), s(""));
    EXPECT_EQ(perform(s("'Make Sticky', {'public.html': '<b>x</b>', 'public.utf8-plain-text': '', n: 5}")),
              s(""));
    const QList<std::pair<QString, QVariantMap>> requests = services->requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].second, (QVariantMap{{KesEvent::plainTextType(), s("")}}));
    EXPECT_EQ(requests[1].second, (QVariantMap{{s("public.html"), s("<b>x</b>")}}));

    struct Case {
        const char *arguments, *message;
    } cases[] = {
        {"'', 'x'", "A service name is required"},
        {"undefined, 'x'", "A service name is required"},
        {"'Make Sticky', {n: 5}", "performService: no usable string content"},
        {"'Make Sticky', 5", "performService requires input text or a content dictionary"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(perform(s(c.arguments)), s(c.message));
    }
    EXPECT_EQ(services->requests().size(), 2);

    // Only frames that may start outside work may ask for a service.
    EXPECT_EQ(resultText(runHolding(s("try { kestrix.performService('Make Sticky', 'x'); return ''; }"
                                      " catch (e) { return e.message; }"),
                                    0, KesRuntimePhase::Action,
                                    [](KesRuntimeFrame &frame) { frame.setAllowsAsyncGlobals(false); })),
              s("performService may not be used at this time"));
}
