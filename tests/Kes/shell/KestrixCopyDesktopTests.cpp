// The "run" command of the built program on the desktop's clipboard: the committed copy example's text is
// there, read by another program, while the script still waits; a timer of a run still acts on the run's
// selection.

#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

// Both tests start "Kestrix run SCRIPT FUNCTION" as a child process with private XDG folders and
// read its two output channels as one. The first depends on order: it puts known text on the
// clipboard, starts the child, polls the clipboard from outside, and only then waits for the exit.
// The second writes its own script, whose promise settles from a timer callback, and judges it by
// the exit code and the printed return value.
TEST(KestrixCopyDesktop, TheCopyExamplePutsItsTextOnTheClipboardWhileItRuns)
{
    ASSERT_TRUE(kestest::inTestDesktop());
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/Kestrix");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << "build the Kestrix target first";
    const QString example = QStringLiteral(KES_SOURCE_DIR "/examples/copy.js");
    ASSERT_TRUE(QFileInfo::exists(example));
    // Known other text goes in first, so a match below cannot be left over from an earlier run.
    ASSERT_TRUE(kestest::xclipWrite("before"));

    const QString home = kestest::makeTempDir();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, {QStringLiteral("run"), example, QStringLiteral("copy")});
    ASSERT_TRUE(process.waitForStarted());

    QByteArray seen;
    QElapsedTimer clock;
    clock.start();
    // On X11 the clipboard's content is served by the program that owns it and normally goes when
    // that program exits, so it has to be read during the run. Polling every 100 ms for up to 3
    // seconds allows for a slow start.
    while (clock.elapsed() < 3000 && process.state() == QProcess::Running) {
        seen = kestest::xclipRead();
        if (seen == "Copied by a Kestrix script")
            break;
        QThread::msleep(100);
    }
    // seen keeps the last read, so a failure shows what the clipboard held instead of just a
    // timeout.
    EXPECT_EQ(seen, QByteArray("Copied by a Kestrix script"));
    EXPECT_EQ(process.state(), QProcess::Running) << "read while the script waits";
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString output = QString::fromUtf8(process.readAll());
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Function 'copy' returned 'copied'"))) << output.toStdString();
}

TEST(KestrixCopyDesktop, ATimerOfTheRunStillActsOnItsSelection)
{
    ASSERT_TRUE(kestest::inTestDesktop());
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/Kestrix");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << "build the Kestrix target first";
    const QString folder = kestest::makeTempDir();
    QFile script(folder + QStringLiteral("/later.js"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The callback fires about 5 ms after later() has handed back its promise, so the command is
    // issued outside the original call. A promise settles only once: if kestrix.input is missing,
    // the rejection stands and a later resolve cannot hide it.
    script.write(R"(
exports.later = () => new Promise((resolve, reject) => setTimeout(() => {
    if (typeof kestrix.input !== 'object') reject(new Error('no input'));
    kestrix.performCommand('copy').then(() => resolve('copied'), reject);
}, 5));
)");
    // Closing flushes QFile's buffer; without it the child could read an empty or partial script.
    script.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), folder + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, {QStringLiteral("run"), script.fileName(), QStringLiteral("later")});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString output = QString::fromUtf8(process.readAll());
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    // 'copied' is resolved only after performCommand's own promise is fulfilled, so this line also
    // shows that the command was accepted.
    EXPECT_TRUE(output.contains(QStringLiteral("Function 'later' returned 'copied'")))
        << output.toStdString();
}
