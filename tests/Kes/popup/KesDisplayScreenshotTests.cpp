// Pictures of the display's rows in a real popup window on a narrow screen (written into the build tree,
// artefacts/display-*.png beside the test binary): the root bar's first overflow page, the second after
// More, the first again after More once more; and an initially displayed submenu with its back button.

#include "KesDisplayFixture.h"

#include "Kes/popup/KesIcon.h"

#include <QPainter>

namespace {

using namespace displaytest;

// The window is made here and lent to the fixture's controller as a raw pointer, so the two must
// be joined in SetUp and parted in TearDown in a fixed order.
class KesDisplayScreenshotTest : public DisplayTest {
protected:
    std::unique_ptr<KesPopupWindow> m_window;

    void SetUp() override
    {
        DisplayTest::SetUp();
        m_window = std::make_unique<KesPopupWindow>();
        // The lambda reads m_visibleFrame each time it is called, so the frame set a few lines
        // below takes effect although the provider is installed first.
        m_window->setVisibleFrameProvider([this](QPointF) { return m_visibleFrame; });
        m_controller->window = m_window.get();
        set("PopupMaxWidth", 0);
        m_visibleFrame = QRectF(0, 0, 420, 300);
        m_pointer = QPointF(210, 150);
    }
    void TearDown() override
    {
        m_window->hidePopupQuickly(true);
        // Cleared before the window dies, because the controller holds only a raw pointer to it.
        m_controller->window = nullptr;
        // The controller frees the buttons before the window that holds some of them goes.
        m_display.reset();
        m_controller.reset();
        m_window.reset();
        DisplayTest::TearDown();
    }

    // Builds the icon specifier from the bare symbol name: "doc.on.doc" becomes
    // "symbol:doc.on.doc". The action's block is empty, as these tests press only More and Main
    // Menu.
    static KesMenuNodePtr iconAction(const QString &title, const QString &symbol)
    {
        auto node = std::make_shared<KesMenuAction>(title, KesIcon::icon("symbol:" + symbol), nullptr, [] {});
        node->setPresentationMode(3);
        return node;
    }

    QImage picture(const QString &name)
    {
        constexpr int margin = 12;
        constexpr double scale = 2;
        // Sizes are in logical units here. A window of 300 x 40 gives 324 x 64 with its margins
        // and an image of 648 x 128 pixels at scale 2.
        const QSize size = m_window->size() + QSize(2 * margin, 2 * margin);
        QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
        // Must be set before the painter is opened: the painter then works in logical units, and
        // the offset of 12 below lands 24 pixels in.
        image.setDevicePixelRatio(scale);
        image.fill(QColor(0xe9, 0xe9, 0xec));
        QPainter painter(&image);
        // DrawChildren without DrawWindowBackground leaves the grey fill visible wherever no child
        // paints.
        m_window->render(&painter, QPoint(margin, margin), QRegion(), QWidget::DrawChildren);
        painter.end();
        const QString path = popuptest::artefactPath(name);
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        return image;
    }
};

TEST_F(KesDisplayScreenshotTest, OverflowPagesOnANarrowScreen)
{
    const KesMenuNodeList menu{
        iconAction("Copy", "doc.on.doc"),        iconAction("Paste", "doc.on.clipboard"),
        iconAction("Search", "magnifyingglass"), iconAction("Translate", "globe"),
        iconAction("Speak", "speaker.2"),        iconAction("Open Link", "link")};
    m_display->presentResolvedMenuNodes(resolve(menu), anEvent());
    QStringList first = m_controller->titles();
    ASSERT_EQ(first.last(), "More (Page 1 of 2)");
    // One unit of tolerance is allowed on top of the configured share of the 420 wide screen.
    EXPECT_LE(m_window->popupFrame().width(), 420 * KesPopupConfig::widthFactor() + 1);
    picture("display-more-page-1.png");

    m_controller->press(m_controller->buttonTitled("More (Page 1 of 2)"));
    const QStringList second = m_controller->titles();
    ASSERT_EQ(second.last(), "More (Page 2 of 2)");
    // Each list ends in a More button that is no action, hence the two subtractions. Five titles
    // on page one and three on page two would make 4 + 2 = 6 actions.
    EXPECT_EQ(first.size() - 1 + second.size() - 1, menu.size()) << "every action on one of the pages";
    // The first page shows first.size() - 1 actions, which is also the index of the next one: with
    // five titles, the second page must begin at menu[4].
    EXPECT_EQ(second.first(), menu[first.size() - 1]->title());
    picture("display-more-page-2.png");

    m_controller->press(m_controller->buttonTitled("More (Page 2 of 2)"));
    EXPECT_EQ(m_controller->titles(), first);
    picture("display-more-page-1-again.png");
}

TEST_F(KesDisplayScreenshotTest, AnInitiallyDisplayedSubmenuWithMainMenu)
{
    const auto translate = KesMenuSubmenu::submenuWithTitle(
        "Translate", KesIcon::icon("symbol:globe"),
        KesMenuNodeList{iconAction("English", "textformat"), iconAction("French", "flag"),
                        iconAction("German", "book")},
        true);
    // Copy stands beside the submenu, so the submenu's row needs a way back and starts with Main
    // Menu.
    m_display->presentResolvedMenuNodes(resolve({iconAction("Copy", "doc.on.doc"), translate}), anEvent());
    EXPECT_EQ(m_controller->titles(), QStringList({"Main Menu", "English", "French", "German"}));
    picture("display-initial-submenu.png");

    m_controller->press(m_controller->buttonTitled("Main Menu"));
    EXPECT_EQ(m_controller->titles(), QStringList({"Copy", "Translate"}));
    picture("display-initial-submenu-main-menu.png");
}

} // namespace
