#include "XVKit/XVUIElement.h"

#include "TestDesktop.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

constexpr double kLookupTimeout = 10; // guards against a hang only

/// The focused element, once the test application's focus has reached the accessibility bus.
XVUIElementRef focusedIn(const kestest::TestApp &app)
{
    XVUIElementRef focused;
    kestest::pumpUntil(
        [&] {
            focused = XVUIElement::focusedElementForProcessIdentifier(static_cast<qint32>(app.pid()),
                                                                      kLookupTimeout);
            return focused != nullptr;
        },
        10000);
    return focused;
}

TEST(XVUIElementDesktop, ReadsTheSelectedTextAndItsBounds)
{
    ASSERT_TRUE(kestest::inTestDesktop());
    kestest::TestApp::Options options;
    options.text = s("alpha beta gamma");
    options.selectAll = true;
    kestest::TestApp app(options);
    ASSERT_TRUE(app.isReady());

    XVUIElementRef focused = focusedIn(app);
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->role(), s("AXTextArea"));
    EXPECT_EQ(focused->selectedText(), s("alpha beta gamma"));
    EXPECT_EQ(focused->pid(), app.pid());

    QRectF bounds;
    ASSERT_TRUE(focused->getSelectionBounds(&bounds));
    EXPECT_GT(bounds.width(), 0);
    EXPECT_GT(bounds.height(), 0);
    // The window is placed at (100, 100) and is 640 wide: the selection lies inside it on screen.
    EXPECT_GE(bounds.left(), 100);
    EXPECT_LT(bounds.left(), 740);
    EXPECT_GE(bounds.top(), 100);

    // The system-wide lookups find the same element: the active window's application, then the point.
    XVUIElementRef systemFocused = XVUIElement::focusedElementWithTimeout(kLookupTimeout);
    ASSERT_TRUE(systemFocused);
    EXPECT_EQ(systemFocused->role(), s("AXTextArea"));
    XVUIElementRef hit = XVUIElement::elementAtLocation(XVPoint(bounds.center()), kLookupTimeout);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->pid(), app.pid());
    EXPECT_TRUE(hit->findParentWithRole(s("AXTextArea"), true) != nullptr)
        << hit->description().toStdString();

    XVUIElementRef window = focused->findParentWithRole(s("AXWindow"), false);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title(), s("Kestrix Test App"));
    ASSERT_TRUE(focused->appElement());
    EXPECT_TRUE(focused->appElement()->parents().isEmpty());
}

TEST(XVUIElementDesktop, FindsTheEditMenusCopyItemByItsShortcut)
{
    ASSERT_TRUE(kestest::inTestDesktop());
    kestest::TestApp app;
    ASSERT_TRUE(app.isReady());
    XVUIElementRef focused = focusedIn(app);
    ASSERT_TRUE(focused);

    XVUIElementRef edit = focused->topLevelMenuWithIndex(1);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->role(), s("AXMenuBarItem"));
    XVUIElementRef copy;
    QStringList seen;
    edit->enumerateDescendentsToDepth(2, [&](const XVUIElementRef &e, unsigned depth, const unsigned *,
                                             bool *stop) {
        seen << QStringLiteral("%1:%2:%3:%4").arg(depth).arg(e->role(), e->title(), e->menuCmdCharacter());
        if (depth == 2 && e->menuCmdCharacter() == s("C") && e->menuCmdModifiers().isValid() &&
            e->menuCmdModifiers().toInt() == 0) {
            copy = e;
            *stop = true;
        }
    });
    ASSERT_TRUE(copy) << seen.join(s(", ")).toStdString();
    EXPECT_EQ(copy->role(), s("AXMenuItem"));
    EXPECT_EQ(copy->title(), s("Copy"));
    EXPECT_TRUE(copy->actionNames().value_or(QStringList()).contains(s("AXPress")));
    ASSERT_EQ(copy->parents().size() >= 3, true);
    EXPECT_EQ(copy->parents().at(0)->role(), s("AXMenu"));
    EXPECT_EQ(copy->parents().at(1)->role(), s("AXMenuBarItem"));
    EXPECT_EQ(copy->parents().at(2)->role(), s("AXMenuBar"));
}

} // namespace
