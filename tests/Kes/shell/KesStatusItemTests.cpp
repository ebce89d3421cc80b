#include "Kes/shell/KesStatusItem.h"

#include "XVKit/XVDefaults.h"

#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"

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
    EXPECT_EQ(titles, (QStringList{"Appear automatically", "", "-", "Settings…", "Debug Console", "-",
                                   "Quit Kestrix"}));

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

} // namespace
