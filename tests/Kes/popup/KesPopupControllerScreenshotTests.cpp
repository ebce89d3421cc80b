// A screenshot to look at (artefacts/popup-controller-keyboard.png beside the test binary): a keyboard
// popup after Down opened the second button's dropdown and Down moved to its second item, which is the
// one drawn highlighted; the bar button whose dropdown is open shows its open state.

#include "PopupControllerFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>

namespace {

using popuptest::PopupControllerTest;
using B = KesPopupWindowButton;

class KesPopupControllerScreenshotTest : public PopupControllerTest {};

TEST_F(KesPopupControllerScreenshotTest, KeyboardSelectionInADropdown)
{
    const QList<B *> bar = buttons({"Copy", "Translate", "Search"});
    bar[1]->setShowsSubmenuIndicator(true);
    const QList<B *> items = buttons({"English", "French", "German"});
    bar[1]->setSecondaryTargetBlock(
        [&] { m_controller->pushPopupButtonRow(row(items, "sub", bar[1], true), m_location, 1, nullptr); });
    m_controller->doPopupWithButtonRows({row(bar)}, QPointF(300, 1000), 1, true, bar[1]);
    m_controller->handleKey(KesPopupController::KeyCodeDown, false);
    m_controller->handleKey(KesPopupController::KeyCodeDown, false);
    ASSERT_EQ(m_controller->activeButton(), items[1]);
    EXPECT_TRUE(items[1]->drawsHighlight());
    EXPECT_FALSE(items[0]->drawsHighlight());
    EXPECT_TRUE(bar[1]->submenuOpen());

    KesPopupWindow *window = m_controller->popupWindow();
    constexpr int margin = 16;
    constexpr double scale = 2;
    QImage image((window->size() + QSize(2 * margin, 2 * margin)) * scale,
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(QColor(0xe9, 0xe9, 0xec));
    QPainter painter(&image);
    window->render(&painter, QPoint(margin, margin), QRegion(), QWidget::DrawChildren);
    painter.end();
    // The highlighted item's middle is drawn otherwise than its unhighlighted neighbour's.
    const auto middleOf = [&](const B *button) {
        return (button->mapTo(window, button->rect().center()) + QPoint(margin, margin)) * scale;
    };
    EXPECT_NE(image.pixelColor(middleOf(items[1]) - QPoint(40, 0)),
              image.pixelColor(middleOf(items[0]) - QPoint(40, 0)));

    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts");
    QDir().mkpath(dir);
    ASSERT_TRUE(image.save(dir + QStringLiteral("/popup-controller-keyboard.png")));
}

} // namespace
