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

namespace {

struct ReadSelection {
    platform::AXTextRange range;
    QString selected;
    QString forRange;
    bool hasBounds = false;
    QRectF bounds;
};

// The selection of the Qt test application's text edit as the element layer reads it.
ReadSelection readSelection(const QString &text, qsizetype start, qsizetype length)
{
    kestest::TestApp::Options options;
    options.text = text;
    options.selectStart = start;
    options.selectLength = length;
    kestest::TestApp app(options);
    EXPECT_TRUE(app.isReady());
    ReadSelection read;
    XVUIElementRef focused = focusedIn(app);
    EXPECT_TRUE(focused);
    if (!focused)
        return read;
    const QVariant range = focused->genericAttributeWithName(s("AXSelectedTextRange"));
    read.range = range.value<platform::AXTextRange>();
    read.selected = focused->selectedText();
    read.forRange = focused->parameterizedAttributeWithName(s("AXStringForRange"), range).toString();
    read.hasBounds = focused->getSelectionBounds(&read.bounds);
    return read;
}

} // namespace

// Qt counts text offsets in UTF-16 units, so a character outside the basic plane before the selection
// (an emoji: two units, one code point) must not shift the range or its bounds.
TEST(XVUIElementDesktop, QtSelectionsAfterEmojiKeepTheirRangeAndBounds)
{
    ASSERT_TRUE(kestest::inTestDesktop());
    const QString plain = s("ab ab kestrel flies");
    const QString emoji = s("\U0001F985\U0001F985 kestrel flies");
    const ReadSelection ascii = readSelection(plain, plain.indexOf(s("kestrel")), 7);
    ASSERT_TRUE(ascii.hasBounds);
    EXPECT_EQ(ascii.selected, s("kestrel"));

    const qsizetype at = emoji.indexOf(s("kestrel"));
    ASSERT_EQ(at, 5); // two surrogate pairs and a space
    const ReadSelection read = readSelection(emoji, at, 7);
    EXPECT_EQ(read.range.location, at);
    EXPECT_EQ(read.range.length, 7);
    EXPECT_EQ(read.selected, s("kestrel"));
    EXPECT_EQ(read.forRange, s("kestrel"));
    ASSERT_TRUE(read.hasBounds);
    // The same seven letters in the same font: as wide as without the emoji.
    EXPECT_NEAR(read.bounds.width(), ascii.bounds.width(), 2.0);
}

// An empty selection (a caret) has no bounds.
TEST(XVUIElementDesktop, AnEmptySelectionHasNoBounds)
{
    ASSERT_TRUE(kestest::inTestDesktop());
    const ReadSelection read = readSelection(s("alpha beta"), 3, 0);
    EXPECT_EQ(read.range.location, 3);
    EXPECT_EQ(read.range.length, 0);
    EXPECT_EQ(read.selected, s(""));
    EXPECT_FALSE(read.hasBounds);
}
