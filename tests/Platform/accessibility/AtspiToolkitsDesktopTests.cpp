// The toolkits whose accessibility trees read differently, through the running program: the built
// Kestrix with a fresh home, a Qt 6 line edit and a GTK 4 text view, XTest playing the user. A
// double-click on a word brings the bar with Cut and Paste (the field is editable), and the bar's Cut
// leaves the word on the clipboard and takes it out of the field; the same in a browser's textarea.
// Screenshots are left in artefacts/.

#include "support/KestrixProcess.h"
#include "support/RoadSupport.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRectF>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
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

QRectF announcedFrame(kestest::TestApp &app, const QString &name)
{
    for (const QString &line : app.lines()) {
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() == 5 && parts[0] == name)
            return QRectF(parts[1].toDouble(), parts[2].toDouble(), parts[3].toDouble(), parts[4].toDouble());
    }
    return {};
}

// The running program and a word to double-click in some application's field.
class ToolkitRoad : public ::testing::Test {
protected:
    void startKestrix()
    {
        ASSERT_TRUE(m_kestrix.start());
        ASSERT_TRUE(m_kestrix.waitUntilReady()) << m_kestrix.output().toStdString();
    }

    void TearDown() override
    {
        kestest::xdotool({s("key"), s("Escape")});
        if (HasFailure())
            std::cerr << m_kestrix.output().toStdString() << std::endl;
        m_kestrix.stop();
    }

    /// Double-clicks the word at the point until the bar shows (the program's helper needs a moment after
    /// start-up), clicking at away in between; true when it does.
    bool doubleClickUntilTheBarShows(QPointF word, QPointF away)
    {
        for (int attempt = 0; attempt < 8; ++attempt) {
            moveTo(word);
            kestest::pumpFor(100);
            kestest::xdotool({s("click"), s("--repeat"), s("2"), s("--delay"), s("80"), s("1")});
            if (kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 2000))
                return true;
            // Away from the word, past the double-click interval, and try again.
            moveTo(away);
            kestest::xdotool({s("click"), s("1")});
            kestest::pumpFor(700);
        }
        return false;
    }

    XVUIElementRef popupButton(const QString &title)
    {
        return findInApp(
            qint32(m_kestrix.pid()),
            [&title](const XVUIElementRef &e) {
                return e->title() == title && e->role() == QLatin1String("AXButton");
            },
            3000);
    }

    /// The bar offers Cut and Paste; its Cut leaves "alpha" on the clipboard and the field's contents
    /// (as contents() reads them) become rest.
    void expectCutAndPasteAndCutTakesTheWord(const QString &name, const std::function<QString()> &contents,
                                             const QString &rest)
    {
        kestest::pumpFor(300); // the fade-in
        kestest::saveScreenshot(s("toolkits-") + name + s("-bar"));
        const XVUIElementRef cut = popupButton(s("Cut"));
        ASSERT_TRUE(cut) << "the bar offers Cut";
        EXPECT_TRUE(popupButton(s("Paste"))) << "and Paste";
        EXPECT_TRUE(popupButton(s("Copy")));

        moveTo(cut->frame().center());
        kestest::pumpFor(120);
        kestest::xdotool({s("click"), s("1")});
        EXPECT_TRUE(kestest::pumpUntil([] { return kestest::xclipRead() == "alpha"; }, 3000))
            << kestest::xclipRead().toStdString();
        EXPECT_TRUE(kestest::pumpUntil([&] { return contents() == rest; }, 3000)) << contents().toStdString();
        kestest::saveScreenshot(s("toolkits-") + name + s("-cut"));
    }

    kestest::KestrixProcess m_kestrix;
};

struct Field {
    const char *name;
    const char *toolkit;
    /// The field the word is in: "line" or "text".
    const char *focus;
};

void PrintTo(const Field &field, std::ostream *out)
{
    *out << field.name;
}

class AtspiToolkitsDesktop : public ToolkitRoad, public ::testing::WithParamInterface<Field> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        const Field field = GetParam();
        kestest::TestApp::Options options;
        options.toolkit = s(field.toolkit);
        options.focus = s(field.focus);
        if (options.focus == s("line"))
            options.line = s("alpha bravo charlie");
        else
            options.text = s("alpha bravo charlie\nsecond line");
        m_app = std::make_unique<kestest::TestApp>(options);
        ASSERT_TRUE(m_app->isReady());
        if (options.toolkit == s("gtk4")) {
            m_frame = announcedFrame(*m_app, s("text-frame"));
        } else {
            const XVUIElementRef line = findInApp(
                qint32(m_app->pid()),
                [](const XVUIElementRef &e) {
                    return e->title() == QLatin1String("Line") && e->role() == QLatin1String("AXTextField");
                },
                10000);
            ASSERT_TRUE(line) << "the line edit is on the accessibility bus";
            m_frame = line->frame();
        }
        ASSERT_FALSE(m_frame.isEmpty()) << "the field's place on the screen";
        startKestrix();
    }

    bool isLine() const { return GetParam().focus == std::string("line"); }

    std::unique_ptr<kestest::TestApp> m_app;
    QRectF m_frame;
};

TEST_P(AtspiToolkitsDesktop, ADoubleClickedWordOffersCutAndPasteAndCutTakesIt)
{
    ASSERT_TRUE(kestest::xclipWrite("the user's clipboard"));
    const QPointF word = m_frame.topLeft() + QPointF(14, isLine() ? m_frame.height() / 2 : 10);
    const QPointF away = m_frame.topLeft() + QPointF(m_frame.width() - 20, m_frame.height() / 2);
    ASSERT_TRUE(doubleClickUntilTheBarShows(word, away)) << "the bar appears after a double-click";
    expectCutAndPasteAndCutTakesTheWord(
        s(GetParam().name), [this] { return isLine() ? m_app->lastLine() : m_app->lastText(); },
        isLine() ? s(" bravo charlie") : s(" bravo charlie\\nsecond line"));
}

INSTANTIATE_TEST_SUITE_P(Fields, AtspiToolkitsDesktop,
                         ::testing::Values(Field{"qt-line", "qt", "line"},
                                           Field{"gtk4-text", "gtk4", "text"}),
                         [](const ::testing::TestParamInfo<Field> &info) {
                             QString name = s(info.param.name);
                             return name.remove(QLatin1Char('-')).toStdString();
                         });

} // namespace

namespace {

// A textarea on a web page in a real browser: the page is editable there, so the bar offers Cut and
// Paste, and Cut takes the word out of the page's field.
class AtspiBrowserTextareaDesktop : public ToolkitRoad {};

TEST_F(AtspiBrowserTextareaDesktop, ADoubleClickedWordOffersCutAndPasteAndCutTakesIt)
{
    ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
    const QString firefox = QStandardPaths::findExecutable(s("firefox-esr"));
    ASSERT_FALSE(firefox.isEmpty()) << "firefox-esr is part of the test desktop's packages";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile page(dir.filePath(s("page.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<!doctype html><html><head><title>Kestrix page</title></head><body>"
               "<p>Some words above.</p><textarea rows=\"4\" cols=\"40\">alpha bravo charlie</textarea>"
               "</body></html>");
    page.close();
    QDir().mkpath(dir.filePath(s("profile")));
    QFile prefs(dir.filePath(s("profile/user.js")));
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    prefs.write("user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
                "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n");
    prefs.close();
    QProcess browser;
    browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    browser.setStandardOutputFile(QProcess::nullDevice());
    browser.start(firefox, {s("--no-remote"), s("--new-instance"), s("--profile"), dir.filePath(s("profile")),
                            QUrl::fromLocalFile(page.fileName()).toString()});
    ASSERT_TRUE(browser.waitForStarted(10000));
    const std::shared_ptr<void> end(nullptr, [&browser](void *) {
        browser.terminate();
        if (!browser.waitForFinished(5000))
            browser.kill();
    });
    const XVUIElementRef textarea = findInApp(
        qint32(browser.processId()),
        [](const XVUIElementRef &e) {
            return e->role() == QLatin1String("AXTextArea") &&
                   e->genericAttributeWithName(s("AXValue")).toString() == s("alpha bravo charlie") &&
                   !e->frame().isEmpty();
        },
        30000);
    ASSERT_TRUE(textarea) << "the page's textarea is on the accessibility bus";
    kestest::pumpFor(1000);
    startKestrix();
    ASSERT_TRUE(kestest::xclipWrite("the user's clipboard"));
    const QRectF frame = textarea->frame();
    ASSERT_TRUE(
        doubleClickUntilTheBarShows(frame.topLeft() + QPointF(14, 10),
                                    frame.topLeft() + QPointF(frame.width() - 20, frame.height() - 10)))
        << "the bar appears after a double-click";
    expectCutAndPasteAndCutTakesTheWord(
        s("firefox-textarea"), [&] { return textarea->genericAttributeWithName(s("AXValue")).toString(); },
        s(" bravo charlie"));
}

} // namespace
