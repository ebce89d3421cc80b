// A password field is never read or copied from, whichever way the selection would be read: the running
// Kestrix (fresh home, so the shipped policy) is summoned over a selected password and the user drags
// over it; no bar appears and the user's clipboard keeps its types and bytes. The same summon over the
// text edit beside it shows the bar, so the program was listening all along.

#include "XVKit/XVUIElement.h"
#include "support/RoadSupport.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace {

using kestest::findInApp;
using kestest::moveTo;
using kestest::popupWindowFrame;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

const QByteArray kUsersClipboard = "the user's clipboard";

class KesSecureFieldDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        const QString program = QCoreApplication::applicationDirPath() + s("/Kestrix");
        ASSERT_TRUE(QFileInfo(program).isExecutable()) << "build the Kestrix target first";
        ASSERT_TRUE(kestest::xclipWrite(kUsersClipboard));

        kestest::TestApp::Options options;
        options.line = s("correct-horse15");
        options.text = s("alpha beta gamma delta");
        options.focus = s("line");
        options.selectAll = true;
        options.extraArguments << s("--password");
        m_app = std::make_unique<kestest::TestApp>(options);
        ASSERT_TRUE(m_app->isReady());
        m_password = fieldTitled(s("Line"));
        m_text = fieldTitled(s("Text"));
        ASSERT_TRUE(m_password && m_text) << "both fields are on the accessibility bus";
        ASSERT_EQ(m_password->subRole(), s("AXSecureTextField"));

        m_home = kestest::makeTempDir();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(s("XDG_DATA_HOME"), m_home + s("/data"));
        env.insert(s("XDG_CACHE_HOME"), m_home + s("/cache"));
        env.insert(s("XDG_CONFIG_HOME"), m_home + s("/config"));
        m_kestrix.setProcessEnvironment(env);
        m_kestrix.setProcessChannelMode(QProcess::MergedChannels);
        m_kestrix.start(program, {});
        ASSERT_TRUE(m_kestrix.waitForStarted());
        ASSERT_TRUE(kestest::pumpUntil([] { return summon(); }, 20000)) << output().toStdString();
    }

    void TearDown() override
    {
        kestest::xdotool({s("key"), s("Escape")});
        if (m_kestrix.state() == QProcess::Running) {
            m_kestrix.terminate();
            if (!m_kestrix.waitForFinished(5000))
                m_kestrix.kill();
        }
        if (HasFailure())
            std::cerr << output().toStdString() << std::endl;
    }

    XVUIElementRef fieldTitled(const QString &title) const
    {
        return findInApp(
            qint32(m_app->pid()), [&](const XVUIElementRef &e) { return e->title() == title; }, 10000);
    }

    /// The scripting command Appear on the session bus; true once the program answered it.
    static bool summon()
    {
        int status = -1;
        kestest::runTool(s("gdbus"),
                         {s("call"), s("--session"), s("--dest"), s("com.harrowind.kestrix"),
                          s("--object-path"), s("/com/harrowind/kestrix"), s("--method"),
                          s("com.harrowind.kestrix.Appear")},
                         &status);
        return status == 0;
    }

    /// Clicks into the field and selects all of it with the keyboard, as the user would.
    static void selectAllIn(const XVUIElementRef &field)
    {
        moveTo(field->frame().center());
        kestest::pumpFor(100);
        kestest::xdotool({s("click"), s("1")});
        kestest::pumpFor(600); // past the double-click interval
        kestest::xdotool({s("key"), s("ctrl+a")});
        kestest::pumpFor(200);
    }

    /// The user's clipboard as it was: its one text type and its bytes.
    static void expectUsersClipboard()
    {
        const QList<QByteArray> targets = kestest::xclipRead(s("TARGETS")).split('\n');
        EXPECT_TRUE(targets.contains("UTF8_STRING")) << kestest::xclipRead(s("TARGETS")).toStdString();
        EXPECT_EQ(kestest::xclipRead(), kUsersClipboard);
    }

    QString output()
    {
        m_output += QString::fromUtf8(m_kestrix.readAll());
        return m_output;
    }

    std::unique_ptr<kestest::TestApp> m_app;
    XVUIElementRef m_password;
    XVUIElementRef m_text;
    QString m_home;
    QProcess m_kestrix;
    QString m_output;
};

TEST_F(KesSecureFieldDesktop, NoWayOfReadingASelectionReadsAPasswordField)
{
    // The summon works over ordinary text: the program is ready and listening.
    selectAllIn(m_text);
    ASSERT_TRUE(kestest::pumpUntil(
        [] {
            summon();
            return kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 1500);
        },
        20000))
        << "the bar appears when summoned over the text\n"
        << output().toStdString();
    kestest::saveScreenshot(s("secure-field-text-summoned"));
    kestest::xdotool({s("key"), s("Escape")});
    ASSERT_TRUE(kestest::pumpUntil([] { return popupWindowFrame().isEmpty(); }, 3000));
    expectUsersClipboard();

    selectAllIn(m_password);
    ASSERT_TRUE(summon());
    EXPECT_FALSE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000))
        << "no bar over a summoned password field";
    kestest::saveScreenshot(s("secure-field-password-summoned"));
    expectUsersClipboard();

    const QRectF frame = m_password->frame();
    kestest::dragFrom(frame.topLeft() + QPointF(6, frame.height() / 2),
                      frame.topLeft() + QPointF(frame.width() / 2, frame.height() / 2));
    EXPECT_FALSE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000))
        << "no bar over a dragged password field";
    kestest::saveScreenshot(s("secure-field-password-dragged"));
    expectUsersClipboard();
}

} // namespace
