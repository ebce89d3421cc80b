#include "XVKit/XVUIElement.h"

#include "Platform/accessibility/Accessibility.h"
#include "TestDesktop.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// An observer registered on the application element hears selection changes of its text fields, on
// the main thread.
TEST(XVUIElementObserverDesktop, HearsSelectedTextChanges)
{
    ASSERT_TRUE(kestest::inTestDesktop());
    kestest::TestApp::Options options;
    options.text = QStringLiteral("select me");
    kestest::TestApp app(options);
    ASSERT_TRUE(app.isReady());
    const auto pid = static_cast<qint32>(app.pid());

    auto ax = platform::Accessibility::shared();
    EXPECT_TRUE(ax->isProcessTrusted()); // the test desktop switches toolkit accessibility on
    XVUIElementRef appElement;
    ASSERT_TRUE(kestest::pumpUntil(
        [&] { return (appElement = XVUIElement::applicationElementForPid(pid)) != nullptr; }, 10000));
    EXPECT_EQ(appElement->role(), QStringLiteral("AXApplication"));

    QStringList heard;
    std::int32_t error = -1;
    platform::AXObserverRef observer = ax->createObserver(
        pid,
        [&](const platform::AXObserverRef &, const platform::AXElementRef &element, const QString &notice) {
            auto wrapped = XVUIElement::initWithElement(element);
            heard << notice + QLatin1Char(' ') + (wrapped ? wrapped->role() : QString());
        },
        &error);
    ASSERT_TRUE(observer);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(observer->addNotification(appElement->elementRef(), QStringLiteral("AXSelectedTextChanged")),
              0);
    EXPECT_EQ(observer->addNotification(appElement->elementRef(), QStringLiteral("AXSelectedTextChanged")),
              platform::AXErr::NotificationAlreadyRegistered);
    EXPECT_EQ(observer->addNotification(appElement->elementRef(), QStringLiteral("AXNoSuchNotice")),
              platform::AXErr::NotificationUnsupported);

    ASSERT_TRUE(kestest::xdotool(
        {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+a")}));
    EXPECT_TRUE(kestest::pumpUntil(
        [&] { return heard.contains(QStringLiteral("AXSelectedTextChanged AXTextArea")); }, 10000))
        << heard.join(QStringLiteral(", ")).toStdString();

    EXPECT_EQ(observer->removeNotification(appElement->elementRef(), QStringLiteral("AXSelectedTextChanged")),
              0);
    heard.clear();
    ASSERT_TRUE(
        kestest::xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("End")}));
    kestest::pumpFor(500);
    EXPECT_TRUE(heard.isEmpty());
}

} // namespace
