// Which links a description makes (only web links with a host), and what a click on one opens.

#include "Kes/prefs/KesPrefsDescriptionLabel.h"

#include "Kes/prefs/KesLinkView.h"

#include "PrefsTestInput.h"
#include "TestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace {

using DescRun = KesPrefsDescriptionLabel::Run;

// An empty URL is what marks a run as plain text.
DescRun plain(const char *text)
{
    return {QString::fromUtf8(text), {}};
}
DescRun linkRun(const char *text, const char *url)
{
    return {QString::fromUtf8(text), QUrl(QString::fromUtf8(url))};
}

} // namespace

TEST(KesPrefsDescriptionLabel, OnlyWebLinksWithAHostBecomeLinks)
{
    // A bracketed form whose address is refused stays as written, in a plain run of its own that
    // is not joined with the text after it: the mailto row gives two plain runs. The form ends at
    // the first closing parenthesis, so in the javascript row the last ")" is left over as a
    // second run. A bare address becomes a link when its scheme is written out, which is why
    // example.org alone stays text.
    const struct {
        const char *description;
        QList<DescRun> runs;
    } cases[] = {
        {"See [the guide](https://example.com/guide) first.",
         {plain("See "), linkRun("the guide", "https://example.com/guide"), plain(" first.")}},
        {"[Write](mailto:someone@example.com) to us",
         {plain("[Write](mailto:someone@example.com)"), plain(" to us")}},
        {"[Run](javascript:alert(1))", {plain("[Run](javascript:alert(1)"), plain(")")}},
        {"[Local](file:///etc/passwd)", {plain("[Local](file:///etc/passwd)")}},
        {"[No host](https://)", {plain("[No host](https://)")}},
        {"[Upper](HTTP://Example.com)", {linkRun("Upper", "HTTP://Example.com")}},
        {"[a](not a url) and [b](http://b.example)",
         {plain("[a](not a url)"), plain(" and "), linkRun("b", "http://b.example")}},
        {"Go to https://example.org/x now",
         {plain("Go to "), linkRun("https://example.org/x", "https://example.org/x"), plain(" now")}},
        {"Go to example.org now", {plain("Go to example.org now")}},
        // No bracketed text: not the link form, though the address in it is written out.
        {"[](https://empty.example)",
         {plain("[]("), linkRun("https://empty.example", "https://empty.example"), plain(")")}},
        {"\n", {plain("\n")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(KesPrefsDescriptionLabel::descriptionRuns(QString::fromUtf8(c.description)), c.runs);
    }
}

TEST(KesPrefsDescriptionLabel, AClickOnTheLinkOpensItAndOnPlainTextNothing)
{
    QList<QUrl> opened;
    // The opener is static and writes to a local list by reference, so it is reset at the end of
    // the test, before the list goes away.
    KesLinkView::setUrlOpenerForTesting([&](const QUrl &url) { opened.append(url); });
    KesPrefsDescriptionLabel label(
        QStringLiteral("Plain text [link](https://example.com/a) more plain text"));
    // The height is asked for at the same width, so that the text is laid out in full before
    // positions are taken from it.
    label.resize(400, label.heightForWidth(400));
    label.show();
    ASSERT_TRUE(kestest::pumpUntil([&] { return label.isVisible(); }));

    // The link's characters lie after "Plain text ".
    QTextCursor cursor(label.document());
    // "Plain text " is 11 characters long, so the link covers 11 to 14 and position 13 falls in
    // its middle, away from both edges.
    cursor.setPosition(13);
    const QRectF linkRect = label.document()->documentLayout()->blockBoundingRect(cursor.block());
    // The position is read from the first line of the block, so the text up to the link has to fit
    // on one line at this width.
    const qreal x = cursor.block().layout()->lineAt(0).cursorToX(13);
    const QPointF onLink(x, linkRect.center().y());
    EXPECT_EQ(label.linkURLAtPoint(onLink), QUrl(QStringLiteral("https://example.com/a")));
    // Three pixels from the left edge lies in the word "Plain".
    EXPECT_TRUE(label.linkURLAtPoint(QPointF(3, linkRect.center().y())).isEmpty());

    QWindow *window = label.windowHandle();
    // The plain point is clicked first and the link second. The single entry expected in the list
    // below therefore also shows that the first click opened nothing.
    for (const QPointF &point : {QPointF(3, linkRect.center().y()), onLink}) {
        // The event enters at the window, as input from the display would. The label is itself the
        // top-level widget, so its own coordinates serve as the window's. The first button
        // argument is the state after the event: left for the press, none for the release.
        qt_handleMouseEvent(window, point, label.mapToGlobal(point), Qt::LeftButton, Qt::LeftButton,
                            QEvent::MouseButtonPress, Qt::NoModifier, 1);
        qt_handleMouseEvent(window, point, label.mapToGlobal(point), Qt::NoButton, Qt::LeftButton,
                            QEvent::MouseButtonRelease, Qt::NoModifier, 2);
    }
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/a"))});
    KesLinkView::setUrlOpenerForTesting({});
}

TEST(KesPrefsDescriptionLabel, TheLinkMenuShowsTheAddressDisabledThenOpenAndCopy)
{
    const auto menu = KesLinkView::contextMenuForURL(QUrl(QStringLiteral("https://example.com/a?b=c")));
    const QList<QAction *> actions = menu->actions();
    // The count is asserted because the entries are then read by index.
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("https://example.com/a?b=c"));
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Open Link"));
    EXPECT_EQ(actions[3]->text(), QStringLiteral("Copy"));
}

TEST(KesLinkView, AClickRunsTheBlockOnceOnRelease)
{
    int runs = 0;
    KesLinkView view(QStringLiteral("Open"), {}, KesLinkView::Block([&] { ++runs; }));
    view.show();
    ASSERT_TRUE(kestest::pumpUntil([&] { return view.isVisible(); }));
    prefstest::click(view.label());
    // A block that ran on the press as well as on the release would count 2 here.
    EXPECT_EQ(runs, 1);
}

TEST(KesPrefsDescriptionLabel, PlainTextTakesTheNewTextColourWhenTheWindowTurnsDark)
{
    QWidget window;
    QPalette light = window.palette();
    light.setColor(QPalette::WindowText, QColor(0, 0, 0));
    window.setPalette(light);
    auto *label = new KesPrefsDescriptionLabel(QStringLiteral("Takes effect at the next start."), &window);
    // The colour is read from the document's character format, not from the widget's palette,
    // because the format is what the text is drawn with. At position 1 the cursor reports the
    // format of the first character.
    const auto plainColour = [&] {
        QTextCursor cursor(label->document());
        cursor.setPosition(1);
        return cursor.charFormat().foreground().color();
    };
    EXPECT_EQ(plainColour().rgb(), QColor(0, 0, 0).rgb());

    QPalette dark = light;
    dark.setColor(QPalette::WindowText, QColor(240, 240, 240));
    window.setPalette(dark);
    // No event loop runs after the palette is set, so the text must be recoloured within
    // setPalette.
    EXPECT_EQ(plainColour().rgb(), QColor(240, 240, 240).rgb());
    // Giving the text its new colour must leave its content as it was.
    EXPECT_EQ(label->plainText(), QStringLiteral("Takes effect at the next start."));
}
