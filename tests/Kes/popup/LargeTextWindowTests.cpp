// The large-type window: the screen it chooses, the font size formula and its limits, the layout of one-
// line and wrapped texts, fading and closing. Writes the window with a one-line and with a wrapped text
// (artefacts/large-type-*.png beside the test binary) to look at.

#include "PopupLookFixture.h"

#include "Kes/popup/LargeTextWindow.h"
#include "XVKit/XVAdditions.h"

#include "support/TestSupport.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

using popuptest::PopupLookTest;

// Adds nothing to the base and only gives these tests their own suite name. The pinned font
// matters here, since several checks depend on measured text.
class LargeTextWindowTest : public PopupLookTest {};

TEST_F(LargeTextWindowTest, ChoosesTheScreenUnderThePointer)
{
    // The screens share the edge x = 1600, and the second is 200 shorter. The point (2000, 900)
    // used below therefore lies under it, on neither screen.
    const QList<QRectF> screens{QRectF(0, 0, 1600, 1000), QRectF(1600, 0, 1280, 800)};
    EXPECT_EQ(LargeTextWindow::frameForPointer(QPointF(100, 100), screens), screens[0]);
    EXPECT_EQ(LargeTextWindow::frameForPointer(QPointF(2000, 100), screens), screens[1]);
    EXPECT_EQ(LargeTextWindow::frameForPointer(QPointF(1600, 100), screens), screens[1])
        << "on the edge both meet the probe; the list is walked from its end";
    EXPECT_EQ(LargeTextWindow::frameForPointer(QPointF(2000, 900), screens), screens[0])
        << "outside every screen: the first";
    // With no screens there is no first one to fall back on, so the result is a null rectangle.
    EXPECT_EQ(LargeTextWindow::frameForPointer(QPointF(5, 5), {}), QRectF());
}

TEST_F(LargeTextWindowTest, FontSizeFormulaAndItsLimits)
{
    const QSizeF screen(1600, 1000);
    EXPECT_EQ(LargeTextWindow::fontSizeForText(QStringLiteral("A"), screen), 450) << "a short text is capped";
    const QString sentence = QStringLiteral("The quick brown fox jumps over the lazy dog");
    const double size = LargeTextWindow::fontSizeForText(sentence, screen);
    const QSizeF at40 = LargeTextWindow::sizeOfText(sentence, 40, screen);
    // The text is measured once at size 40 and scaled by the tighter of the two ratios, with 50
    // taken off each side of the 1600 x 1000 screen. A text measuring 1000 x 50 at size 40 would
    // give ratios 1.55 and 19, so the width decides and the size is 62.
    EXPECT_EQ(size, std::floor(40 * std::min(1550 / at40.width(), 950 / at40.height())));
    EXPECT_LT(size, 450);
    EXPECT_GT(size, 40);
    const QSizeF fitted = LargeTextWindow::sizeOfText(sentence, size, screen);
    // Measured again at the size found, the width may pass 1550 by 0.3 of that size, which is 18.6
    // at size 62. The height gets no such slack.
    EXPECT_LE(fitted.width(), 1550 + 0.3 * size);
    EXPECT_LE(fitted.height(), 950);

    // Frames under the margin and empty texts still give a usable size.
    for (const QSizeF frame : {QSizeF(40, 30), QSizeF(0, 0), QSizeF(50, 50), QSizeF(-10, 200)}) {
        SCOPED_TRACE(::testing::Message() << frame.width() << " x " << frame.height());
        // Less the margin of 50, these frames leave nothing or less: 40 x 30 becomes -10 x -20,
        // and 50 x 50 becomes 0 x 0. The scaling alone would give a zero or negative font size, so
        // the lower limit of 1 has to hold.
        const double small = LargeTextWindow::fontSizeForText(sentence, frame);
        EXPECT_GE(small, 1);
        EXPECT_LE(small, 450);
    }
    EXPECT_EQ(LargeTextWindow::fontSizeForText(QString(), screen), 450);
    // Here both the text and the room for it are degenerate. Only the range is pinned, not which
    // limit wins.
    const double empty = LargeTextWindow::fontSizeForText(QString(), QSizeF(10, 10));
    EXPECT_GE(empty, 1);
    EXPECT_LE(empty, 450);
}

TEST_F(LargeTextWindowTest, LinesAreCentredOrNaturalAndTheLastVisibleOneIsTruncated)
{
    // A line break in the text is what switches from centred to natural alignment.
    EXPECT_EQ(LargeTextWindow::attributedText(QStringLiteral("one line"), 40).alignment, Qt::AlignHCenter);
    EXPECT_EQ(LargeTextWindow::attributedText(QStringLiteral("two\nlines"), 40).alignment, Qt::AlignLeading);
    EXPECT_EQ(LargeTextWindow::attributedText(QStringLiteral("x"), 40).color, QColor(Qt::white));

    // Wrapped within the width; a text that cannot fit is cut at its last visible line with an ellipsis.
    const LargeTextView::Text text = LargeTextWindow::attributedText(
        QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda"), 40);
    const QFontMetricsF metrics(text.font);
    // The height is exactly three line spacings of the text's own font, so the fourth line has no
    // room and the third has to carry the ellipsis.
    const QStringList lines = LargeTextView::visibleLines(text, QSizeF(300, 3 * metrics.lineSpacing()));
    // An assertion, because the checks below index into the list.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("alpha")));
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
    // This covers the last line too, so the ellipsis has to fit inside the 300 rather than be
    // added after the line was filled.
    for (const QString &line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), 300);
    // A word longer than the line is broken inside.
    const QStringList word = LargeTextView::visibleLines(
        LargeTextWindow::attributedText(QString(60, QLatin1Char('w')), 40), QSizeF(300, 1000));
    // Sixty letters without a space offer no place to wrap. Were the word kept whole, it would
    // come back as a single line wider than 300.
    EXPECT_GT(word.size(), 1);
    // Line breaks of the text are kept.
    EXPECT_EQ(LargeTextView::visibleLines(LargeTextWindow::attributedText(QStringLiteral("a\nb"), 40),
                                          QSizeF(300, 1000)),
              (QStringList{"a", "b"}));
}

TEST_F(LargeTextWindowTest, ShowsFadesInAndClosesOnEscapeOrAClick)
{
    LargeTextWindow window;
    EXPECT_EQ(window.alpha(), 0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    // The window manager is bypassed and focus is refused, so key presses would not arrive by
    // themselves. That is why the window must grab the keyboard once it is shown, which is checked
    // below.
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::X11BypassWindowManagerHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));

    const QRectF frame(0, 0, 800, 500);
    window.showWithText(QStringLiteral("Hello"), frame);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.grabsKeyboard());
    EXPECT_EQ(window.geometry(), QRect(0, 0, 800, 500));
    const QRectF textFrame = window.contentView()->textFrame();
    EXPECT_NEAR(textFrame.center().x(), 400, 0.01);
    EXPECT_NEAR(textFrame.center().y(), 250, 0.01);
    // The fade advances only while events are processed. The rest of the test starts from a fully
    // shown window, so a fade that never ends stops it here.
    ASSERT_TRUE(kestest::pumpUntil([&] { return window.alpha() == 1.0; }));

    // A second text while shown replaces the first without fading again.
    window.showWithText(QStringLiteral("World, and more"), frame);
    // Read straight after the call, with no events processed, so a fade restarted from 0 would be
    // caught.
    EXPECT_EQ(window.alpha(), 1.0);
    EXPECT_EQ(window.contentView()->text().string, "World, and more");

    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&window, &other);
    // Closing takes a fade, so a window that had wrongly begun to close would still be visible
    // right after the key. Pumping gives it time to disappear.
    kestest::pumpFor(150);
    EXPECT_TRUE(window.isVisible()) << "other keys leave it";
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &escape);
    // The grab is gone before any event is processed, so the keyboard is free while the window is
    // still fading.
    EXPECT_FALSE(window.grabsKeyboard()) << "released as it fades out";
    ASSERT_TRUE(kestest::pumpUntil([&] { return !window.isVisible(); }));
    // Alpha is back at its starting value, so the same window can be shown again and fade in anew.
    EXPECT_EQ(window.alpha(), 0);

    window.showWithText(QStringLiteral("Again"), frame);
    ASSERT_TRUE(kestest::pumpUntil([&] { return window.alpha() == 1.0; }));
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // The press goes to the content view, while the keys above went to the window itself.
    QCoreApplication::sendEvent(window.contentView(), &click);
    ASSERT_TRUE(kestest::pumpUntil([&] { return !window.isVisible(); })) << "a click anywhere";
}

TEST_F(LargeTextWindowTest, AShowRightAfterAFadeOutStaysShown)
{
    LargeTextWindow window;
    const QRectF frame(0, 0, 400, 300);
    window.showWithText(QStringLiteral("First"), frame);
    // No events are processed between these calls, so the fade-out is still under way when the
    // second text arrives. Showing has to call off the pending close and take the keyboard again.
    window.fadeOut();
    window.showWithText(QStringLiteral("Second"), frame);
    kestest::pumpFor(300); // past the fade-out's close
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.grabsKeyboard());
    EXPECT_EQ(window.contentView()->text().string, "Second");
}

TEST_F(LargeTextWindowTest, WithoutACompositorTheScreenIsDimmedOpaquely)
{
    LargeTextWindow window;
    EXPECT_TRUE(window.contentView()->translucent());
    // The window already exists when the compositor stops, so the view has to follow the current
    // state rather than one read at construction.
    m_compositor->setRunning(false);
    EXPECT_FALSE(window.contentView()->translucent());
}

// The window as it draws, at a device pixel ratio of 2, over a desktop of two windows.
QImage screenshot(LargeTextWindow &window, const QString &text, const QSizeF &size)
{
    window.showWithText(text, QRectF(QPointF(0, 0), size));
    // A size of 640 x 400 gives 1280 x 800 pixels. With the ratio set on the image, the painter
    // still works in the 640 x 400 coordinates.
    QImage image((size * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    QPainter painter(&image);
    painter.fillRect(QRectF(QPointF(0, 0), size), QColor(0x3a, 0x6e, 0xa5));
    painter.fillRect(QRectF(40, 30, 360, 260), QColor(0xfa, 0xfa, 0xfa));
    painter.fillRect(QRectF(300, 150, 300, 220), QColor(0xf0, 0xe6, 0xd2));
    // The window as the compositor lays it over the desktop.
    QImage layer(image.size(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(2);
    // A new QImage holds undefined pixels. Without this fill they could show wherever the view
    // paints translucently.
    layer.fill(Qt::transparent);
    window.contentView()->render(&layer);
    painter.drawImage(QPointF(0, 0), layer);
    // The painter has to let go of the image before it is returned.
    painter.end();
    return image;
}

TEST_F(LargeTextWindowTest, Screenshots)
{
    LargeTextWindow window;
    const QSizeF size(640, 400);
    const QImage oneLine = screenshot(window, QStringLiteral("Kestrix"), size);
    const QImage wrapped = screenshot(
        window,
        QStringLiteral(
            "Call me at +1 555 0134 tomorrow\nafter the meeting, or write to the address on the card"),
        size);
    EXPECT_TRUE(oneLine.save(popuptest::artefactPath(QStringLiteral("large-type-one-line.png")), "PNG", 0));
    EXPECT_TRUE(wrapped.save(popuptest::artefactPath(QStringLiteral("large-type-wrapped.png")), "PNG", 0));
    // The desktop shows through the dimming, the type is white.
    const QColor dim = oneLine.pixelColor(100, 100);
    // pixelColor counts device pixels, so (100, 100) is the point (50, 50), inside the light
    // window that starts at (40, 30). Its lightness of 250 has to fall below 60 yet stay above 20,
    // which shows dimming rather than plain black.
    EXPECT_LT(dim.lightness(), 60);
    EXPECT_GT(dim.lightness(), 20);
    const LargeTextView *view = window.contentView();
    // The view now holds the second text, so this checks that the wrapped one stays within the
    // width.
    EXPECT_GE(view->textFrame().left(), 0);
    EXPECT_LE(view->textFrame().right(), size.width());
}

} // namespace
