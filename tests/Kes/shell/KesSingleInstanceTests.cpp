#include "Kes/shell/KesSingleInstance.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(KesSingleInstanceTest, TurnsArgumentsIntoURLs)
{
    const QList<QUrl> urls =
        KesSingleInstance::urlsForArguments({"kestrix://install-zip?data=AA", "a.kestrixtxt",
                                             "/abs/b.kestrixext", "", "file:///c/d.js", "../e.yml"},
                                            "/work/dir");
    EXPECT_EQ(urls, (QList<QUrl>{QUrl("kestrix://install-zip?data=AA"),
                                 QUrl::fromLocalFile("/work/dir/a.kestrixtxt"),
                                 QUrl::fromLocalFile("/abs/b.kestrixext"), QUrl("file:///c/d.js"),
                                 QUrl::fromLocalFile("/work/e.yml")}));
}

TEST(KesSingleInstanceTest, OneCopyHoldsTheLockAndTakesTheArgumentsOfTheNext)
{
    const QString dir = kestest::makeTempDir();
    KesSingleInstance running(dir);
    ASSERT_TRUE(running.tryLock());
    QList<QUrl> received;
    int quits = 0;
    ASSERT_TRUE(running.listen([&](const QList<QUrl> &urls) { received = urls; }, [&] { ++quits; }));

    QFile lock(running.lockFilePath());
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
    EXPECT_EQ(lock.readLine().trimmed().toLongLong(), QCoreApplication::applicationPid()) << "names the copy";

    KesSingleInstance second(dir);
    EXPECT_FALSE(second.tryLock());

    // The later copy blocks on its socket, so it runs on a thread of its own while this loop serves.
    std::atomic<int> forwarded{-1};
    std::thread client([&] {
        forwarded = second.forwardArguments({"kestrix://launch", "/x/y.kestrixtxt"}) ? 1 : 0;
    });
    EXPECT_TRUE(kestest::pumpUntil([&] { return forwarded != -1; }));
    client.join();
    EXPECT_EQ(forwarded, 1);
    EXPECT_EQ(received, (QList<QUrl>{QUrl("kestrix://launch"), QUrl::fromLocalFile("/x/y.kestrixtxt")}));
    EXPECT_EQ(quits, 0);
}

TEST(KesSingleInstanceTest, ForwardingFailsWithoutARunningCopy)
{
    KesSingleInstance nobody(kestest::makeTempDir());
    EXPECT_FALSE(nobody.forwardArguments({"kestrix://launch"}));
}

} // namespace
