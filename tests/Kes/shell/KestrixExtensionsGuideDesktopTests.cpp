// The authors' guide, docs/EXTENSIONS.md, tried as a new author tries it: every example saved as the file
// its first line names, exactly as printed; every printed `Kestrix run` line run with the built program in
// that folder, printing what the guide says it prints; then every example opened with a second launch,
// which hands it to the running copy (the one that wants an entitlement asks first, answered through
// accessibility), and two of them run from the bar after a drag over text in the test application. The
// examples and command lines are read from the guide itself, so the guide and this test cannot drift.
// Screenshots are left in artefacts/ beside the test binary.

#include "XVKit/XVUIElement.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScreen>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>

namespace {

constexpr int kProcessGuardMs = 60000; // only guards against a hang

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

struct GuideFile {
    QString name, text;
};

struct GuideCommand {
    QStringList arguments; // after "Kestrix"
    QString expectedLine;
};

QString guideText()
{
    QFile file(s(KES_SOURCE_DIR "/docs/EXTENSIONS.md"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

/// Every ```js block of the guide whose first line is "// NAME": the file a reader saves.
QList<GuideFile> guideFiles()
{
    static const QRegularExpression block(s("```js\\n(// ([\\w.-]+)\\n.*?)```"),
                                          QRegularExpression::DotMatchesEverythingOption);
    QList<GuideFile> files;
    for (auto it = block.globalMatch(guideText()); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        files.append({match.captured(2), match.captured(1)});
    }
    return files;
}

/// A command line as a shell splits it: words apart at spaces, double quotes keep a word together.
QStringList shellWords(const QString &line)
{
    QStringList words;
    QString word;
    bool quoted = false;
    bool inWord = false;
    for (const QChar c : line) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            inWord = true;
        } else if (c == QLatin1Char(' ') && !quoted) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word.append(c);
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

/// Every "$ Kestrix ..." line of the guide with the "> ..." line printed after it.
QList<GuideCommand> guideCommands()
{
    static const QRegularExpression command(s("^\\$ Kestrix (.*)\\n> (.*)$"),
                                            QRegularExpression::MultilineOption);
    QList<GuideCommand> commands;
    for (auto it = command.globalMatch(guideText()); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        commands.append({shellWords(match.captured(1)), match.captured(2)});
    }
    return commands;
}

// Pointer motion through XTest, which (unlike a warp) makes the raw motion events the helper reports.
void moveTo(QPointF p)
{
    static xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(p.x()),
                        int16_t(p.y()), 0);
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

void dragFrom(QPointF from, QPointF to)
{
    moveTo(from);
    kestest::pumpFor(120);
    kestest::xdotool({s("mousedown"), s("1")});
    kestest::pumpFor(80);
    for (int i = 1; i <= 10; ++i) {
        moveTo(from + (to - from) * (i / 10.0));
        kestest::pumpFor(25);
    }
    kestest::pumpFor(80);
    kestest::xdotool({s("mouseup"), s("1")});
}

XVUIElementRef findInApp(qint64 pid, const std::function<bool(const XVUIElementRef &)> &match, int timeoutMs)
{
    XVUIElementRef found;
    kestest::pumpUntil(
        [&] {
            const XVUIElementRef app = XVUIElement::applicationElementForPid(qint32(pid));
            if (!app)
                return false;
            app->enumerateDescendentsToDepth(
                12, [&](const XVUIElementRef &e, unsigned, const unsigned *, bool *stop) {
                    if (match(e)) {
                        found = e;
                        *stop = true;
                    }
                });
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

XVUIElementRef buttonOf(qint64 pid, const QString &title, int timeoutMs = 5000)
{
    return findInApp(
        pid,
        [&title](const XVUIElementRef &e) {
            return e->role() == QLatin1String("AXButton") && e->title() == title;
        },
        timeoutMs);
}

/// Every text the process shows in static texts right now, joined by newlines.
QString shownTexts(qint64 pid)
{
    QStringList texts;
    if (const XVUIElementRef app = XVUIElement::applicationElementForPid(qint32(pid)))
        app->enumerateDescendentsToDepth(
            12, [&](const XVUIElementRef &e, unsigned, const unsigned *, bool *) {
                if (e->role() == QLatin1String("AXStaticText")) {
                    const QString value = e->stringAttributeWithName(QStringLiteral("AXValue"));
                    texts << (value.isEmpty() ? e->title() : value);
                }
            });
    return texts.join(QLatin1Char('\n'));
}

QRectF popupWindowFrame()
{
    int status = 0;
    const QByteArray ids = kestest::runTool(
        s("xdotool"), {s("search"), s("--onlyvisible"), s("--name"), s("^Kestrix Popup$")}, &status);
    const QByteArray id = ids.trimmed().split('\n').value(0);
    if (status != 0 || id.isEmpty())
        return {};
    const QByteArray shell =
        kestest::runTool(s("xdotool"), {s("getwindowgeometry"), s("--shell"), QString::fromLatin1(id)});
    QHash<QByteArray, int> values;
    for (const QByteArray &line : shell.split('\n')) {
        const QList<QByteArray> pair = line.split('=');
        if (pair.size() == 2)
            values.insert(pair[0], pair[1].toInt());
    }
    return QRectF(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"));
}

QString screenshot(const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + s("/artefacts");
    QDir().mkpath(dir);
    const QString path = dir + s("/") + name + s(".png");
    QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(path);
    std::cerr << "screenshot: " << path.toStdString() << std::endl;
    return path;
}

class KestrixExtensionsGuideDesktop : public ::testing::Test {
protected:
    QString m_home = kestest::makeTempDir();
    QString m_folder = kestest::makeTempDir();
    QString m_program = QCoreApplication::applicationDirPath() + s("/Kestrix");

    void SetUp() override
    {
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        ASSERT_TRUE(QFileInfo(m_program).isExecutable()) << "build the Kestrix target first";
        ASSERT_TRUE(QDir().mkpath(m_home + s("/run")));
        QFile::setPermissions(m_home + s("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_files = guideFiles();
        ASSERT_FALSE(m_files.isEmpty()) << "the guide's examples were not found";
        // Saved as a reader saves them: the text as printed, under the name its first line gives.
        for (const GuideFile &example : m_files) {
            QFile file(m_folder + s("/") + example.name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(example.text.toUtf8());
        }
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(s("XDG_DATA_HOME"), m_home + s("/data"));
        env.insert(s("XDG_CACHE_HOME"), m_home + s("/cache"));
        env.insert(s("XDG_CONFIG_HOME"), m_home + s("/config"));
        env.insert(s("XDG_RUNTIME_DIR"), m_home + s("/run"));
        env.remove(s("QT_QPA_PLATFORM"));
        return env;
    }

    /// One launch of the program in the examples' folder; its exit code and what it printed.
    std::pair<int, QString> launch(const QStringList &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(m_folder);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(m_program, arguments);
        if (!process.waitForStarted(kProcessGuardMs) || !process.waitForFinished(kProcessGuardMs))
            return {-1, QString::fromUtf8(process.readAll())};
        const QString output = QString::fromUtf8(process.readAll());
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, output};
    }

    QList<GuideFile> m_files;
};

TEST_F(KestrixExtensionsGuideDesktop, EveryCommandLinePrintsWhatTheGuideSays)
{
    const QList<GuideCommand> commands = guideCommands();
    ASSERT_FALSE(commands.isEmpty()) << "the guide's command lines were not found";
    for (const GuideCommand &command : commands) {
        SCOPED_TRACE(command.arguments.join(QLatin1Char(' ')).toStdString());
        const auto [status, output] = launch(command.arguments);
        EXPECT_EQ(status, 0) << output.toStdString();
        EXPECT_TRUE(output.split(QLatin1Char('\n')).contains(s("> ") + command.expectedLine))
            << output.toStdString();
    }
}

class KestrixExtensionsGuideBarDesktop : public KestrixExtensionsGuideDesktop {
protected:
    void SetUp() override
    {
        KestrixExtensionsGuideDesktop::SetUp();
        if (HasFatalFailure())
            return;
        m_app = std::make_unique<kestest::TestApp>(kestest::TestApp::Options::selectedText(
            s("alpha beta gamma delta epsilon zeta eta theta iota kappa")));
        ASSERT_TRUE(m_app->isReady());
        m_text = findInApp(
            m_app->pid(),
            [](const XVUIElementRef &e) {
                return e->title() == QLatin1String("Text") && (e->role() == QLatin1String("AXTextArea") ||
                                                               e->role() == QLatin1String("AXTextField"));
            },
            10000);
        ASSERT_TRUE(m_text) << "the text widget is on the accessibility bus";

        m_kestrix.setProcessEnvironment(environment());
        m_kestrix.setProcessChannelMode(QProcess::MergedChannels);
        m_kestrix.start(m_program, {});
        ASSERT_TRUE(m_kestrix.waitForStarted(kProcessGuardMs));
        ASSERT_TRUE(
            kestest::pumpUntil([&] { return output().contains(s("Start-up steps:")); }, kProcessGuardMs))
            << output().toStdString();
    }

    void TearDown() override
    {
        kestest::xdotool({s("key"), s("Escape")});
        if (m_kestrix.state() == QProcess::Running) {
            m_kestrix.terminate();
            if (!m_kestrix.waitForFinished(kProcessGuardMs))
                m_kestrix.kill();
        }
        if (HasFailure())
            std::cerr << output().toStdString() << std::endl;
    }

    QString output()
    {
        m_output += QString::fromUtf8(m_kestrix.readAll());
        return m_output;
    }

    /// Whether any row of the program's store names the text (read by Python's sqlite3 module, which
    /// reads beside the running program).
    bool storeMentions(const QString &text) const
    {
        const QByteArray script = "import sqlite3, sys\n"
                                  "db = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)\n"
                                  "names = [r[0] for r in db.execute(\"select name from sqlite_master where "
                                  "type = 'table'\")]\n"
                                  "found = any(sys.argv[2] in str(row) for name in names\n"
                                  "            for row in db.execute('select * from \"%s\"' % name))\n"
                                  "print('yes' if found else 'no')\n";
        int status = -1;
        const QByteArray answer = kestest::runTool(
            s("/usr/bin/python3"),
            {s("-c"), QString::fromUtf8(script), m_home + s("/data/Kestrix/Data/Kestrix.sqlite"), text},
            &status);
        return status == 0 && answer.trimmed() == "yes";
    }

    /// Drags over "beta gamma" until the bar shows (the helper needs a moment after start-up).
    bool selectWordsAndShowTheBar()
    {
        for (int attempt = 0; attempt < 10; ++attempt) {
            const QRectF frame = m_text->frame();
            dragFrom(frame.topLeft() + QPointF(40, 12), frame.topLeft() + QPointF(120, 12));
            if (kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 1500)) {
                kestest::pumpFor(300); // the fade-in
                return true;
            }
        }
        return false;
    }

    /// Clicks into the text below its line: the bar goes and the selection with it.
    void dismiss()
    {
        const QRectF frame = m_text->frame();
        moveTo(frame.topLeft() + QPointF(frame.width() - 20, frame.height() - 20));
        kestest::pumpFor(100);
        kestest::xdotool({s("click"), s("1")});
        kestest::pumpUntil([] { return popupWindowFrame().isEmpty(); }, 3000);
        kestest::pumpFor(600); // past the double-click interval
    }

    void press(const QString &title)
    {
        const XVUIElementRef button = buttonOf(m_kestrix.processId(), title);
        ASSERT_TRUE(button) << "the bar has the button \"" << title.toStdString() << "\"";
        moveTo(button->frame().center());
        kestest::pumpFor(120);
        kestest::xdotool({s("click"), s("1")});
    }

    QProcess m_kestrix;
    QString m_output;
    std::unique_ptr<kestest::TestApp> m_app;
    XVUIElementRef m_text;
};

TEST_F(KestrixExtensionsGuideBarDesktop, TheExamplesInstallAndRunFromTheBar)
{
    // Every example, opened with a second launch, is taken by the running copy.
    for (const GuideFile &example : m_files) {
        SCOPED_TRACE(example.name.toStdString());
        const auto [status, said] = launch({m_folder + s("/") + example.name});
        EXPECT_EQ(status, 0) << said.toStdString();
        const QString identifier =
            QRegularExpression(s("#kestrix\\.identifier: (\\S+)")).match(example.text).captured(1);
        ASSERT_FALSE(identifier.isEmpty()) << "every example has an identifier";
        // The one that wants an entitlement is unsigned: the user is asked and installs it.
        if (example.text.contains(s("#kestrix.entitlements:"))) {
            const QString name =
                QRegularExpression(s("#kestrix\\.name: (.+)")).match(example.text).captured(1);
            const XVUIElementRef install =
                buttonOf(m_kestrix.processId(), s("Install \"") + name + s("\""), 20000);
            ASSERT_TRUE(install) << "the question about the unsigned extension";
            EXPECT_TRUE(shownTexts(m_kestrix.processId())
                            .contains(s("\"") + name + s("\" is not signed by Harrowind Software.")))
                << shownTexts(m_kestrix.processId()).toStdString();
            screenshot(s("extensions-guide-unsigned-question"));
            install->performAction(QStringLiteral("AXPress"));
        }
        EXPECT_TRUE(kestest::pumpUntil([&] { return storeMentions(identifier); }, 20000))
            << identifier.toStdString() << " is installed";
    }

    // Without its header the first example is no extension: opening it says so.
    QString headless = m_files.first().text;
    headless.remove(QRegularExpression(s("^// #kestrix\\..*\\n"), QRegularExpression::MultilineOption));
    QFile headlessFile(m_folder + s("/headless.js"));
    ASSERT_TRUE(headlessFile.open(QIODevice::WriteOnly));
    headlessFile.write(headless.toUtf8());
    headlessFile.close();
    EXPECT_EQ(launch({headlessFile.fileName()}).first, 0);
    const XVUIElementRef refused = buttonOf(m_kestrix.processId(), s("OK"), 20000);
    ASSERT_TRUE(refused) << "the install error";
    EXPECT_TRUE(kestest::pumpUntil(
        [&] { return shownTexts(m_kestrix.processId()).contains(s("No \"#kestrix\" header found")); }, 5000))
        << shownTexts(m_kestrix.processId()).toStdString();
    screenshot(s("extensions-guide-no-header"));
    refused->performAction(QStringLiteral("AXPress"));
    EXPECT_TRUE(kestest::pumpUntil([&] { return !buttonOf(m_kestrix.processId(), s("OK"), 0); }, 5000))
        << "the alert closes";

    // Without its entitlements line the same extension is refused, saying why, and nothing is installed.
    const auto entitled = std::find_if(m_files.cbegin(), m_files.cend(), [](const GuideFile &example) {
        return example.text.contains(s("#kestrix.entitlements:"));
    });
    ASSERT_NE(entitled, m_files.cend()) << "the guide shows an entitlement";
    QString undeclared = entitled->text;
    undeclared.remove(
        QRegularExpression(s("^// #kestrix\\.entitlements:.*\\n"), QRegularExpression::MultilineOption));
    undeclared.replace(s("#kestrix.identifier: "), s("#kestrix.identifier: undeclared."));
    QFile file(m_folder + s("/undeclared.js"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(undeclared.toUtf8());
    file.close();
    EXPECT_EQ(launch({file.fileName()}).first, 0);
    const XVUIElementRef ok = buttonOf(m_kestrix.processId(), s("OK"), 20000);
    ASSERT_TRUE(ok) << "the install error";
    EXPECT_TRUE(kestest::pumpUntil(
        [&] {
            return shownTexts(m_kestrix.processId())
                .contains(s("Using $ requires the 'script' entitlement."));
        },
        5000))
        << shownTexts(m_kestrix.processId()).toStdString();
    screenshot(s("extensions-guide-undeclared-entitlement"));
    ok->performAction(QStringLiteral("AXPress"));
    EXPECT_FALSE(storeMentions(s("undeclared.com.example")));

    // From the bar: the copying example leaves the selection on the clipboard ...
    ASSERT_TRUE(kestest::xclipWrite("the user's clipboard"));
    dismiss();
    ASSERT_TRUE(selectWordsAndShowTheBar()) << output().toStdString();
    const QString selected = m_text->selectedText();
    ASSERT_FALSE(selected.isEmpty());
    screenshot(s("extensions-guide-bar"));
    press(s("Copy Selection"));
    EXPECT_TRUE(kestest::pumpUntil([&] { return kestest::xclipRead() == selected.toUtf8(); }, 5000))
        << kestest::xclipRead().toStdString() << " instead of " << selected.toStdString();
    kestest::pumpUntil([] { return popupWindowFrame().isEmpty(); }, 3000);
    dismiss();

    // ... and the first one pastes the selection in capitals in its place.
    ASSERT_TRUE(selectWordsAndShowTheBar()) << output().toStdString();
    const QString before = m_text->selectedText();
    press(s("Shout"));
    const QString expected =
        s("alpha beta gamma delta epsilon zeta eta theta iota kappa").replace(before, before.toUpper());
    EXPECT_TRUE(kestest::pumpUntil([&] { return m_app->lastText() == expected; }, 5000))
        << m_app->lastText().toStdString() << " instead of " << expected.toStdString();
    screenshot(s("extensions-guide-shouted"));
    dismiss();

    // The one with the entitlement shows its count in the bar.
    ASSERT_TRUE(selectWordsAndShowTheBar()) << output().toStdString();
    press(s("Count Words"));
    const XVUIElementRef shown = findInApp(
        m_kestrix.processId(),
        [](const XVUIElementRef &e) {
            return e->title() == QLatin1String("2 words") ||
                   e->stringAttributeWithName(QStringLiteral("AXValue")) == QLatin1String("2 words");
        },
        10000);
    EXPECT_TRUE(shown) << "the bar shows the count";
    screenshot(s("extensions-guide-counted"));
}

} // namespace
