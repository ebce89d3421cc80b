// The popup look on a real X11 screen, without and with a compositing manager (xcompmgr, started here):
// the compositor's coming and going is heard, the large-type window is opaque without one and lets the
// screen show through with one, fades in and out there, and takes Escape through its keyboard grab
// without ever having focus. Writes a bar shown over a document under the compositor
// (artefacts/popup-composited.png beside the test binary) to look at.

#include "PopupLookFixture.h"

#include "Kes/popup/KesPopupWindowBackgroundView.h"
#include "Kes/popup/KesPopupWindowButton.h"
#include "Kes/popup/LargeTextWindow.h"
#include "Platform/compositor/linux/X11Compositor.h"
#include "XVKit/XVAdditions.h"

#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QWindow>

namespace {

using popuptest::PopupLookTest;

// A plain bright window over the whole screen: what the dimming and the bar are seen against.
class Backdrop : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setPen(QColor(0x40, 0x40, 0x40));
        for (int y = 24; y < height(); y += 22)
            painter.drawText(QPointF(24, y),
                             QStringLiteral("The quick brown fox jumps over the lazy dog, and the "
                                            "popup shows its actions beside the selection."));
    }
};

class KesPopupCompositingDesktopTest : public PopupLookTest {
protected:
    std::shared_ptr<platform::X11Compositor> m_x11 = std::make_shared<platform::X11Compositor>();
    QProcess m_manager;
    Backdrop m_backdrop;

    void SetUp() override
    {
        PopupLookTest::SetUp();
        platform::Compositor::setShared(m_x11);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        m_backdrop.setGeometry(screen);
        m_backdrop.show();
        kestest::pumpUntil(
            [&] { return m_backdrop.windowHandle() && m_backdrop.windowHandle()->isExposed(); });
    }

    void TearDown() override
    {
        stopManager();
        PopupLookTest::TearDown();
    }

    bool startManager()
    {
        m_manager.start(QStringLiteral("xcompmgr"), {});
        return m_manager.waitForStarted(5000) && kestest::pumpUntil([&] { return m_x11->isRunning(); });
    }

    void stopManager()
    {
        if (m_manager.state() == QProcess::NotRunning)
            return;
        m_manager.terminate();
        if (!m_manager.waitForFinished(2000)) {
            m_manager.kill();
            m_manager.waitForFinished(2000);
        }
    }

    static QImage screenshot() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }
};

TEST_F(KesPopupCompositingDesktopTest, LargeTypeWithoutAndWithACompositor)
{
    ASSERT_TRUE(kestest::inTestDesktop());
    ASSERT_FALSE(m_x11->isRunning()) << "the plain test desktop composites nothing";
    const QRectF frame(QGuiApplication::primaryScreen()->geometry());
    LargeTextWindow window;
    EXPECT_FALSE(window.contentView()->translucent());

    window.showWithText(QStringLiteral("Kestrix"), frame);
    ASSERT_TRUE(
        kestest::pumpUntil([&] { return window.alpha() == 1.0 && window.windowHandle()->isExposed(); }));
    kestest::pumpFor(200);
    EXPECT_LT(QColor(screenshot().pixel(30, 30)).lightness(), 8) << "opaque without a compositor";
    // The X input focus stays where it was (Qt counts the grab's focus-in as activation; X does not).
    const QByteArray focus =
        kestest::runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed();
    EXPECT_FALSE(focus.isEmpty());
    EXPECT_NE(focus.toULongLong(), quint64(window.winId())) << "never takes focus";
    ASSERT_TRUE(kestest::xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(kestest::pumpUntil([&] { return !window.isVisible(); }))
        << "Escape reaches it through the grab";

    int changes = 0;
    const int token = m_x11->addObserver([&] { ++changes; });
    ASSERT_TRUE(startManager());
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(window.contentView()->translucent());

    // The fade, as the compositor shows it: from nothing to the dimmed screen, and away again.
    window.showWithText(QStringLiteral("Kestrix"), frame);
    EXPECT_LT(window.alpha(), 1.0);
    ASSERT_TRUE(kestest::pumpUntil([&] { return window.alpha() == 1.0; }));
    kestest::pumpFor(300);
    const QImage dimmed = screenshot();
    const int through = QColor(dimmed.pixel(30, 30)).lightness();
    EXPECT_GT(through, 20) << "the white window behind shows through the dimming";
    EXPECT_LT(through, 60);
    ASSERT_TRUE(kestest::xdotool({QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("300"),
                                  QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(kestest::pumpUntil([&] { return !window.isVisible(); })) << "a click closes it";
    kestest::pumpFor(300);
    EXPECT_GT(QColor(screenshot().pixel(30, 30)).lightness(), 240) << "faded away";

    stopManager();
    ASSERT_TRUE(kestest::pumpUntil([&] { return !m_x11->isRunning(); }));
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(window.contentView()->translucent());
    m_x11->removeObserver(token);
}

TEST_F(KesPopupCompositingDesktopTest, ABarOverADocumentUnderTheCompositor)
{
    ASSERT_TRUE(kestest::inTestDesktop());
    ASSERT_TRUE(startManager());
    m_defaults->setObject(QStringLiteral("light"), QStringLiteral("PopupColor"));
    KesPopupConfig::update();

    // A stand-in for the popup window: override-redirect and translucent, holding one segment.
    QWidget popup(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                               Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    popup.setAttribute(Qt::WA_TranslucentBackground);
    popup.setAttribute(Qt::WA_ShowWithoutActivating);
    auto *background = new KesPopupWindowBackgroundView(QRect(), &popup);
    const QStringList icons{QStringLiteral("symbol:doc.on.doc"), QStringLiteral("symbol:magnifyingglass"),
                            QStringLiteral("symbol:globe")};
    const QStringList titles{QStringLiteral("Copy"), QStringLiteral("Search"), QStringLiteral("Translate")};
    int x = 0;
    for (int i = 0; i < icons.size(); ++i) {
        auto *button = new KesPopupWindowButton(QRect(), background->contentContainerView());
        button->setIcon(KesIcon::icon(icons[i]));
        button->setTitle(titles[i]);
        button->setPresentationMode(KesPopupWindowButton::ModeIconAndText);
        button->setLeftmost(i == 0);
        button->setRightmost(i == icons.size() - 1);
        const QSizeF natural =
            KesPopupWindowButton::sizeForIcon(button->icon(), button->title(), button->presentationMode());
        const int w = int(natural.width() + (i == 0 || i == icons.size() - 1 ? 2 : 0));
        button->setGeometry(x, 0, w, int(natural.height()));
        x += w;
    }
    background->setGeometry(0, 0, x, int(KesPopupConfig::barHeight()));
    popup.setGeometry(200, 81, x, int(KesPopupConfig::barHeight()));
    popup.show();
    ASSERT_TRUE(kestest::pumpUntil([&] { return popup.windowHandle()->isExposed(); }));
    kestest::pumpFor(300);
    EXPECT_TRUE(background->translucent());
    EXPECT_TRUE(background->mask().isEmpty());

    const QImage shot = screenshot().copy(QRect(170, 60, x + 60, 70));
    EXPECT_TRUE(shot.save(popuptest::artefactPath(QStringLiteral("popup-composited.png")), "PNG", 0));
    // The document's text shows faintly through the material; the corners show the document itself.
    EXPECT_GT(QColor(shot.pixel(30, 21)).lightness(), 240) << "outside the bar";
    const QColor material = shot.pixel(30 + x / 2, 21 + 1);
    EXPECT_GT(material.lightness(), 200);
}

} // namespace
