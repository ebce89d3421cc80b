#include "Kes/shell/KesStatusItem.h"

#include "XVKit/XVDefaults.h"

#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/trayhost/fake/FakeTrayHost.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

class FakeStatusDelegate : public KesStatusItemDelegate {
public:
    bool kesEnabled = true;
    bool axEnabled = true;
    QString denyDecision;
    QStringList calls;

    bool isKesEnabled() const override { return kesEnabled; }
    void setKesEnabled(bool enabled) override
    {
        kesEnabled = enabled;
        calls.append(enabled ? "enable" : "disable");
    }
    bool isAxEnabled() const override { return axEnabled; }
    QString denyDecisionForFrontmostApp() const override { return denyDecision; }
    void showPrefs() override { calls.append("prefs"); }
    void showDebugConsole() override { calls.append("console"); }
    void quit() override { calls.append("quit"); }
};

using InfoLine = KesStatusItem::InfoLine;

TEST(KesStatusItemTest, TheInfoLineExplainsWhyThePopupCannotAppear)
{
    const InfoLine ax{KesStatusItem::axInfoText(), KesStatusItem::axInfoSymbol()};
    const InfoLine excluded{"Mail is excluded", "nosign"};
    const struct {
        bool axEnabled;
        bool kesEnabled;
        QString deny;
        std::optional<InfoLine> line;
    } cases[] = {
        {false, true, "Mail is excluded", ax},           {false, false, "", ax},
        {true, true, "Mail is excluded", excluded},      {true, true, "", std::nullopt},
        {true, false, "Mail is excluded", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.axEnabled << c.kesEnabled << c.deny.toStdString());
        EXPECT_EQ(KesStatusItem::infoLineFor(c.axEnabled, c.kesEnabled, c.deny), c.line);
    }
    EXPECT_EQ(KesStatusItem::axInfoText(), "Accessibility access is required");
}

class KesStatusItemMenuTest : public ::testing::Test {
protected:
    std::shared_ptr<platform::UserDefaults> m_defaults =
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>());
    FakeStatusDelegate m_delegate;

    void SetUp() override { XVDefaults::setDefaultsForTesting(m_defaults); }
    void TearDown() override { XVDefaults::setDefaultsForTesting(nullptr); }
};

TEST_F(KesStatusItemMenuTest, DecidesItsItemsWhenAboutToShow)
{
    KesStatusItem item(&m_delegate);
    QStringList titles;
    for (QAction *action : item.menu()->actions())
        titles.append(action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(titles, (QStringList{"Appear automatically", "", "Developer Mode is on", "-", "Settings…",
                                   "Debug Console", "-", "Quit Kestrix"}));

    m_delegate.denyDecision = "Mail is excluded";
    item.menuWillOpen(Qt::NoModifier);
    EXPECT_TRUE(item.appearAction()->isVisible());
    EXPECT_TRUE(item.appearAction()->isChecked());
    EXPECT_TRUE(item.infoAction()->isVisible());
    EXPECT_EQ(item.infoAction()->text(), "Mail is excluded");
    EXPECT_TRUE(item.settingsAction()->isVisible());
    EXPECT_FALSE(item.debugConsoleAction()->isVisible());

    // Alt shows the console in place of the settings.
    item.menuWillOpen(Qt::AltModifier);
    EXPECT_FALSE(item.settingsAction()->isVisible());
    EXPECT_TRUE(item.debugConsoleAction()->isVisible());

    // Switched off: unchecked, no info line.
    m_delegate.kesEnabled = false;
    item.menuWillOpen(Qt::NoModifier);
    EXPECT_FALSE(item.appearAction()->isChecked());
    EXPECT_FALSE(item.infoAction()->isVisible());

    // Accessibility missing: the switch hides and the line explains.
    m_delegate.axEnabled = false;
    item.menuWillOpen(Qt::NoModifier);
    EXPECT_FALSE(item.appearAction()->isVisible());
    EXPECT_EQ(item.infoAction()->text(), "Accessibility access is required");
}

TEST_F(KesStatusItemMenuTest, DeveloperModeIsToldWhileItIsOnWhoeverTurnedItOn)
{
    KesStatusItem item(&m_delegate);
    EXPECT_FALSE(item.developerModeAction()->isVisible());
    EXPECT_EQ(item.trayIcon()->toolTip(), "Kestrix");
    // As an edit of the settings file would turn it on: no window involved.
    XVDefaults::defaults().setBool(true, "DeveloperMode");
    EXPECT_TRUE(item.developerModeAction()->isVisible());
    EXPECT_FALSE(item.developerModeAction()->isEnabled());
    EXPECT_EQ(item.trayIcon()->toolTip(), "Kestrix — Developer Mode is on");
    XVDefaults::defaults().setBool(false, "DeveloperMode");
    EXPECT_FALSE(item.developerModeAction()->isVisible());
    EXPECT_EQ(item.trayIcon()->toolTip(), "Kestrix");
}

TEST_F(KesStatusItemMenuTest, ItemsReachTheDelegate)
{
    KesStatusItem item(&m_delegate);
    item.menuWillOpen(Qt::NoModifier);
    item.appearAction()->trigger(); // was checked: switches off
    item.settingsAction()->trigger();
    item.debugConsoleAction()->trigger();
    item.quitAction()->trigger();
    EXPECT_EQ(m_delegate.calls, (QStringList{"disable", "prefs", "console", "quit"}));
}

TEST_F(KesStatusItemMenuTest, StaysHiddenWithoutATrayOrWithShowInMenuBarOff)
{
    m_defaults->registerDefaults({{"ShowInMenuBar", true}});
    KesStatusItem item(&m_delegate);
    EXPECT_EQ(item.trayIcon()->isVisible(), QSystemTrayIcon::isSystemTrayAvailable());
    m_defaults->setObject(false, "ShowInMenuBar");
    EXPECT_FALSE(item.trayIcon()->isVisible());
    EXPECT_FALSE(KesStatusItem::statusItemImage().isNull()) << "the artwork ships in the resources";
}

// The extremes of an image's opaque pixels: the darkest and the lightest grey, and the highest alpha.
struct Ink {
    int darkest = 255;
    int lightest = 0;
    int maxAlpha = 0;
};

Ink inkOf(const QImage &image)
{
    Ink ink;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            ink.maxAlpha = std::max(ink.maxAlpha, qAlpha(pixel));
            if (qAlpha(pixel) < 128)
                continue;
            ink.darkest = std::min(ink.darkest, qGray(pixel));
            ink.lightest = std::max(ink.lightest, qGray(pixel));
        }
    }
    return ink;
}

TEST(KesStatusItemIconTest, ThePanelsColourPicksTheArtwork)
{
    const QColor dark(0x30, 0x30, 0x30), light(0xef, 0xef, 0xef);
    const struct {
        std::optional<QColor> hostForeground;
        QColor palette;
        KesStatusItem::Panel panel;
    } cases[] = {
        {std::nullopt, light, KesStatusItem::Panel::Light},
        {std::nullopt, dark, KesStatusItem::Panel::Dark},
        // The tray host's word wins over the palette.
        {QColor(Qt::white), light, KesStatusItem::Panel::Dark},
        {QColor(Qt::black), dark, KesStatusItem::Panel::Light},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.palette.name().toStdString() << " "
                                        << (c.hostForeground ? c.hostForeground->name().toStdString() : "-"));
        EXPECT_EQ(KesStatusItem::panelForColors(c.hostForeground, c.palette), c.panel);
    }

    const auto host = std::make_shared<platform::FakeTrayHost>();
    host->foreground = QColor(Qt::white);
    platform::TrayHost::setShared(host);
    EXPECT_EQ(KesStatusItem::panel(), KesStatusItem::Panel::Dark);
    host->foreground = QColor(Qt::black);
    EXPECT_EQ(KesStatusItem::panel(), KesStatusItem::Panel::Light);
    platform::TrayHost::setShared(nullptr);
}

TEST(KesStatusItemIconTest, ShipsBlackAndWhiteImagesAtTheTraySizes)
{
    for (const auto panel : {KesStatusItem::Panel::Light, KesStatusItem::Panel::Dark}) {
        const QIcon icon = KesStatusItem::statusItemImage(panel);
        for (const int size : {16, 22, 24, 32, 48}) {
            // Each size at the screen's density and at twice it (the @2x images).
            for (const qreal ratio : {1.0, 2.0}) {
                SCOPED_TRACE(testing::Message() << (panel == KesStatusItem::Panel::Dark ? "dark " : "light ")
                                                << size << "@" << ratio);
                const QImage image = icon.pixmap(QSize(size, size), ratio).toImage();
                ASSERT_EQ(image.size(), QSize(size, size) * ratio);
                const Ink ink = inkOf(image);
                EXPECT_EQ(ink.maxAlpha, 255) << "the artwork is drawn, not empty";
                if (panel == KesStatusItem::Panel::Light)
                    EXPECT_LT(ink.lightest, 64) << "black artwork on a light panel";
                else
                    EXPECT_GT(ink.darkest, 192) << "white artwork on a dark panel";
            }
        }
    }
}

TEST_F(KesStatusItemMenuTest, TheIconDimsWhileThePopupCannotAppear)
{
    const auto host = std::make_shared<platform::FakeTrayHost>();
    platform::TrayHost::setShared(host);
    KesStatusItem item(&m_delegate);
    EXPECT_EQ(inkOf(item.trayIcon()->icon().pixmap(QSize(22, 22)).toImage()).maxAlpha, 255);
    m_delegate.kesEnabled = false;
    item.refreshAppearance();
    for (const int size : {16, 22, 48}) {
        for (const qreal ratio : {1.0, 2.0}) {
            SCOPED_TRACE(testing::Message() << size << "@" << ratio);
            const QImage image = item.trayIcon()->icon().pixmap(QSize(size, size), ratio).toImage();
            EXPECT_EQ(image.size(), QSize(size, size) * ratio);
            const int alpha = inkOf(image).maxAlpha;
            EXPECT_GT(alpha, 60);
            EXPECT_LT(alpha, 140);
        }
    }
    platform::TrayHost::setShared(nullptr);
}

} // namespace
