// The clipboard at quit on the test desktop: the agent hands what it owns to a clipboard manager of the
// freedesktop protocol (tests/support/clipmanager), or, without one, to the helper program's keeper, and
// the contents outlive the agent, without the program's transient marker.

#include "Platform/pasteboard/linux/X11Pasteboard.h"

#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

QByteArray pngImage()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 90));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The clipboard as a restore leaves it: text and an image, owned by the agent, marked transient.
void writeTextAndImage(platform::Pasteboard &agent, const QByteArray &png)
{
    platform::PasteboardItem item;
    item.setString(platform::kPasteboardPlainTextType, QStringLiteral("kept after quit"));
    item.setData(QStringLiteral("public.png"), png);
    item.setData(platform::kPasteboardTransientType, QByteArray(""));
    agent.clearContents();
    ASSERT_TRUE(agent.writeItems({item}));
}

// The CLIPBOARD's targets as its owner lists them, sorted, without the selection protocol's own.
QStringList contentTargets()
{
    QStringList targets = QString::fromUtf8(kestest::xclipRead(QStringLiteral("TARGETS")))
                              .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const char *protocol : {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS"})
        targets.removeAll(QString::fromLatin1(protocol));
    targets.sort();
    return targets;
}

QString keeperProgram()
{
    return QCoreApplication::applicationDirPath() + "/Helper/KestrixEventMonitor";
}

// A keeper started from this build, running on any desktop of the machine.
bool keeperRuns()
{
    return !kestest::runTool("pgrep", {"-f", keeperProgram() + " --keep-clipboard"}).trimmed().isEmpty();
}

// Large enough that it goes out in chunks (INCR).
QByteArray largeImage()
{
    QImage image(900, 700, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7 + y) % 256, (y * 13) % 256, (x * y) % 256));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 100); // uncompressed
    return png;
}

TEST(X11PasteboardHandOffDesktop, TheManagerKeepsTextAndImageAfterTheAgentEnds)
{
    ASSERT_TRUE(kestest::inTestDesktop());
    QProcess manager;
    manager.start(QCoreApplication::applicationDirPath() + "/KestrixTestClipboardManager", {});
    ASSERT_TRUE(manager.waitForStarted(5000));
    ASSERT_TRUE(kestest::pumpUntil([&] { return manager.canReadLine(); }));
    ASSERT_EQ(manager.readLine().trimmed(), "ready");

    const QByteArray png = pngImage();
    {
        platform::X11Pasteboard agent;
        ASSERT_EQ(agent.status(), 0);
        writeTextAndImage(agent, png);
        EXPECT_TRUE(agent.handOffToClipboardManager(2000ms));
    }
    EXPECT_EQ(kestest::xclipRead(), "kept after quit");
    EXPECT_EQ(kestest::xclipRead("image/png"), png);
    // The restore's marker stays behind: to the manager these are the user's contents.
    EXPECT_FALSE(contentTargets().contains(platform::kPasteboardTransientType))
        << contentTargets().join(' ').toStdString();
    manager.kill();
    manager.waitForFinished(2000);
}

// Without a manager the keeper serves every target with its bytes, large ones in chunks, until another
// program takes the clipboard; then it ends.
TEST(X11PasteboardHandOffDesktop, WithoutAManagerTheKeeperServesTheContentsUntilAnotherOwnerTakesThem)
{
    ASSERT_TRUE(kestest::inTestDesktop());
    ASSERT_TRUE(QFileInfo(keeperProgram()).isExecutable()) << "build KestrixEventMonitor first";
    const QByteArray png = largeImage();
    ASSERT_GT(png.size(), 512 * 1024);
    {
        platform::X11Pasteboard agent;
        ASSERT_EQ(agent.status(), 0);
        writeTextAndImage(agent, png);
        EXPECT_FALSE(agent.handOffToClipboardManager(2000ms)) << "no manager runs";
        EXPECT_TRUE(agent.handOffToKeeper(keeperProgram(), 2000ms));
    }
    EXPECT_EQ(contentTargets(), QStringList({"STRING", "TEXT", "UTF8_STRING", "image/png", "text/plain",
                                             "text/plain;charset=utf-8"}));
    for (const char *target : {"UTF8_STRING", "text/plain", "text/plain;charset=utf-8", "STRING", "TEXT"})
        EXPECT_EQ(kestest::xclipRead(target), "kept after quit") << target;
    EXPECT_EQ(kestest::xclipRead("image/png"), png);

    ASSERT_TRUE(keeperRuns());
    // It holds none of the program's output open: whoever reads that to its end is not kept waiting.
    const QString pid =
        QString::fromUtf8(kestest::runTool("pgrep", {"-f", keeperProgram() + " --keep-clipboard"})
                              .trimmed()
                              .split('\n')
                              .first());
    for (const char *fd : {"0", "1", "2"})
        EXPECT_EQ(
            QFileInfo(QStringLiteral("/proc/%1/fd/%2").arg(pid, QString::fromLatin1(fd))).symLinkTarget(),
            QStringLiteral("/dev/null"))
            << fd;
    ASSERT_TRUE(kestest::xclipWrite("the user's next copy"));
    EXPECT_TRUE(kestest::pumpUntil([] { return !keeperRuns(); }, 5000))
        << "the keeper ends once another program owns the clipboard";
    EXPECT_EQ(kestest::xclipRead(), "the user's next copy");
}

TEST(X11PasteboardHandOffDesktop, TheKeeperTakesNothingConcealedAndNothingNotOwned)
{
    ASSERT_TRUE(kestest::inTestDesktop());
    ASSERT_TRUE(kestest::xclipWrite("another program's"));
    platform::X11Pasteboard agent;
    ASSERT_EQ(agent.status(), 0);
    EXPECT_FALSE(agent.handOffToKeeper(keeperProgram(), 2000ms)) << "owns nothing";
    platform::PasteboardItem item;
    item.setString(platform::kPasteboardPlainTextType, QStringLiteral("hunter2"));
    item.setData(platform::kPasteboardConcealedType, QByteArray(""));
    agent.clearContents();
    ASSERT_TRUE(agent.writeItems({item}));
    EXPECT_FALSE(agent.handOffToKeeper(keeperProgram(), 2000ms)) << "concealed";
    EXPECT_FALSE(keeperRuns());

    item = platform::PasteboardItem();
    item.setString(platform::kPasteboardPlainTextType, QStringLiteral("still the agent's"));
    agent.clearContents();
    ASSERT_TRUE(agent.writeItems({item}));
    EXPECT_FALSE(agent.handOffToKeeper(QStringLiteral("/nonexistent/keeper"), 2000ms)) << "no such program";
    EXPECT_EQ(kestest::xclipRead(), "still the agent's");
}

TEST(X11PasteboardHandOffDesktop, WithoutAManagerOrOwnedContentsItReturnsAtOnce)
{
    ASSERT_TRUE(kestest::inTestDesktop());
    platform::X11Pasteboard agent;
    ASSERT_EQ(agent.status(), 0);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(agent.handOffToClipboardManager(2000ms)) << "owns nothing";
    writeTextAndImage(agent, pngImage());
    EXPECT_FALSE(agent.handOffToClipboardManager(2000ms)) << "no manager";
    EXPECT_LT(timer.elapsed(), 1000);
}

TEST(X11PasteboardHandOffDesktop, ConcealedContentsAreNotHandedOff)
{
    ASSERT_TRUE(kestest::inTestDesktop());
    QProcess manager;
    manager.start(QCoreApplication::applicationDirPath() + "/KestrixTestClipboardManager", {});
    ASSERT_TRUE(manager.waitForStarted(5000));
    ASSERT_TRUE(kestest::pumpUntil([&] { return manager.canReadLine(); }));
    platform::X11Pasteboard agent;
    platform::PasteboardItem item;
    item.setString(platform::kPasteboardPlainTextType, QStringLiteral("hunter2"));
    item.setData(platform::kPasteboardPasswordManagerHintType,
                 platform::kPasteboardPasswordManagerHintSecret);
    agent.clearContents();
    ASSERT_TRUE(agent.writeItems({item}));
    EXPECT_FALSE(agent.handOffToClipboardManager(2000ms));
    manager.kill();
    manager.waitForFinished(2000);
}

} // namespace
