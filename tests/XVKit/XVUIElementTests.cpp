#include "XVKit/XVUIElement.h"

#include "Platform/accessibility/fake/FakeAccessibility.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using platform::AXTextRange;
using platform::FakeAccessibility;
using platform::FakeAXElementRef;

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

class XVUIElementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ax = std::make_shared<FakeAccessibility>();
        platform::Accessibility::setShared(ax);
    }
    void TearDown() override
    {
        ax->releaseLookups();
        platform::Accessibility::setShared(nullptr);
    }

    /// A chain of `count` ancestors above a text field: returns the field; ancestors[0] is the nearest.
    FakeAXElementRef chain(int count, std::vector<FakeAXElementRef> *ancestors)
    {
        FakeAXElementRef top = ax->makeElement(s("AXGroup"), 7, s("level0"));
        ancestors->insert(ancestors->begin(), top);
        for (int i = 1; i < count; ++i) {
            auto next = ax->makeElement(s("AXGroup"), 7, QStringLiteral("level%1").arg(i));
            ax->appendChild(top, next);
            ancestors->insert(ancestors->begin(), next);
            top = next;
        }
        auto field = ax->makeElement(s("AXTextField"), 7, s("field"));
        ax->appendChild(top, field);
        return field;
    }

    std::shared_ptr<FakeAccessibility> ax;
};

TEST_F(XVUIElementTest, GuardedReadsAskOnlyForListedAttributesOfTheRightType)
{
    auto e = ax->makeElement(s("AXTextField"));
    e->attributes.insert(s("AXTitle"), s("Name"));
    e->attributes.insert(s("AXSelectedText"), 42); // wrong type: a number where a string belongs
    e->attributes.insert(s("AXNumberOfCharacters"), 12);
    e->attributes.insert(s("AXEnabled"), true);
    e->attributes.insert(s("AXFocused"), s("yes")); // not a number: reads as NO
    e->attributes.insert(s("AXIdentifier"), s("hidden"));
    e->listedNames =
        QStringList{s("AXRole"),    s("AXTitle"),   s("AXSelectedText"), s("AXNumberOfCharacters"),
                    s("AXEnabled"), s("AXFocused"), s("AXChildren")};

    auto w = XVUIElement::initWithElement(e);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->role(), s("AXTextField"));
    EXPECT_EQ(w->title(), s("Name"));
    EXPECT_TRUE(w->selectedText().isNull());
    EXPECT_EQ(w->numberOfCharacters().toInt(), 12);
    EXPECT_TRUE(w->enabled());
    EXPECT_FALSE(w->focused());
    EXPECT_FALSE(w->children().has_value()); // listed but absent: the read fails
    EXPECT_FALSE(w->hasChildren());

    // Not listed: nil, and the element is never asked although it holds a value.
    EXPECT_TRUE(w->identifier().isNull());
    EXPECT_EQ(ax->callsOn(e, s("read:AXIdentifier")), 0);
    EXPECT_FALSE(w->main());
    EXPECT_EQ(ax->callsOn(e, s("read:AXMain")), 0);
    // The role was read once, at creation.
    (void)w->role();
    EXPECT_EQ(ax->callsOn(e, s("read:AXRole")), 1);
    EXPECT_EQ(ax->callsOn(e, s("names")), 1);
}

TEST_F(XVUIElementTest, CreationEdges)
{
    EXPECT_EQ(XVUIElement::initWithElement(nullptr), nullptr);

    auto e = ax->makeElement(s("AXButton"));
    e->namesFail = true;
    auto w = XVUIElement::initWithElement(e);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->attributeNames().isEmpty());
    EXPECT_TRUE(w->role().isNull());
    EXPECT_EQ(ax->callsOn(e, s("read")), 0);

    // Handed-in names decide: without "AXRole" among them the role is not read.
    auto given = XVUIElement::initWithElement(ax->makeElement(s("AXButton")), std::nullopt, {s("AXTitle")});
    EXPECT_TRUE(given->role().isNull());
}

TEST_F(XVUIElementTest, UnguardedReadsAndGeometry)
{
    auto e = ax->makeElement(s("AXTextArea"), 55);
    auto child = ax->makeElement(s("AXStaticText"), 55);
    ax->appendChild(e, child);
    e->attributes.insert(s("AXPosition"), QPointF(10, 20));
    e->attributes.insert(s("AXSelectedChildren"), QVariantList{});
    e->listedNames = QStringList{s("AXRole")}; // unguarded reads do not look at the names

    auto w = XVUIElement::initWithElement(e);
    EXPECT_EQ(w->origin(), QPointF(10, 20));
    EXPECT_EQ(w->size(), QSizeF(0, 0));
    EXPECT_EQ(w->frame(), QRectF(10, 20, 0, 0));
    EXPECT_FALSE(w->hasSelectedChildren());
    EXPECT_EQ(w->pid(), 55);
    EXPECT_EQ(XVUIElement::initWithElement(ax->makeElement(s("AXButton")))->pid(), -1);

    auto first = w->childAtIndex(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->elementRef(), child);
    EXPECT_EQ(w->childAtIndex(1), nullptr); // index equal to the count
}

TEST_F(XVUIElementTest, ActionsSettableAndParameterized)
{
    auto e = ax->makeElement(s("AXMenuItem"));
    e->actions = {s("AXPress")};
    e->attributes.insert(s("AXValue"), s("x"));
    e->settable = {s("AXValue")};
    auto w = XVUIElement::initWithElement(e);
    EXPECT_EQ(w->actionNames(), QStringList{s("AXPress")});
    w->performAction(s("AXPress"));
    EXPECT_EQ(ax->callsOn(e, s("perform:AXPress")), 1);
    EXPECT_TRUE(w->isAttributeSettable(s("AXValue")));
    EXPECT_FALSE(w->isAttributeSettable(s("AXTitle")));
    EXPECT_FALSE(w->parameterizedAttributeWithName(s("AXBoundsForRange"), {}).isValid());
}

TEST_F(XVUIElementTest, SelectionBounds)
{
    const QRectF untouched(1, 2, 3, 4);
    struct Case {
        const char *name;
        QVariant range;
        QVariant bounds;
        bool ok;
    } cases[] = {
        {"range and bounds", QVariant::fromValue(AXTextRange{2, 3}), QRectF(5, 6, 7, 8), true},
        {"range not a character range", QVariant(QPointF(2, 3)), QRectF(5, 6, 7, 8), false},
        {"bounds not a rectangle", QVariant::fromValue(AXTextRange{2, 3}), QVariant(QPointF(5, 6)), false},
        {"no bounds", QVariant::fromValue(AXTextRange{2, 3}), QVariant(), false},
        {"no range", QVariant(), QRectF(5, 6, 7, 8), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto e = ax->makeElement(s("AXTextArea"));
        if (c.range.isValid())
            e->attributes.insert(s("AXSelectedTextRange"), c.range);
        QVariant asked;
        const QVariant bounds = c.bounds;
        e->parameterized.insert(s("AXBoundsForRange"), [&asked, bounds](const QVariant &p) {
            asked = p;
            return bounds;
        });
        QRectF rect = untouched;
        EXPECT_EQ(XVUIElement::initWithElement(e)->getSelectionBounds(&rect), c.ok);
        EXPECT_EQ(rect, c.ok ? c.bounds.toRectF() : untouched);
        if (c.ok) {
            EXPECT_EQ(asked.value<AXTextRange>(), (AXTextRange{2, 3}));
        }
    }
}

TEST_F(XVUIElementTest, ParentChainWithoutListedParentIsEmpty)
{
    auto parent = ax->makeElement(s("AXWindow"));
    auto e = ax->makeElement(s("AXTextField"));
    ax->appendChild(parent, e);
    e->listedNames = QStringList{s("AXRole")}; // a direct read of "AXParent" would succeed
    auto w = XVUIElement::initWithElement(e);
    EXPECT_TRUE(w->parents().isEmpty());
    EXPECT_EQ(ax->callsOn(e, s("read:AXParent")), 0);
}

TEST_F(XVUIElementTest, ParentChainIsCappedReadOnceAndShared)
{
    std::vector<FakeAXElementRef> ancestors;
    auto field = chain(40, &ancestors);
    auto w = XVUIElement::initWithElement(field);

    const XVUIElementList &parents = w->parents();
    ASSERT_EQ(parents.size(), XVUIElement::kMaxParents);
    for (int i = 0; i < XVUIElement::kMaxParents; ++i)
        EXPECT_EQ(parents[i]->elementRef(), ancestors[i]) << i;
    EXPECT_EQ(&w->parents(), &parents); // the same array every time
    const int reads = ax->calls(s("read"));
    const int nameReads = ax->calls(s("names"));

    // Each ancestor carries the rest of the chain and reads nothing to give it; the 32nd has none.
    const XVUIElementList &nearest = parents[0]->parents();
    ASSERT_EQ(nearest.size(), XVUIElement::kMaxParents - 1);
    for (qsizetype i = 0; i < nearest.size(); ++i)
        EXPECT_EQ(nearest[i], parents[i + 1]);
    EXPECT_TRUE(parents.last()->parents().isEmpty());
    EXPECT_EQ(ax->calls(s("read")), reads);
    EXPECT_EQ(ax->calls(s("names")), nameReads);

    EXPECT_EQ(w->parentsIncludingSelf(true).first(), w);
    EXPECT_EQ(w->parentRolesIncludingSelf(false).size(), XVUIElement::kMaxParents);
}

TEST_F(XVUIElementTest, FindParentAppElementAndMenus)
{
    auto app = ax->makeElement(s("AXApplication"), 9);
    auto window = ax->makeElement(s("AXWindow"), 9);
    auto group = ax->makeElement(s(""), 9); // no role
    auto field = ax->makeElement(s("AXTextField"), 9);
    window->attributes.insert(s("AXSubrole"), s("AXStandardWindow"));
    ax->appendChild(app, window);
    ax->appendChild(window, group);
    ax->appendChild(group, field);
    auto bar = ax->makeElement(s("AXMenuBar"), 9);
    auto fileMenu = ax->makeElement(s("AXMenuBarItem"), 9);
    auto editMenu = ax->makeElement(s("AXMenuBarItem"), 9);
    ax->appendChild(bar, fileMenu);
    ax->appendChild(bar, editMenu);
    app->attributes.insert(s("AXMenuBar"), platform::axVariantFromElement(bar));
    app->listedNames = QStringList{s("AXRole"), s("AXChildren")}; // "AXMenuBar" is read directly

    auto w = XVUIElement::initWithElement(field);
    EXPECT_EQ(w->parentRolesIncludingSelf(true),
              (QStringList{s("AXTextField"), s("AXWindow"), s("AXApplication")}));
    EXPECT_EQ(w->findParentWithRole(s("AXTextField"), true)->elementRef(), field);
    EXPECT_EQ(w->findParentWithRole(s("AXTextField"), false), nullptr);
    EXPECT_EQ(w->findParentWithRoles({s("AXWindow")}, QSet<QString>{s("AXDialog")}, true), nullptr);
    EXPECT_EQ(
        w->findParentWithRoles({s("AXWindow")}, QSet<QString>{s("AXStandardWindow")}, true)->elementRef(),
        window);

    auto appElement = w->appElement();
    ASSERT_TRUE(appElement);
    EXPECT_EQ(appElement->elementRef(), app);
    EXPECT_NE(appElement, w->parents().last()); // a new wrapper of the same element
    EXPECT_EQ(w->menuBar()->elementRef(), bar);
    EXPECT_EQ(w->topLevelMenuWithIndex(1)->elementRef(), editMenu);
    EXPECT_EQ(w->topLevelMenuWithIndex(2), nullptr);

    auto orphan = XVUIElement::initWithElement(ax->makeElement(s("AXTextField")));
    EXPECT_EQ(orphan->appElement(), nullptr);
    EXPECT_EQ(orphan->topLevelMenuWithIndex(0), nullptr);
}

TEST_F(XVUIElementTest, DescendantWalkDepthPathsAndStop)
{
    // A chain 15 deep, plus two children of the root to show the index paths.
    auto root = ax->makeElement(s("AXGroup"), 1, s("root"));
    auto a = ax->makeElement(s("AXGroup"), 1, s("a"));
    auto b = ax->makeElement(s("AXGroup"), 1, s("b"));
    ax->appendChild(root, a);
    ax->appendChild(root, b);
    FakeAXElementRef deep = b;
    for (int i = 0; i < 15; ++i) {
        auto next = ax->makeElement(s("AXGroup"), 1, QStringLiteral("d%1").arg(i));
        ax->appendChild(deep, next);
        deep = next;
    }
    auto w = XVUIElement::initWithElement(root);

    int calls = 0;
    w->enumerateDescendentsToDepth(0, [&](const XVUIElementRef &e, unsigned depth, const unsigned *, bool *) {
        ++calls;
        EXPECT_EQ(e, w);
        EXPECT_EQ(depth, 0u);
    });
    EXPECT_EQ(calls, 1);

    unsigned maxSeen = 0;
    QStringList visited;
    w->enumerateDescendentsToDepth(
        25, [&](const XVUIElementRef &e, unsigned depth, const unsigned *path, bool *) {
            maxSeen = std::max(maxSeen, depth);
            QString p;
            for (unsigned k = 0; k < depth; ++k)
                p += QString::number(path[k]);
            visited << static_cast<const platform::FakeAXElement *>(e->elementRef().get())->label +
                           QLatin1Char(':') + p;
        });
    EXPECT_EQ(maxSeen, XVUIElement::kMaxWalkDepth);
    ASSERT_GE(visited.size(), 4);
    EXPECT_EQ(visited.mid(0, 4), (QStringList{s("root:"), s("a:0"), s("b:1"), s("d0:10")}));
    EXPECT_EQ(visited.size(), 1 + 2 + 9); // root, a, b and the chain down to depth 10

    calls = 0;
    w->enumerateDescendentsToDepth(5, [&](const XVUIElementRef &, unsigned, const unsigned *, bool *stop) {
        ++calls;
        *stop = true;
    });
    EXPECT_EQ(calls, 1);
}

TEST_F(XVUIElementTest, Description)
{
    auto plain = XVUIElement::initWithElement(ax->makeElement(s("AXTextArea")));
    EXPECT_TRUE(plain->description().endsWith(s(" AXTextArea")));
    EXPECT_TRUE(plain->description().startsWith(s("<XVUIElement: 0x")));
    auto e = ax->makeElement(s("AXWindow"));
    e->attributes.insert(s("AXSubrole"), s("AXDialog"));
    EXPECT_TRUE(XVUIElement::initWithElement(e)->description().endsWith(s(" AXWindow/AXDialog")));
}

TEST_F(XVUIElementTest, LookupsAnswerAndRecordTheError)
{
    auto field = ax->makeElement(s("AXTextField"), 12);
    ax->setFocusedElement(field);
    ax->setElementAtPosition(field);
    auto focused = XVUIElement::focusedElementWithTimeout(5);
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->elementRef(), field);
    EXPECT_EQ(XVUIElement::lastError(), 0);

    auto hit = XVUIElement::elementAtLocation(XVPoint(320.5, 40.25), 5);
    ASSERT_TRUE(hit);
    EXPECT_EQ(ax->lastHitPoint(), QPointF(320.5, 40.25)); // passed on unchanged

    ax->setLookupError(platform::AXErr::CannotComplete);
    EXPECT_EQ(XVUIElement::elementAtLocation(XVPoint(1, 1), 5), nullptr);
    EXPECT_EQ(XVUIElement::lastError(), platform::AXErr::CannotComplete);

    // No application element for the process: nil, and the error is 0.
    EXPECT_EQ(XVUIElement::focusedElementForProcessIdentifier(4242, 5), nullptr);
    EXPECT_EQ(XVUIElement::lastError(), 0);

    ax->setLookupError(platform::AXErr::Success);
    auto app = ax->makeElement(s("AXApplication"), 12);
    app->attributes.insert(s("AXFocusedUIElement"), platform::axVariantFromElement(field));
    ax->setApplication(12, app);
    auto inApp = XVUIElement::focusedElementForProcessIdentifier(12, 5);
    ASSERT_TRUE(inApp);
    EXPECT_EQ(inApp->elementRef(), field);
}

TEST_F(XVUIElementTest, LookupsGiveUpAtTheTimeoutAndDropLateResults)
{
    auto field = ax->makeElement(s("AXTextField"), 12);
    ax->setFocusedElement(field);
    ax->setElementAtPosition(field);
    const long before = field.use_count();

    ax->holdLookups();
    EXPECT_EQ(XVUIElement::focusedElementWithTimeout(0), nullptr);
    EXPECT_EQ(XVUIElement::elementAtLocation(XVPoint(3, 4), 0.05), nullptr);
    ax->releaseLookups();
    // The abandoned lookups finish later and let go of what they found.
    ASSERT_TRUE(kestest::pumpUntil([&] { return ax->finishedLookups() == 2; }));
    ASSERT_TRUE(kestest::pumpUntil([&] { return field.use_count() == before; }));
}

} // namespace
