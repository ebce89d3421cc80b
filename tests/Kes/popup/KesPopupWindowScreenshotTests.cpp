// A screenshot of the popup window to look at (written into the build tree, artefacts/popup-window-*.png
// beside the test binary): a root bar of a back button, two sections and a "More" button, with a
// dropdown menu under its second section that holds a separator, too tall for the room below the bar and
// so scrolled to its middle; at a device pixel ratio of 2, light and dark.

#include "PopupRowsFixture.h"

#include "Kes/popup/KesPopupWindowBackgroundView.h"
#include "Kes/popup/KesPopupWindowMenuView.h"

#include "Platform/notification/NotificationCenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>

namespace {

using popuptest::PopupRowsTest;
using B = KesPopupWindowButton;
using Row = KesPopupWindowButtonRow;

QString buildArtefactPath(const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

class KesPopupWindowScreenshotTest : public PopupRowsTest {};

TEST_F(KesPopupWindowScreenshotTest, RootBarWithAScrolledDropdown)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        m_scheme->setPreference(dark ? platform::ColorScheme::Preference::PreferDark
                                     : platform::ColorScheme::Preference::PreferLight);
        QGuiApplication::setPalette(popuptest::testPalette(dark));
        // As the configuration tells a change: the pooled backdrops and the buttons take the new look.
        KesPopupConfig::update();
        platform::NotificationCenter::defaultCenter().post(KesPopupConfigDidChangeNotification, nullptr);
        m_visibleFrame = QRectF(0, 0, 1200, 400);
        m_window->resetRowStackLayout();

        QList<B *> bar{button("", B::RoleBack)};
        bar << button("Copy", 0, "edit", "symbol:doc.on.doc")
            << button("Paste", 0, "edit", "symbol:doc.on.clipboard");
        B *translate = button("Translate", 0, "web", "symbol:globe");
        translate->setShowsSubmenuIndicator(true);
        translate->setSubmenuOpen(true);
        bar << button("Search", 0, "web", "symbol:magnifyingglass") << translate << button("", B::RoleMore);
        const QPointF pointer(300, 380);
        m_window->preparePopupWithButtonRows({Row::buttonRowWithButtons(bar, "root", QRectF(), 0, true)},
                                             pointer, 1);
        const QRectF rootFrame = m_window->popupFrame();
        const QRectF local = KesPopupWindow::rowLocalRectForButton(translate);
        const QRectF source(rootFrame.x() + local.x(), rootFrame.y(), local.width(), local.height());

        QList<B *> items;
        const QStringList languages{"English", "French",     "German", "Italian",
                                    "Spanish", "Portuguese", "Dutch"};
        for (const QString &language : languages)
            items << button(language, 0, "languages", language == "English" ? "symbol:globe" : QString());
        for (const char *other : {"Detect", "Settings…", "Swap", "Copy Result", "Speak", "Open Site", "Help"})
            items << button(other, 0, "tools");
        auto menu = Row::buttonRowWithButtons(items, "translate", source, 1, false, translate);
        menu->setVertical(true);
        m_window->appendPopupButtonRow(menu, pointer, 1);
        m_window->showPopup();

        const auto rows = m_window->visibleArrangedRows();
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[0]->backgroundViews.size(), 4) << "back, two sections, More";
        KesPopupWindowMenuView *menuView = rows[1]->menuView;
        ASSERT_TRUE(menuView);
        ASSERT_TRUE(menuView->scrolls());
        const QRectF menuFrame = m_window->visibleRowScreenFrames().value("translate");
        EXPECT_DOUBLE_EQ(menuFrame.x(), source.x());
        EXPECT_DOUBLE_EQ(menuFrame.y() + menuFrame.height(), rootFrame.y() - KesPopupConfig::segmentGap());
        EXPECT_GE(menuFrame.y(), 0);
        EXPECT_DOUBLE_EQ(rows[1]->width, rows[1]->naturalWidth + 12) << "room for the scroller";
        menuView->setScrollOffset(menuView->maxScrollOffset() / 2);
        menuView->flashScrollBar();
        ASSERT_GT(menuView->scrollOffset(), 0);

        constexpr int margin = 16;
        constexpr double scale = 2;
        const QSize size = m_window->size() + QSize(2 * margin, 2 * margin);
        QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        const QColor desk = dark ? QColor(0x1f, 0x1f, 0x22) : QColor(0xe9, 0xe9, 0xec);
        image.fill(desk);
        QPainter painter(&image);
        m_window->render(&painter, QPoint(margin, margin), QRegion(), QWidget::DrawChildren);
        painter.end();
        // The menu is drawn where its row is: its middle is not the desk.
        const QPoint menuMiddle = rows[1]->backgroundViews[0]->geometry().center() + QPoint(margin, margin);
        EXPECT_NE(image.pixelColor(menuMiddle * scale), desk);
        const QString path = buildArtefactPath(dark ? "popup-window-dark.png" : "popup-window-light.png");
        ASSERT_TRUE(image.save(path)) << path.toStdString();
        m_window->hidePopupQuickly(true);
    }
}

} // namespace
