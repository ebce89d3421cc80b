// An installed extension's rows in the running program: the built Kestrix with a fresh home takes a
// snippet from a second launch and shows its settings on the Actions pane with the filter cleared and the
// new row selected, and dims that row in and out (the screen is read back while it does; the frames are
// left in artefacts/ beside the test binary); the row menu's Extension, New Instance adds a further action
// of an extension with options, selected below it.

#include "XVKit/XVUIElement.h"
#include "support/KestrixProcess.h"
#include "support/RoadSupport.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>

#include <gtest/gtest.h>

#include <iostream>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

/// A second launch of the program with the file, which the running copy takes and installs.
bool install(const kestest::KestrixProcess &kestrix, const QString &path)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(s("XDG_DATA_HOME"), kestrix.dataFolder());
    env.insert(s("XDG_CACHE_HOME"), kestrix.home() + s("/cache"));
    env.insert(s("XDG_CONFIG_HOME"), kestrix.configFolder());
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(kestest::KestrixProcess::programPath(), {path});
    const bool ok = process.waitForStarted(10000) && process.waitForFinished(20000) &&
                    process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok)
        std::cerr << process.readAll().toStdString() << std::endl;
    return ok;
}

/// The program's list rows whose title starts with the text.
QStringList cellsStartingWith(qint64 pid, const QString &text)
{
    QStringList titles;
    kestest::findInApp(
        qint32(pid),
        [&](const XVUIElementRef &e) {
            if (e->role() == QLatin1String("AXCell") && e->title().startsWith(text))
                titles.append(e->title() + (e->selected() ? s("*") : QString()));
            return false;
        },
        0);
    // A row is reached both as the table's row and as its cell.
    titles.removeDuplicates();
    return titles;
}

QImage grab(const QRect &area)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage();
}

QString artefact(const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + s("/artefacts");
    QDir().mkpath(dir);
    return dir + s("/") + name + s(".png");
}

} // namespace

TEST(KesPrefsActionsFlashAndNewInstanceDesktop, AnInstalledExtensionsRowIsSelectedAndFlashes)
{
    ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
    ASSERT_TRUE(QFileInfo(kestest::KestrixProcess::programPath()).isExecutable()) << "build Kestrix first";
    kestest::KestrixProcess kestrix;
    ASSERT_TRUE(kestrix.start());
    ASSERT_TRUE(kestrix.waitUntilReady()) << kestrix.output().toStdString();
    kestest::moveTo(QPointF(2, 2));
    const QString snippet = kestrix.home() + s("/flash-demo.js");
    {
        QFile file(snippet);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("// #kestrix.name: Flash Demo\n"
                   "// #kestrix.identifier: com.example.flash-demo\n"
                   "exports.action = (input) => input.text.toUpperCase();\n");
    }
    ASSERT_TRUE(install(kestrix, snippet));

    // The settings open on the Actions pane with the new row selected; while it flashes, its row on the
    // screen changes from frame to frame, and it ends as it began, selected.
    XVUIElementRef row;
    ASSERT_TRUE(kestest::pumpUntil(
        [&] {
            row = kestest::findInApp(
                qint32(kestrix.pid()),
                [](const XVUIElementRef &e) {
                    return e->role() == QLatin1String("AXCell") && e->title() == QLatin1String("Flash Demo");
                },
                200);
            return bool(row);
        },
        15000))
        << kestrix.output().toStdString();
    const QRect area = row->frame().toRect();
    ASSERT_FALSE(area.isEmpty());
    QList<QImage> frames;
    kestest::pumpUntil(
        [&] {
            frames.append(grab(area));
            return false;
        },
        3000);
    kestest::pumpFor(500);
    const QImage rested = grab(area);
    rested.save(artefact(s("actions-flash-rested")));
    int dimmed = 0;
    qsizetype most = -1;
    int mostDifferent = 0;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        int differing = 0;
        for (int y = 0; y < rested.height(); y += 2)
            for (int x = 0; x < rested.width(); x += 2)
                differing += frames[i].pixel(x, y) != rested.pixel(x, y) ? 1 : 0;
        if (differing > 0)
            ++dimmed;
        if (differing > mostDifferent) {
            mostDifferent = differing;
            most = i;
        }
    }
    if (most >= 0)
        frames[most].save(artefact(s("actions-flash-dimmed")));
    EXPECT_GT(dimmed, 0) << "the row never changed in " << frames.size() << " frames";
    EXPECT_LT(dimmed, frames.size()) << "the row never looked as it does at rest";
    EXPECT_TRUE(row->selected());
    kestrix.stop();
}

TEST(KesPrefsActionsFlashAndNewInstanceDesktop, NewInstanceFromTheRowMenuAddsAFurtherActionOfTheExtension)
{
    ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
    kestest::KestrixProcess kestrix;
    ASSERT_TRUE(kestrix.start());
    ASSERT_TRUE(kestrix.waitUntilReady()) << kestrix.output().toStdString();
    kestest::moveTo(QPointF(2, 2));
    // An extension with an option offers more than one instance.
    const QString snippet = kestrix.home() + s("/unit-demo.js");
    {
        QFile file(snippet);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("// #kestrix.name: Unit Demo\n"
                   "// #kestrix.identifier: com.example.unit-demo\n"
                   "// #kestrix.options:\n"
                   "// #kestrix.  - identifier: unit\n"
                   "// #kestrix.    type: string\n"
                   "exports.action = (input, options) => input.text + options.unit;\n");
    }
    ASSERT_TRUE(install(kestrix, snippet));
    // Its settings sheet opens first; Ctrl+W closes it, and the new row is selected.
    ASSERT_TRUE(kestest::pumpUntil(
        [&] {
            return !!kestest::findInApp(
                qint32(kestrix.pid()),
                [](const XVUIElementRef &e) {
                    return e->role() == QLatin1String("AXStaticText") && e->title() == QLatin1String("unit");
                },
                200);
        },
        15000))
        << kestrix.output().toStdString();
    kestest::pumpFor(500);
    kestest::pressKey(s("ctrl+w"));
    ASSERT_TRUE(kestest::pumpUntil(
        [&] { return cellsStartingWith(kestrix.pid(), s("Unit Demo")) == QStringList{s("Unit Demo*")}; },
        8000))
        << cellsStartingWith(kestrix.pid(), s("Unit Demo")).join(' ').toStdString();

    // The row menu ends with Extension, then Cut, Copy and the disabled Paste and Move Here: from the
    // bottom, Up reaches Copy, Cut, then Extension; New Instance is the submenu's second item.
    kestest::pumpFor(2500); // the flash ends
    kestest::pressKey(s("Menu"));
    kestest::pumpFor(400);
    for (const char *step : {"Up", "Up", "Up", "Right", "Down"}) {
        kestest::pressKey(s(step));
        kestest::pumpFor(250);
    }
    const QRect frame = kestest::visibleWindowFrame(s("Kestrix")).toRect();
    grab(frame.adjusted(0, 0, 300, 300)).save(artefact(s("actions-new-instance-menu")));
    kestest::pressKey(s("Return"));
    EXPECT_TRUE(kestest::pumpUntil(
        [&] {
            const QStringList cells = cellsStartingWith(kestrix.pid(), s("Unit Demo"));
            return cells.size() == 2 && cells.first() == s("Unit Demo") && cells.last().endsWith('*');
        },
        8000))
        << cellsStartingWith(kestrix.pid(), s("Unit Demo")).join(' ').toStdString() << "\n"
        << kestrix.output().toStdString();
    grab(frame).save(artefact(s("actions-new-instance-added")));
    // One undo step takes it away again.
    kestest::pressKey(s("ctrl+z"));
    EXPECT_TRUE(kestest::pumpUntil(
        [&] { return cellsStartingWith(kestrix.pid(), s("Unit Demo")).size() == 1; }, 5000));
    kestrix.stop();
}
