#pragma once

// What the desktop tests of the Actions pane's sheets share: the built Kestrix with a fresh home (its own
// runtime folder too, so that every file it writes can be searched), extensions installed the way a user
// does (a second launch with the file), the settings window on the Actions pane, and the user's keys,
// clicks and screenshots. Elements are found over the accessibility bus, which carries the program's own
// widgets in the test desktop.

#include "support/KestrixProcess.h"
#include "support/RoadSupport.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include "Platform/plist/PropertyList.h"
#include "XVKit/XVUIElement.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace sheetsdesktop {

inline QString s(const char *text)
{
    return QString::fromUtf8(text);
}

/// The selection as the user has it: every target it offers with its bytes, without the selection
/// protocol's own targets and the program's transient marker on contents it put back.
inline QMap<QString, QByteArray> clipboardContents(const QString &selection = QStringLiteral("clipboard"))
{
    const auto read = [&](const QString &target) {
        return kestest::runTool(s("xclip"), {s("-o"), s("-selection"), selection, s("-t"), target});
    };
    QMap<QString, QByteArray> contents;
    const QString targets = QString::fromUtf8(read(s("TARGETS")));
    for (const QString &target : targets.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!QStringList{s("TARGETS"), s("MULTIPLE"), s("TIMESTAMP"), s("SAVE_TARGETS"),
                         s("application/x-kestrix-transient")}
                 .contains(target.trimmed()))
            contents.insert(target.trimmed(), read(target.trimmed()));
    }
    return contents;
}

/// Whether the clipboard gives back what the user had: every target with its bytes. The program puts a
/// text back under each of its text targets (STRING, TEXT, text/plain...), so a further target counts only
/// when it holds the same text.
inline bool clipboardKeeps(const QMap<QString, QByteArray> &before)
{
    const QMap<QString, QByteArray> after = clipboardContents();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (after.value(it.key()) != it.value() || !after.contains(it.key()))
            return false;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()) && it.value() != before.value(s("UTF8_STRING")))
            return false;
    return !after.isEmpty();
}

inline std::string describe(const QMap<QString, QByteArray> &contents)
{
    std::string text;
    for (auto it = contents.cbegin(); it != contents.cend(); ++it)
        text += it.key().toStdString() + " (" + it.value().left(60).toStdString() + ") ";
    return text;
}

/// Every file under the folder whose bytes hold the needle (UTF-8 or UTF-16).
inline QStringList filesContaining(const QString &folder, const QString &needle)
{
    QStringList found;
    const QByteArray utf16(reinterpret_cast<const char *>(needle.utf16()), needle.size() * 2);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        if (bytes.contains(needle.toUtf8()) || bytes.contains(utf16))
            found.append(path);
    }
    return found;
}

class PrefsSheetsDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        ASSERT_TRUE(QFileInfo(kestest::KestrixProcess::programPath()).isExecutable())
            << "build Kestrix first";
        ASSERT_TRUE(QDir().mkpath(runtimeFolder()));
        QFile::setPermissions(runtimeFolder(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_kestrix.options().environment.insert(s("XDG_RUNTIME_DIR"), runtimeFolder());
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cerr << m_kestrix.output().toStdString() << std::endl;
        m_kestrix.stop();
    }

    QString runtimeFolder() const { return m_kestrix.home() + s("/run"); }
    QString settingsPath() const
    {
        return m_kestrix.configFolder() + s("/kestrix/com.harrowind.kestrix.plist");
    }

    /// Starts the program as a returning user with these settings, and waits until it answers.
    void start(QVariantMap settings = {})
    {
        settings.insert(s("LastRunVersion"), 1);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(settingsPath()).absolutePath()));
        QFile file(settingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(platform::PropertyList::toData(settings, platform::PropertyList::Format::Xml));
        file.close();
        ASSERT_TRUE(m_kestrix.start());
        ASSERT_TRUE(m_kestrix.waitUntilReady()) << m_kestrix.output().toStdString();
    }

    /// The program's settings file as it is now.
    QVariantMap storedSettings() const
    {
        QFile file(settingsPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return platform::PropertyList::fromData(file.readAll()).toMap();
    }

    /// A file of the home with the contents.
    QString writeFile(const QString &name, const QByteArray &contents)
    {
        const QString path = m_kestrix.home() + s("/") + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return path;
    }

    /// A second launch with the file, which the running copy takes and installs, as a double click does.
    bool install(const QString &path)
    {
        QProcess launch;
        launch.setProcessEnvironment(m_kestrix.process().processEnvironment());
        launch.setProcessChannelMode(QProcess::MergedChannels);
        launch.start(kestest::KestrixProcess::programPath(), {path});
        const bool ok = launch.waitForStarted(10000) && launch.waitForFinished(30000) &&
                        launch.exitStatus() == QProcess::NormalExit && launch.exitCode() == 0;
        if (!ok)
            std::cerr << launch.readAll().toStdString() << std::endl;
        return ok;
    }

    /// The settings window on the pane, through the program's scripting command.
    void showSettings(const QString &pane = QStringLiteral("Actions"))
    {
        ASSERT_TRUE(kestest::showSettings(pane)) << m_kestrix.output().toStdString();
        ASSERT_TRUE(kestest::pumpUntil([] { return kestest::settingsWindowFrame().height() >= 300; }, 8000));
        kestest::pumpFor(300);
    }

    /// The visible element of the program with the role and title, waiting up to timeoutMs.
    XVUIElementRef element(const char *role, const QString &title, int timeoutMs = 6000)
    {
        return kestest::findInApp(
            qint32(m_kestrix.pid()),
            [&](const XVUIElementRef &e) {
                return e->role() == QLatin1String(role) && e->title() == title && !e->frame().isEmpty();
            },
            timeoutMs);
    }

    /// Every visible element of the program with the role and title, in the order of its windows (a sheet
    /// after the window it covers).
    QList<XVUIElementRef> elements(const char *role, const QString &title)
    {
        QList<XVUIElementRef> found;
        if (const XVUIElementRef app = XVUIElement::applicationElementForPid(qint32(m_kestrix.pid())))
            app->enumerateDescendentsToDepth(
                14, [&](const XVUIElementRef &e, unsigned, const unsigned *, bool *) {
                    if (e->role() == QLatin1String(role) && e->title() == title && !e->frame().isEmpty())
                        found << e;
                });
        return found;
    }

    /// The program's text field (a line edit, masked or not) nearest below the label, as sheets place an
    /// option's field under its label.
    XVUIElementRef fieldBelow(const QString &label, int timeoutMs = 6000)
    {
        const XVUIElementRef title = element("AXStaticText", label, timeoutMs);
        if (!title)
            return nullptr;
        const QRectF above = title->frame();
        XVUIElementRef nearest;
        if (const XVUIElementRef app = XVUIElement::applicationElementForPid(qint32(m_kestrix.pid())))
            app->enumerateDescendentsToDepth(
                14, [&](const XVUIElementRef &e, unsigned, const unsigned *, bool *) {
                    const QString role = e->role();
                    if (role != QLatin1String("AXTextField") && role != QLatin1String("AXSecureTextField"))
                        return;
                    const QRectF frame = e->frame();
                    if (frame.isEmpty() || frame.top() < above.top() || frame.top() > above.bottom() + 40)
                        return;
                    if (!nearest || frame.top() < nearest->frame().top())
                        nearest = e;
                });
        return nearest;
    }

    /// Every text the program shows in static texts and cells right now, one a line.
    QString shownTexts()
    {
        QStringList texts;
        if (const XVUIElementRef app = XVUIElement::applicationElementForPid(qint32(m_kestrix.pid())))
            app->enumerateDescendentsToDepth(
                14, [&](const XVUIElementRef &e, unsigned, const unsigned *, bool *) {
                    const QString role = e->role();
                    if (role != QLatin1String("AXStaticText") && role != QLatin1String("AXCell") &&
                        role != QLatin1String("AXRow"))
                        return;
                    const QString value = e->stringAttributeWithName(s("AXValue"));
                    for (const QString &text :
                         {e->title(), value, e->stringAttributeWithName(s("AXDescription"))})
                        if (!text.isEmpty())
                            texts << text;
                });
        return texts.join(QLatin1Char('\n'));
    }

    /// Waits until the program shows the text (in a static text, a cell or its description).
    bool showsText(const QString &text, int timeoutMs = 8000)
    {
        return kestest::pumpUntil([&] { return shownTexts().contains(text); }, timeoutMs);
    }

    /// The program's windows on screen, the settings window and each sheet over it.
    int shownWindows()
    {
        int status = 0;
        const QByteArray ids = kestest::runTool(
            s("xdotool"), {s("search"), s("--onlyvisible"), s("--pid"), QString::number(m_kestrix.pid())},
            &status);
        return status == 0 ? int(ids.trimmed().split('\n').size()) : 0;
    }

    bool windowsShown(int count, int timeoutMs = 8000)
    {
        const bool ok = kestest::pumpUntil([&] { return shownWindows() == count; }, timeoutMs);
        if (!ok)
            std::cerr << "windows shown: " << shownWindows() << ", expected " << count << std::endl;
        return ok;
    }

    static bool key(const QString &combination)
    {
        const bool ok = kestest::xdotool({s("key"), s("--clearmodifiers"), combination});
        kestest::pumpFor(250);
        return ok;
    }

    static bool type(const QString &text)
    {
        const bool ok = kestest::xdotool({s("type"), s("--delay"), s("40"), text});
        kestest::pumpFor(250);
        return ok;
    }

    /// The user's click in the middle of the element.
    static void click(const XVUIElementRef &element)
    {
        ASSERT_TRUE(element);
        kestest::clickElement(element);
        kestest::pumpFor(300);
    }

    /// The whole screen, left in artefacts/<name>.png for a look.
    static void shoot(const QString &name)
    {
        kestest::pumpFor(300);
        std::cerr << "screenshot: " << kestest::saveScreenshot(name).toStdString() << std::endl;
    }

    /// The extensions sheet, from the Actions pane's footer menu ("Manage Extensions…" is its first item).
    void openExtensionsSheet()
    {
        const int before = shownWindows();
        const XVUIElementRef more = element("AXButton", s("More"));
        ASSERT_TRUE(more) << "the footer's tools button";
        click(more);
        key(s("Down"));
        key(s("Return"));
        ASSERT_TRUE(windowsShown(before + 1)) << "the extensions sheet opens\n"
                                              << m_kestrix.output().toStdString();
        ASSERT_TRUE(element("AXStaticText", s("Extensions")));
    }

    /// The action settings sheet of the one row the filter finds, from the row's menu (the Menu key, its
    /// first item "Action Settings").
    void openActionSettings(const QString &filter)
    {
        const int before = shownWindows();
        key(s("ctrl+f"));
        key(s("ctrl+a"));
        type(filter);
        key(s("Down"));
        key(s("Menu"));
        kestest::pumpFor(300);
        key(s("Down"));
        key(s("Return"));
        ASSERT_TRUE(windowsShown(before + 1)) << "the action settings sheet opens\n"
                                              << m_kestrix.output().toStdString();
    }

    /// Closes the open sheet with Ctrl+W (which commits a field being edited).
    void closeSheet()
    {
        const int before = shownWindows();
        key(s("ctrl+w"));
        ASSERT_TRUE(windowsShown(before - 1)) << "the sheet closes";
    }

    kestest::KestrixProcess m_kestrix;
};

/// A test application's text under the program's bar: the selection shows the bar, a press on one of its
/// buttons runs that action.
class PopupRun {
public:
    explicit PopupRun(const QString &text)
    {
        kestest::TestApp::Options options;
        options.text = text;
        m_app = std::make_unique<kestest::TestApp>(options);
        EXPECT_TRUE(m_app->isReady());
        m_text = kestest::findInApp(
            qint32(m_app->pid()),
            [](const XVUIElementRef &e) {
                return e->title() == QLatin1String("Text") && e->role() == QLatin1String("AXTextArea");
            },
            10000);
        EXPECT_TRUE(m_text) << "the text widget is on the accessibility bus";
    }

    kestest::TestApp &app() { return *m_app; }

    /// Selects the first line by a drag past its end until the bar shows; true once it does.
    bool showBar()
    {
        if (!m_text)
            return false;
        const QRectF frame = m_text->frame();
        return kestest::repeatUntilTheBarShows([&] {
            kestest::dragFrom(frame.topLeft() + QPointF(4, 12),
                              frame.topLeft() + QPointF(frame.width() - 30, 12));
        });
    }

    /// Presses the bar's button of the title, shown with the selection; true once it was pressed.
    bool press(qint64 pid, const QString &title)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!showBar())
                continue;
            kestest::pumpFor(300); // the fade-in
            if (const XVUIElementRef button = kestest::popupButton(pid, title, 3000)) {
                kestest::clickElement(button);
                return true;
            }
            kestest::dismissBarByClickingIn(m_text->frame());
        }
        return false;
    }

    void dismiss()
    {
        if (m_text)
            kestest::dismissBarByClickingIn(m_text->frame());
    }

private:
    std::unique_ptr<kestest::TestApp> m_app;
    XVUIElementRef m_text;
};

} // namespace sheetsdesktop
