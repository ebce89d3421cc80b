// The clipboard at quit on the test desktop: the agent hands what it owns to a clipboard manager of the
// freedesktop protocol (tests/support/clipmanager), and the contents outlive the agent, without the
// program's transient marker.

#include "Platform/pasteboard/linux/X11Pasteboard.h"

#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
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
