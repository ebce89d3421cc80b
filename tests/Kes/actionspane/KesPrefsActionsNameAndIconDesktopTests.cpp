// The Actions pane's rename in the running program: the built Kestrix with a fresh home, its settings
// opened on the Actions pane over D-Bus, the user's keys through XTest: the row menu's "Rename…" edits the
// name in the row. Screenshots are left in artefacts/ beside the test binary.

#include "XVKit/XVUIElement.h"
#include "support/KestrixProcess.h"
#include "support/RoadSupport.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <iostream>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

bool showSettings(const QString &pane)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(s("com.harrowind.kestrix"), s("/com/harrowind/kestrix"),
                                       s("com.harrowind.kestrix"), s("ShowSettings"));
    call << pane;
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(call, 10000));
    kestest::pumpUntil([&] { return watcher.isFinished(); }, 12000);
    return watcher.isFinished() && !watcher.isError();
}

bool key(const QString &combination)
{
    return kestest::xdotool({s("key"), s("--clearmodifiers"), combination});
}

XVUIElementRef element(qint64 pid, const QString &role, const QString &title, int timeoutMs = 5000)
{
    return kestest::findInApp(
        qint32(pid),
        [&](const XVUIElementRef &e) {
            return e->role() == role &&
                   (e->title() == title || e->stringAttributeWithName(s("AXDescription")) == title);
        },
        timeoutMs);
}

/// A part of the screen, saved as artefacts/<name>.png.
QImage shoot(const QString &name, const QRect &area)
{
    const QImage image = QGuiApplication::primaryScreen()
                             ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                             .toImage();
    const QString dir = QCoreApplication::applicationDirPath() + s("/artefacts");
    QDir().mkpath(dir);
    const QString path = dir + s("/") + name + s(".png");
    image.save(path);
    std::cerr << "screenshot: " << path.toStdString() << std::endl;
    return image;
}

class KesPrefsActionsNameAndIconDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        ASSERT_TRUE(QFileInfo(kestest::KestrixProcess::programPath()).isExecutable())
            << "build Kestrix first";
        m_app = std::make_unique<kestest::TestApp>(
            kestest::TestApp::Options::selectedText(s("alpha beta gamma delta epsilon")));
        ASSERT_TRUE(m_app->isReady());
        m_text = kestest::findInApp(
            qint32(m_app->pid()),
            [](const XVUIElementRef &e) {
                return e->title() == QLatin1String("Text") && e->role() == QLatin1String("AXTextArea");
            },
            10000);
        ASSERT_TRUE(m_text);
        ASSERT_TRUE(m_kestrix.start());
        ASSERT_TRUE(m_kestrix.waitUntilReady()) << m_kestrix.output().toStdString();
    }
    void TearDown() override
    {
        m_kestrix.stop();
        if (HasFailure())
            std::cerr << m_kestrix.output().toStdString() << std::endl;
    }

    std::unique_ptr<kestest::TestApp> m_app;
    XVUIElementRef m_text;
    kestest::KestrixProcess m_kestrix;
};

} // namespace

TEST_F(KesPrefsActionsNameAndIconDesktop, TheRowMenusRenameEditsTheNameInTheRow)
{
    const qint64 pid = m_kestrix.pid();
    ASSERT_TRUE(showSettings(s("Actions"))) << m_kestrix.output().toStdString();
    ASSERT_TRUE(
        kestest::pumpUntil([] { return kestest::visibleWindowFrame(s("Kestrix")).height() >= 300; }, 8000));
    kestest::moveTo(QPointF(2, 2));
    const QRect area = kestest::visibleWindowFrame(s("Kestrix")).toRect();
    key(s("ctrl+f"));
    kestest::pumpFor(300);
    kestest::xdotool({s("type"), s("copy")});
    kestest::pumpFor(400);
    key(s("Down"));
    kestest::pumpFor(300);
    ASSERT_TRUE(element(pid, s("AXCell"), s("Copy")));

    // Rename… is the menu's first item; the name is edited in the row, all of it selected, so the
    // typed name replaces it, through the focus change of the closing menu. (The field is not on the
    // accessibility bus: Qt's tree offers only its cells.)
    key(s("Menu"));
    kestest::pumpFor(400);
    key(s("Down"));
    kestest::pumpFor(200);
    const QImage selected = shoot(s("actions-rename-selected"), area);
    key(s("Return"));
    kestest::pumpFor(600);
    kestest::xdotool({s("type"), s("Clip")});
    kestest::pumpFor(300);
    EXPECT_NE(shoot(s("actions-rename-inline"), area), selected) << "the field shows over the row";
    key(s("Return"));
    ASSERT_TRUE(element(pid, s("AXCell"), s("Clip"))) << m_kestrix.output().toStdString();
    EXPECT_FALSE(element(pid, s("AXCell"), s("Copy"), 0));
    shoot(s("actions-rename-done"), area);
    // One undo step: Ctrl+Z gives the row its name back.
    key(s("ctrl+z"));
    EXPECT_TRUE(element(pid, s("AXCell"), s("Copy")));
}
