// The flash of an installed extension's rows in the running program: the built Kestrix with a fresh home
// takes a snippet from a second launch, shows its settings on the Actions pane with the filter cleared and
// the new row selected, and dims that row in and out; the screen is read back while it does, and the
// frames are left in artefacts/ beside the test binary.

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

TEST(KesPrefsActionsFlashDesktop, AnInstalledExtensionsRowIsSelectedAndFlashes)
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
