// The analysis of an event: the length limit, the fixed facts from the target's menus, the text facts
// and when they are recomputed, and the HTML made from plain text.

#include "Kes/capture/KesEvent.h"
#include "Kes/capture/KesIntel.h"

#include "Kes/shell/core/KesConfig.h"
#include "Platform/accessibility/fake/FakeAccessibility.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVMenuAction.h"
#include "XVKit/XVMenuCommander.h"
#include "XVKit/XVUIElement.h"

#include <gtest/gtest.h>

namespace {

class KesIntelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        XVDefaults::setDefaultsForTesting(std::make_shared<platform::UserDefaults>(
            std::make_shared<platform::MemoryDefaultsPersistence>()));
        KesConfig::resetForTesting();
        platform::Accessibility::setShared(m_ax);
    }

    KesEventPtr eventWithText(const std::optional<QString> &text)
    {
        auto event = std::make_shared<KesEvent>();
        if (text)
            event->setCapturedData({{KesEvent::plainTextType(), *text}});
        return event;
    }

    void addMenuItem(const KesEventPtr &event, const QString &command, bool enabled)
    {
        platform::FakeAXElementRef item = m_ax->makeElement(QStringLiteral("AXMenuItem"), 0, command);
        item->attributes.insert(QStringLiteral("AXTitle"), command);
        item->attributes.insert(QStringLiteral("AXEnabled"), enabled);
        event->menuCommander()->setMenuAction(
            XVMenuAction::initWithElement(XVUIElement::initWithElement(item)), command);
    }

    std::shared_ptr<platform::FakeAccessibility> m_ax = std::make_shared<platform::FakeAccessibility>();
};

TEST_F(KesIntelTest, FixedFactsFollowTheMenus)
{
    // -1: no such menu item; 0 disabled; 1 enabled.
    const struct {
        const char *name;
        bool text;
        int copy, cut, paste;
        bool copyAvailable, cutAvailable, pasteAvailable;
    } cases[] = {
        {"all enabled", true, 1, 1, 1, true, true, true},
        {"read-only text", true, 1, 0, 0, true, false, false},
        {"no menus", true, -1, -1, -1, true, false, false},
        {"caret in an editor", false, 0, 0, 1, false, false, true},
        {"cut implies paste", true, 1, 1, 0, true, true, true},
        {"cut needs text", false, 0, 1, 0, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const KesEventPtr event =
            eventWithText(c.text ? std::optional(QStringLiteral("word")) : std::nullopt);
        if (c.copy >= 0)
            addMenuItem(event, QStringLiteral("copy"), c.copy == 1);
        if (c.cut >= 0)
            addMenuItem(event, QStringLiteral("cut"), c.cut == 1);
        if (c.paste >= 0)
            addMenuItem(event, QStringLiteral("paste"), c.paste == 1);
        ASSERT_TRUE(KesIntelligence::analyzeEvent(event));
        const std::shared_ptr<KesIntel> intel = event->intel();
        ASSERT_TRUE(intel);
        EXPECT_FALSE(intel->suppress());
        EXPECT_EQ(intel->copyAvailable(), c.copyAvailable);
        EXPECT_EQ(intel->cutAvailable(), c.cutAvailable);
        EXPECT_EQ(intel->pasteAvailable(), c.pasteAvailable);
        EXPECT_TRUE(intel->hasFormattingControls());
        EXPECT_EQ(intel->event(), event);
    }
}

// Without an Edit menu (most Linux applications) the text control the selection is in decides: an
// editable one takes cut and paste, a read-only one neither; an item the menu has still decides.
TEST_F(KesIntelTest, AnEditableFieldStandsInForAMissingEditMenu)
{
    // -1: no such menu item; 0 disabled; 1 enabled.
    const struct {
        const char *name;
        bool text;
        bool editable;
        int cut, paste;
        bool cutAvailable, pasteAvailable;
    } cases[] = {
        {"editable, no menus", true, true, -1, -1, true, true},
        {"editable, caret only", false, true, -1, -1, false, true},
        {"read-only, no menus", true, false, -1, -1, false, false},
        {"editable, the menu's cut disabled", true, true, 0, -1, false, true},
        {"editable, the menu's paste disabled", true, true, -1, 0, true, true},
        {"editable, both items disabled", true, true, 0, 0, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        platform::FakeAXElementRef app = m_ax->makeElement(QStringLiteral("AXApplication"), 4242);
        platform::FakeAXElementRef field = m_ax->makeElement(QStringLiteral("AXTextField"), 4242);
        field->attributes.insert(QStringLiteral("AXValue"), QStringLiteral("a word here"));
        field->attributes.insert(QStringLiteral("AXSelectedText"), QStringLiteral("word"));
        if (c.editable)
            field->settable.insert(QStringLiteral("AXValue"));
        m_ax->appendChild(app, field);
        const KesEventPtr event =
            eventWithText(c.text ? std::optional(QStringLiteral("word")) : std::nullopt);
        event->captureElement(XVUIElement::initWithElement(field));
        ASSERT_TRUE(event->enclosingTextControl());
        if (c.cut >= 0)
            addMenuItem(event, QStringLiteral("cut"), c.cut == 1);
        if (c.paste >= 0)
            addMenuItem(event, QStringLiteral("paste"), c.paste == 1);
        ASSERT_TRUE(KesIntelligence::analyzeEvent(event));
        const std::shared_ptr<KesIntel> intel = event->intel();
        ASSERT_TRUE(intel);
        EXPECT_EQ(intel->copyAvailable(), c.text);
        EXPECT_EQ(intel->cutAvailable(), c.cutAvailable);
        EXPECT_EQ(intel->pasteAvailable(), c.pasteAvailable);
    }
}

TEST_F(KesIntelTest, MockEventsCanDoEverything)
{
    const KesEventPtr event =
        KesEvent::mockEventWithSelectedText(QStringLiteral("x"), QStringLiteral("org.example.App"));
    ASSERT_TRUE(KesIntelligence::analyzeEvent(event));
    const std::shared_ptr<KesIntel> intel = event->intel();
    EXPECT_TRUE(intel->copyAvailable() && intel->cutAvailable() && intel->pasteAvailable() &&
                intel->hasFormattingControls());
}

TEST_F(KesIntelTest, RefusesTextOverTheMaximumLength)
{
    const KesEventPtr atLimit = eventWithText(QString(100000, QLatin1Char('a')));
    EXPECT_TRUE(KesIntelligence::analyzeEvent(atLimit));
    EXPECT_TRUE(atLimit->intel());
    const KesEventPtr over = eventWithText(QString(100001, QLatin1Char('a')));
    EXPECT_FALSE(KesIntelligence::analyzeEvent(over));
    EXPECT_FALSE(over->intel());
}

TEST_F(KesIntelTest, TextFacts)
{
    const KesEventPtr event =
        eventWithText(QStringLiteral("  \n\"Hello, wörld!\" e\u0301 mail me@example.org\t"));
    ASSERT_TRUE(KesIntelligence::analyzeEvent(event));
    const std::shared_ptr<KesIntel> intel = event->intel();
    EXPECT_EQ(intel->trimmedText(), QStringLiteral("\"Hello, wörld!\" e\u0301 mail me@example.org"));
    EXPECT_EQ(intel->punctuationTrimmedText(), QStringLiteral("Hello, wörld!\" e\u0301 mail me@example.org"));
    EXPECT_EQ(intel->wordCount(), 5u);
    // The combining accent joins its letter.
    EXPECT_EQ(intel->characterCount(), quint64(event->selectedText().size() - 1));
    EXPECT_EQ(intel->emails(), QStringList{QStringLiteral("me@example.org")});
    EXPECT_TRUE(intel->urls().isEmpty());
    EXPECT_FALSE(intel->isUrl());

    // Chinese text is counted by its letters.
    const KesEventPtr chinese = eventWithText(QStringLiteral("你好 世界"));
    ASSERT_TRUE(KesIntelligence::analyzeEvent(chinese));
    EXPECT_EQ(chinese->intel()->wordCount(), 4u);

    const KesEventPtr empty = eventWithText(std::nullopt);
    ASSERT_TRUE(KesIntelligence::analyzeEvent(empty));
    EXPECT_EQ(empty->intel()->trimmedText(), std::nullopt);
    EXPECT_EQ(empty->intel()->characterCount(), 0u);
    EXPECT_EQ(empty->intel()->wordCount(), 0u);
}

TEST_F(KesIntelTest, UrlVerdictAndRecomputationAfterAMerge)
{
    const KesEventPtr event = eventWithText(QStringLiteral("\n  https://example.com/a \n"));
    ASSERT_TRUE(KesIntelligence::analyzeEvent(event));
    const std::shared_ptr<KesIntel> intel = event->intel();
    EXPECT_TRUE(intel->isUrl());
    EXPECT_EQ(intel->urls(), QList<QUrl>{QUrl(QStringLiteral("https://example.com/a"))});

    // A grab that delivers new text replaces the captured data: every text fact follows it.
    event->mergeCapturedData({{KesEvent::plainTextType(), QStringLiteral("see https://example.com/a")}});
    EXPECT_FALSE(intel->isUrl());
    EXPECT_EQ(intel->trimmedText(), QStringLiteral("see https://example.com/a"));
    EXPECT_EQ(intel->wordCount(), 2u);

    const KesEventPtr two = eventWithText(QStringLiteral("a.com b.com"));
    ASSERT_TRUE(KesIntelligence::analyzeEvent(two));
    EXPECT_FALSE(two->intel()->isUrl());
    EXPECT_EQ(two->intel()->urls().size(), 2);
}

TEST_F(KesIntelTest, LongTextIsNotSearchedForLinks)
{
    const KesEventPtr event =
        eventWithText(QStringLiteral("example.com ") + QString(10000, QLatin1Char('a')));
    ASSERT_TRUE(KesIntelligence::analyzeEvent(event));
    EXPECT_EQ(event->intel()->extractedData(), std::nullopt);
    EXPECT_TRUE(event->intel()->urls().isEmpty());
    EXPECT_FALSE(event->intel()->isUrl());
}

TEST_F(KesIntelTest, HtmlFromPlainText)
{
    const KesEventPtr event = eventWithText(QStringLiteral("a < b\nnext"));
    KesIntel::processHtml(event);
    const QVariantMap captured = event->capturedData();
    const std::optional<QString> html = KesCapturedHtml(captured);
    ASSERT_TRUE(html);
    EXPECT_TRUE(html->contains(QStringLiteral("a &lt; b")));
    EXPECT_TRUE(KesCapturedHtmlIsFromPlainText(captured));
    EXPECT_FALSE(KesCapturedHtmlIsFromMonospacedRtf(captured));

    // Captured HTML wins and is never replaced.
    const KesEventPtr withHtml = eventWithText(QStringLiteral("x"));
    withHtml->mergeCapturedData({{QStringLiteral("public.html"), QStringLiteral("<b>x</b>")}});
    KesIntel::processHtml(withHtml);
    EXPECT_EQ(KesCapturedHtml(withHtml->capturedData()), QStringLiteral("<b>x</b>"));
    EXPECT_FALSE(KesCapturedHtmlIsFromPlainText(withHtml->capturedData()));
}

} // namespace
