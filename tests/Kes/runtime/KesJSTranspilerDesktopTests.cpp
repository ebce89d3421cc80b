// The TypeScript compiler as the running program meets it: the built Kestrix with a fresh home starts and
// runs its built-in actions without loading the compiler (the built-ins ship transpiled), and a user's
// own TypeScript is compiled on its first use and answered from the cache the next time. The transpiler
// says each load of the compiler under the debug category "kestrix.transpiler".

#include "XVKit/XVUIElement.h"
#include "support/KestrixProcess.h"
#include "support/RoadSupport.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <iostream>

namespace {

using kestest::findInApp;
using kestest::moveTo;
using kestest::popupWindowFrame;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

const QString kCompilerLoaded = s("Loading the TypeScript compiler");
const QString kDebugRules = s("kestrix.transpiler.debug=true");

// What the user has on the clipboard: every target its owner offers with its bytes, without the selection
// protocol's own targets.
QMap<QString, QByteArray> clipboardContents()
{
    QMap<QString, QByteArray> contents;
    const QString targets = QString::fromUtf8(kestest::xclipRead(s("TARGETS")));
    for (const QString &target : targets.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (QStringList{s("TARGETS"), s("MULTIPLE"), s("TIMESTAMP"), s("SAVE_TARGETS")}.contains(target))
            continue;
        contents.insert(target, kestest::xclipRead(target));
    }
    return contents;
}

TEST(KesJSTranspilerDesktop, AFreshStartRunsTheBuiltInActionsWithoutTheCompiler)
{
    ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
    kestest::TestApp app(kestest::TestApp::Options::selectedText(s("alpha beta gamma delta epsilon")));
    ASSERT_TRUE(app.isReady());
    const XVUIElementRef text = findInApp(
        qint32(app.pid()),
        [](const XVUIElementRef &e) {
            return e->title() == QLatin1String("Text") && e->role() == QLatin1String("AXTextArea");
        },
        10000);
    ASSERT_TRUE(text) << "the text widget is on the accessibility bus";
    ASSERT_TRUE(kestest::xclipWrite("before"));

    kestest::KestrixProcess::Options options;
    options.environment.insert(s("QT_LOGGING_RULES"), kDebugRules);
    kestest::KestrixProcess kestrix(options);
    ASSERT_TRUE(kestrix.start());
    ASSERT_TRUE(kestrix.waitUntilReady()) << kestrix.output().toStdString();
    ASSERT_TRUE(kestest::pumpUntil([&] { return kestrix.output().contains(s("Start-up steps:")); }, 20000))
        << kestrix.output().toStdString();

    // The user selects two words; the bar comes (the click detector may need a moment after start-up).
    const QRectF frame = text->frame();
    for (int attempt = 0; attempt < 10 && popupWindowFrame().isEmpty(); ++attempt) {
        kestest::dragFrom(frame.topLeft() + QPointF(40, 12), frame.topLeft() + QPointF(120, 12));
        kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 1500);
    }
    ASSERT_FALSE(popupWindowFrame().isEmpty()) << kestrix.output().toStdString();
    const QByteArray selected = text->selectedText().toUtf8();
    ASSERT_FALSE(selected.isEmpty());
    const XVUIElementRef copy = findInApp(
        qint32(kestrix.pid()),
        [](const XVUIElementRef &e) {
            return e->title() == QLatin1String("Copy") && e->role() == QLatin1String("AXButton");
        },
        5000);
    ASSERT_TRUE(copy) << "the bar has the built-in Copy";
    std::cerr << "screenshot: " << kestest::saveScreenshot(s("transpiler-builtin-bar")).toStdString()
              << std::endl;
    moveTo(copy->frame().center());
    kestest::pumpFor(120);
    ASSERT_TRUE(kestest::xdotool({s("click"), s("1")}));

    // The built-in's script ran: the selection is the clipboard's text, in every text target offered.
    ASSERT_TRUE(kestest::pumpUntil([&] { return kestest::xclipRead() == selected; }, 5000))
        << kestest::xclipRead().toStdString() << " instead of " << selected.toStdString();
    const QMap<QString, QByteArray> contents = clipboardContents();
    EXPECT_EQ(contents.value(s("UTF8_STRING")), selected);
    EXPECT_EQ(contents.value(s("text/plain;charset=utf-8")), selected);
    for (auto it = contents.cbegin(); it != contents.cend(); ++it) {
        if (it.key().startsWith(s("text/plain")) || it.key() == s("STRING") || it.key() == s("TEXT"))
            EXPECT_EQ(it.value(), selected) << it.key().toStdString();
    }
    kestest::pumpUntil([] { return popupWindowFrame().isEmpty(); }, 3000);
    std::cerr << "screenshot: " << kestest::saveScreenshot(s("transpiler-builtin-copied")).toStdString()
              << std::endl;

    const QString output = kestrix.output();
    EXPECT_FALSE(output.contains(kCompilerLoaded)) << output.toStdString();
    EXPECT_FALSE(output.contains(s("Failed to load bundled built-in"))) << output.toStdString();
    kestrix.stop();
}

// A user's own TypeScript through the run command: compiled on its first run (the compiler loads once),
// answered from the cache on the second run over the same home (the compiler never loads).
TEST(KesJSTranspilerDesktop, AUsersTypeScriptCompilesOnFirstUseAndComesFromTheCacheAfter)
{
    ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
    const QString home = kestest::makeTempDir();
    QFile script(home + s("/greet.ts"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("interface Greeting { text: string }\n"
                 "export function greet(): string {\n"
                 "    const g: Greeting = { text: 'typed hello' };\n"
                 "    return g.text;\n"
                 "}\n");
    script.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(s("XDG_DATA_HOME"), home + s("/data"));
    env.insert(s("XDG_CACHE_HOME"), home + s("/cache"));
    env.insert(s("XDG_CONFIG_HOME"), home + s("/config"));
    env.insert(s("QT_LOGGING_RULES"), kDebugRules);
    const auto run = [&] {
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(kestest::KestrixProcess::programPath(), {s("run"), script.fileName(), s("greet")});
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0);
        return QString::fromUtf8(process.readAll());
    };

    const QString first = run();
    EXPECT_TRUE(first.contains(s("Function 'greet' returned 'typed hello'"))) << first.toStdString();
    EXPECT_EQ(first.count(kCompilerLoaded), 1) << first.toStdString();

    const QString second = run();
    EXPECT_TRUE(second.contains(s("Function 'greet' returned 'typed hello'"))) << second.toStdString();
    EXPECT_EQ(second.count(kCompilerLoaded), 0) << second.toStdString();
}

} // namespace
