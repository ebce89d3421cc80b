// The rule sheets in the running program: the built Kestrix with a fresh home whose applications folder
// names the Qt test application, the settings opened on the session bus, buttons and menu items found
// and clicked through AT-SPI, keys and drags played through XTest. An app rule added through the sheet
// stops the bar in that application while another application still shows it, and removing the rule
// brings it back; a website rule typed in its sheet is stored in canonical form.

#include "XVKit/XVUIElement.h"
#include "support/KestrixProcess.h"
#include "support/RoadSupport.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <iostream>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

QString screenshot(const QString &name)
{
    const QString path = kestest::saveScreenshot(name);
    std::cerr << "screenshot: " << path.toStdString() << std::endl;
    return path;
}

class KesPrefsRuleSheetDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        ASSERT_TRUE(QFileInfo(kestest::KestrixProcess::programPath()).isExecutable());
        // The Qt test application's desktop entry, under the id its window names.
        const QString applications = m_kestrix.home() + s("/data/applications");
        QDir().mkpath(applications);
        QFile entry(applications + s("/org.kestrix.TestApp.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Kestrix Test App\nExec=%1\n")
                        .arg(kestest::TestApp::executablePath())
                        .toUtf8());
        entry.close();

        ASSERT_TRUE(m_kestrix.start());
        ASSERT_TRUE(m_kestrix.waitUntilReady()) << m_kestrix.output().toStdString();
        m_qtApp = startApp(s("qt"), &m_qtText);
        ASSERT_TRUE(m_qtText);
        // Until the helper and the program's observations are up, and the application is a recent one.
        ASSERT_TRUE(kestest::repeatUntilTheBarShows([this] { dragOverWords(m_qtText); }))
            << m_kestrix.output().toStdString();
        kestest::dismissBarByClickingIn(m_qtText->frame());
    }

    void TearDown() override
    {
        kestest::pressKey(s("Escape"));
        m_kestrix.stop();
        if (HasFailure())
            std::cerr << m_kestrix.output().toStdString() << std::endl;
    }

    std::unique_ptr<kestest::TestApp> startApp(const QString &toolkit, XVUIElementRef *text)
    {
        kestest::TestApp::Options options;
        options.toolkit = toolkit;
        options.text = s("alpha beta gamma delta epsilon zeta eta theta iota kappa");
        auto app = std::make_unique<kestest::TestApp>(options);
        if (!app->isReady())
            return app;
        *text = kestest::findInApp(
            qint32(app->pid()),
            [](const XVUIElementRef &e) {
                return e->title() == QLatin1String("Text") && (e->role() == QLatin1String("AXTextArea") ||
                                                               e->role() == QLatin1String("AXTextField"));
            },
            10000);
        return app;
    }

    static void dragOverWords(const XVUIElementRef &text)
    {
        const QRectF frame = text->frame();
        kestest::dragFrom(frame.topLeft() + QPointF(40, 12), frame.topLeft() + QPointF(120, 12));
    }

    /// Drags over words of the application; true when the bar shows within waitMs.
    bool barShowsAfterDragIn(const XVUIElementRef &text, int waitMs)
    {
        kestest::xdotool({s("windowactivate"), s("--sync"), QString::number(m_qtApp->windowId())});
        dragOverWords(text);
        const bool shown = kestest::pumpUntil([] { return !kestest::popupWindowFrame().isEmpty(); }, waitMs);
        if (shown) {
            kestest::pumpFor(300);
            kestest::dismissBarByClickingIn(text->frame());
        }
        return shown;
    }

    XVUIElementRef element(const QString &role, const QString &title, int timeoutMs = 5000)
    {
        return kestest::findInApp(
            qint32(m_kestrix.pid()),
            [&](const XVUIElementRef &e) { return e->role() == role && e->title() == title; }, timeoutMs);
    }

    void openRuleSheet(const QString &button, const QString &sheetTitle)
    {
        ASSERT_TRUE(kestest::showSettings(s("General")));
        ASSERT_TRUE(kestest::pumpUntil([] { return !kestest::settingsWindowFrame().isEmpty(); }, 5000));
        const XVUIElementRef opener = element(s("AXButton"), button);
        ASSERT_TRUE(opener) << button.toStdString();
        kestest::pumpFor(300);
        screenshot(s("rule-sheet-general-pane"));
        kestest::clickElement(opener);
        ASSERT_TRUE(
            kestest::pumpUntil([&] { return !kestest::visibleWindowFrame(sheetTitle).isEmpty(); }, 5000));
        kestest::pumpFor(400);
    }

    void closeSheetAndSettings()
    {
        kestest::pressKey(s("ctrl+w"));
        kestest::pumpFor(400);
        kestest::pressKey(s("ctrl+w"));
        ASSERT_TRUE(kestest::pumpUntil([] { return kestest::settingsWindowFrame().isEmpty(); }, 5000));
    }

    /// The program's settings file as text, once it holds needle (the store writes a moment later).
    QString settingsFileWith(const QString &needle)
    {
        const QString path = m_kestrix.home() + s("/config/kestrix/com.harrowind.kestrix.plist");
        QString text;
        kestest::pumpUntil(
            [&] {
                QFile file(path);
                text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
                return text.contains(needle);
            },
            5000);
        return text;
    }

    kestest::KestrixProcess m_kestrix;
    std::unique_ptr<kestest::TestApp> m_qtApp;
    XVUIElementRef m_qtText;
};

TEST_F(KesPrefsRuleSheetDesktop, AnAppRuleAddedInTheSheetStopsTheBarInThatApplicationOnly)
{
    openRuleSheet(s("Apps…"), s("App Rules"));
    // Ctrl+N is Add; the settings window's other panes have buttons of that name too.
    kestest::pressKey(s("ctrl+n"));
    // The menu offers the recent application by the name its desktop entry gives (looked at in the
    // screenshot; popup menus are not in the program's accessible tree). Down skips the heading.
    kestest::pumpFor(500);
    screenshot(s("rule-sheet-apps-add-menu"));
    kestest::pressKey(s("Down"));
    kestest::pumpFor(150);
    kestest::pressKey(s("Return"));
    ASSERT_TRUE(element(s("AXCell"), s("Kestrix Test App")));
    EXPECT_TRUE(settingsFileWith(s("org.kestrix.TestApp")).contains(s("org.kestrix.TestApp")));
    screenshot(s("rule-sheet-apps"));
    closeSheetAndSettings();

    EXPECT_FALSE(barShowsAfterDragIn(m_qtText, 2500)) << "the listed application shows no bar";
    XVUIElementRef gtkText;
    const std::unique_ptr<kestest::TestApp> gtkApp = startApp(s("gtk"), &gtkText);
    ASSERT_TRUE(gtkText);
    kestest::xdotool({s("windowactivate"), s("--sync"), QString::number(gtkApp->windowId())});
    dragOverWords(gtkText);
    EXPECT_TRUE(kestest::pumpUntil([] { return !kestest::popupWindowFrame().isEmpty(); }, 4000))
        << "another application still shows it";
    kestest::pumpFor(300);
    kestest::dismissBarByClickingIn(gtkText->frame());
    gtkApp->quit();

    // Removing the rule (its row selected, then Backspace) brings the bar back.
    openRuleSheet(s("Apps…"), s("App Rules"));
    const XVUIElementRef row = element(s("AXCell"), s("Kestrix Test App"));
    ASSERT_TRUE(row);
    kestest::clickElement(row);
    kestest::pumpFor(200);
    kestest::pressKey(s("BackSpace"));
    EXPECT_TRUE(
        kestest::pumpUntil([this] { return !element(s("AXCell"), s("Kestrix Test App"), 300); }, 4000));
    closeSheetAndSettings();
    EXPECT_TRUE(kestest::pumpUntil([this] { return barShowsAfterDragIn(m_qtText, 1500); }, 8000))
        << "with the rule gone the bar is back";
}

TEST_F(KesPrefsRuleSheetDesktop, AWebsiteRuleTypedInItsSheetIsStoredInCanonicalForm)
{
    openRuleSheet(s("Websites…"), s("Website Rules"));
    kestest::pressKey(s("ctrl+n"));
    kestest::pumpFor(400);
    kestest::xdotool({s("type"), s("--delay"), s("40"), s("Example.COM/Docs")});
    kestest::pressKey(s("Return"));
    const QString settings = settingsFileWith(s("example.com/Docs"));
    EXPECT_TRUE(settings.contains(s("example.com/Docs"))) << settings.toStdString();
    EXPECT_FALSE(settings.contains(s("Example.COM"))) << settings.toStdString();
    kestest::pumpFor(300);
    screenshot(s("rule-sheet-websites"));
    closeSheetAndSettings();
}

} // namespace
