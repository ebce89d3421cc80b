#include "Kes/shell/KesSingleInstance.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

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
    EXPECT_TRUE(kestest::pumpUntil([&] { return forwarded != -1 && !received.isEmpty(); }));
    client.join();
    EXPECT_EQ(forwarded, 1);
    EXPECT_EQ(received, (QList<QUrl>{QUrl("kestrix://launch"), QUrl::fromLocalFile("/x/y.kestrixtxt")}));
    EXPECT_EQ(quits, 0);
}

// A later launch that leaves as soon as its message is sent, while the work for it shows an alert: the
// work runs after the socket's signal returned (an alert's own event loop frees the departed sender's
// socket), and the running copy goes on taking the next launch's arguments.
TEST(KesSingleInstanceTest, TheWorkRunsOffTheSocketWhoseSenderLeftAtOnce)
{
    const QString dir = kestest::makeTempDir();
    KesSingleInstance running(dir);
    ASSERT_TRUE(running.tryLock());
    QList<QList<QUrl>> received;
    int socketSignalsReturned = 0;
    QList<int> signalsReturnedAtWork;
    QPointer<QLocalSocket> serverSide;
    ASSERT_TRUE(running.listen(
        [&](const QList<QUrl> &urls) {
            received.append(urls);
            signalsReturnedAtWork.append(socketSignalsReturned);
            // What an open alert's loop does meanwhile: the sender's socket goes.
            kestest::pumpUntil(
                [&] {
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    return serverSide.isNull();
                },
                3000);
        },
        [] {}));
    QLocalServer *server = running.findChild<QLocalServer *>();
    ASSERT_NE(server, nullptr);
    // Connected after the instance's own handler, so it runs once the instance's reading returned.
    QObject::connect(server, &QLocalServer::newConnection, server, [&] {
        for (QLocalSocket *socket : server->findChildren<QLocalSocket *>()) {
            if (socket == serverSide)
                continue;
            serverSide = socket;
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [&] { ++socketSignalsReturned; });
        }
    });

    std::atomic<bool> sent{false};
    std::thread leaver([&] {
        QLocalSocket socket;
        socket.connectToServer(running.socketPath());
        if (socket.waitForConnected(5000)) {
            const QJsonObject message{{"command", "open"}, {"urls", QJsonArray{"kestrix://launch?first"}}};
            socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
            socket.waitForBytesWritten(5000);
        }
        socket.disconnectFromServer();
        sent = true;
    });
    EXPECT_TRUE(kestest::pumpUntil([&] { return sent && !received.isEmpty(); }));
    leaver.join();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0], QList<QUrl>{QUrl("kestrix://launch?first")});
    ASSERT_EQ(signalsReturnedAtWork.size(), 1);
    EXPECT_GE(signalsReturnedAtWork[0], 1) << "the work ran inside the socket's signal";

    KesSingleInstance next(dir);
    std::atomic<int> forwarded{-1};
    std::thread client([&] { forwarded = next.forwardArguments({"kestrix://launch?second"}) ? 1 : 0; });
    EXPECT_TRUE(kestest::pumpUntil([&] { return forwarded != -1 && received.size() == 2; }));
    client.join();
    EXPECT_EQ(forwarded, 1);
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[1], QList<QUrl>{QUrl("kestrix://launch?second")});
}

TEST(KesSingleInstanceTest, ForwardingFailsWithoutARunningCopy)
{
    KesSingleInstance nobody(kestest::makeTempDir());
    EXPECT_FALSE(nobody.forwardArguments({"kestrix://launch"}));
}

} // namespace
