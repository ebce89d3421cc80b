// The toolkits whose accessibility trees read differently, through the running program: the built
// Kestrix with a fresh home, a Qt 6 line edit and a GTK 4 text view, XTest playing the user. A
// double-click on a word brings the bar with Cut and Paste (the field is editable), and the bar's Cut
// leaves the word on the clipboard and takes it out of the field. Screenshots are left in artefacts/.

#include "support/KestrixProcess.h"
#include "support/RoadSupport.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QRectF>
#include <QStringList>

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

QRectF announcedFrame(kestest::TestApp &app, const QString &name)
{
    for (const QString &line : app.lines()) {
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() == 5 && parts[0] == name)
            return QRectF(parts[1].toDouble(), parts[2].toDouble(), parts[3].toDouble(), parts[4].toDouble());
    }
    return {};
}

struct Field {
    const char *name;
    const char *toolkit;
    /// The field the word is in: "line" or "text".
    const char *focus;
};

class AtspiToolkitsDesktop : public ::testing::TestWithParam<Field> {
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

    /// Double-clicks the first word, "alpha", until the bar shows (the program's helper needs a moment
    /// after start-up); true when it does.
    bool doubleClickFirstWord()
    {
        const QPointF word = m_frame.topLeft() +
                             QPointF(14, GetParam().focus == std::string("line") ? m_frame.height() / 2 : 10);
        for (int attempt = 0; attempt < 8; ++attempt) {
            moveTo(word);
            kestest::pumpFor(100);
            kestest::xdotool({s("click"), s("--repeat"), s("2"), s("--delay"), s("80"), s("1")});
            if (kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 2000))
                return true;
            // Away from the word, past the double-click interval, and try again.
            moveTo(m_frame.topLeft() + QPointF(m_frame.width() - 20, m_frame.height() / 2));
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

    /// The field's contents as the application last printed them.
    QString fieldContents()
    {
        return GetParam().focus == std::string("line") ? m_app->lastLine() : m_app->lastText();
    }

    std::unique_ptr<kestest::TestApp> m_app;
    QRectF m_frame;
    kestest::KestrixProcess m_kestrix;
};

TEST_P(AtspiToolkitsDesktop, ADoubleClickedWordOffersCutAndPasteAndCutTakesIt)
{
    const Field field = GetParam();
    ASSERT_TRUE(kestest::xclipWrite("the user's clipboard"));
    ASSERT_TRUE(doubleClickFirstWord()) << "the bar appears after a double-click";
    kestest::pumpFor(300); // the fade-in
    kestest::saveScreenshot(s("toolkits-") + s(field.name) + s("-bar"));
    const XVUIElementRef cut = popupButton(s("Cut"));
    ASSERT_TRUE(cut) << "the bar offers Cut";
    EXPECT_TRUE(popupButton(s("Paste"))) << "and Paste";
    EXPECT_TRUE(popupButton(s("Copy")));

    moveTo(cut->frame().center());
    kestest::pumpFor(120);
    kestest::xdotool({s("click"), s("1")});
    EXPECT_TRUE(kestest::pumpUntil([] { return kestest::xclipRead() == "alpha"; }, 3000))
        << kestest::xclipRead().toStdString();
    const QString rest =
        field.focus == std::string("line") ? s(" bravo charlie") : s(" bravo charlie\\nsecond line");
    EXPECT_TRUE(kestest::pumpUntil([&] { return fieldContents() == rest; }, 3000))
        << fieldContents().toStdString();
    kestest::saveScreenshot(s("toolkits-") + s(field.name) + s("-cut"));
}

INSTANTIATE_TEST_SUITE_P(Fields, AtspiToolkitsDesktop,
                         ::testing::Values(Field{"qt-line", "qt", "line"},
                                           Field{"gtk4-text", "gtk4", "text"}),
                         [](const ::testing::TestParamInfo<Field> &info) {
                             QString name = s(info.param.name);
                             return name.remove(QLatin1Char('-')).toStdString();
                         });

} // namespace
