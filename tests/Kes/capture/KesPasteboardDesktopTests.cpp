// The clipboard work against real X11 clients: the test application copying and pasting through the key
// commander, xclip reading what the program serves, and a second clipboard agent standing in for another
// program.

#include "Kes/capture/KesPasteboardHelper.h"
#include "Kes/capture/KesPolicy.h"
#include "Kes/shell/core/KesConfig.h"
#include "Kes/shell/core/KesConstants.h"

#include "Platform/keyboard/Keyboard.h"
#include "Platform/pasteboard/linux/X11Pasteboard.h"
#include "XVKit/XVConfig.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVKeyCommander.h"
#include "XVKit/XVKeyConverter.h"
#include "XVKit/XVSystemQueries.h"

#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;
using platform::PasteboardItem;
using platform::X11Pasteboard;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

const QString kPlain = platform::kPasteboardPlainTextType;
const QString kHtml = platform::kPasteboardHtmlType;

// xclip -o from a thread without an event loop (the clipboard queue's), where runTool cannot pump.
QByteArray xclipReadBlocking()
{
    QProcess process;
    process.start(QStringLiteral("xclip"),
                  {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                   QStringLiteral("-t"), QStringLiteral("UTF8_STRING")});
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
        return "<no answer>";
    }
    return process.readAllStandardOutput();
}

/// The key commander, and what the clipboard served while the paste command ran.
class RecordingKeyCommander final : public XVCommander {
public:
    QByteArray servedDuringPaste;

    void prepareCommand(const QString &command) override
    {
        XVKeyCommander::sharedInstance().prepareCommand(command);
    }
    void performCommand(const QString &command) override
    {
        if (command == XVCommandPaste)
            servedDuringPaste = xclipReadBlocking();
        XVKeyCommander::sharedInstance().performCommand(command);
        // The key layer leaves its last release in its connection's buffer; send it, or Ctrl stays down
        // for the tests that follow.
        platform::Keyboard::shared()->pause(std::chrono::microseconds(0));
    }
};

class PasteboardDesktopTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordingKeyCommander> commander = std::make_shared<RecordingKeyCommander>();
    KesPasteboardHelperPtr helper;

    void SetUp() override
    {
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        ASSERT_GT(KesPasteboardHelper::waitTimeout(), 0) << "the shipped configuration was not found";
        platform::Keyboard::setShared(nullptr);
        XVKeyConverter::resetForTesting();
        XVKeyConverter::refresh();
        XVKeyCommander::sharedInstance().setKeyCombosWithDictionary(
            XVConfigUtils::dictionaryWithConfigName(QStringLiteral("KeyCombos")));
        platform::Pasteboard::setShared(nullptr);
        helper = KesPasteboardHelper::create();
    }

    /// Waits until the program's clipboard has seen another program's change, then lets it archive it as
    /// the application's housekeeping would.
    void waitForChangeAndPoll(qint64 countBefore)
    {
        ASSERT_TRUE(kestest::pumpUntil([&] { return helper->currentChangeCount() != countBefore; }));
        helper->poll();
        helper->queue()->sync([] {});
    }

    static PasteboardItem item(std::initializer_list<std::pair<QString, QByteArray>> entries)
    {
        PasteboardItem result;
        for (const auto &[type, data] : entries)
            result.setData(type, data);
        return result;
    }
};

TEST_F(PasteboardDesktopTest, GrabReturnsTheSelectionAndRestoresTheUsersClipboardWithItsFormats)
{
    // The user's earlier clipboard comes from another program, with plain text and HTML.
    X11Pasteboard otherProgram;
    ASSERT_EQ(otherProgram.status(), 0);
    const qint64 before = helper->currentChangeCount();
    otherProgram.clearContents();
    ASSERT_TRUE(otherProgram.writeItems({item({{kPlain, "the user's text"}, {kHtml, "<b>the user's</b>"}})}));
    ASSERT_TRUE(kestest::pumpUntil([&] { return helper->currentChangeCount() != before; }));

    // Clipboard managers hear of the transient operation on the session bus before the copy.
    QProcess monitor;
    monitor.start(s("dbus-monitor"),
                  {s("--session"), s("type='signal',interface='com.harrowind.kestrix.notification'")});
    ASSERT_TRUE(monitor.waitForStarted());
    QByteArray heard;
    ASSERT_TRUE(kestest::pumpUntil([&] { return !(heard += monitor.readAllStandardOutput()).isEmpty(); }));

    kestest::TestApp app(kestest::TestApp::Options::selectedText(s("selected words")));
    ASSERT_TRUE(app.isReady());
    std::optional<QStringList> types;
    const auto captured = helper->grabContentKinds(KesContentKindPlainText, commander, false, true, &types);
    ASSERT_TRUE(captured);
    EXPECT_EQ(captured->value(kPlain), s("selected words"));
    ASSERT_TRUE(types);
    EXPECT_TRUE(types->contains(kPlain));

    EXPECT_EQ(kestest::xclipRead(), QByteArray("the user's text"));
    EXPECT_EQ(kestest::xclipRead(s("text/html")), QByteArray("<b>the user's</b>"));
    const QByteArray targets = kestest::xclipRead(s("TARGETS"));
    EXPECT_TRUE(targets.contains("application/x-kestrix-transient")) << targets.toStdString();
    EXPECT_TRUE(kestest::pumpUntil([&] {
        return (heard += monitor.readAllStandardOutput())
            .contains("member=WillPerformTransientPasteboardOperation");
    })) << heard.toStdString();
    monitor.kill();
    monitor.waitForFinished();
}

// A clipboard manager as such programs behave: it takes over every new contents with identical ones.
class SimulatedClipboardManager {
public:
    SimulatedClipboardManager() : m_thread([this] { run(); }) {}
    ~SimulatedClipboardManager()
    {
        m_stop = true;
        m_thread.join();
    }
    int takeOvers() const { return m_takeOvers; }

private:
    void run()
    {
        qint64 seen = m_agent.changeCount();
        while (!m_stop) {
            std::this_thread::sleep_for(1ms);
            if (m_agent.changeCount() == seen)
                continue;
            PasteboardItem copy;
            for (const QString &type : m_agent.typesOfItem(0)) {
                if (const auto data = m_agent.dataForType(0, type))
                    copy.setData(type, *data);
            }
            if (!copy.isEmpty()) {
                m_agent.clearContents();
                m_agent.writeItems({copy});
                ++m_takeOvers;
            }
            seen = m_agent.changeCount();
        }
    }

    X11Pasteboard m_agent;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_takeOvers{0};
    std::thread m_thread;
};

TEST_F(PasteboardDesktopTest, AClipboardManagersTakeOversDoNotKeepTheGrabbedText)
{
    SimulatedClipboardManager manager;
    const qint64 before = helper->currentChangeCount();
    ASSERT_TRUE(kestest::xclipWrite("the user's clip"));
    ASSERT_TRUE(kestest::pumpUntil([&] { return manager.takeOvers() >= 1; }));
    waitForChangeAndPoll(before);

    kestest::TestApp app(kestest::TestApp::Options::selectedText(s("grabbed words")));
    ASSERT_TRUE(app.isReady());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const auto captured = helper->grabContentKinds(KesContentKindPlainText, commander, false, true);
        ASSERT_TRUE(captured);
        EXPECT_EQ(captured->value(kPlain), s("grabbed words"));
        // Once the manager and the helper are done, the user's clip is what stays.
        kestest::pumpFor(400);
        EXPECT_EQ(kestest::xclipRead(), QByteArray("the user's clip"));
    }
    EXPECT_GE(manager.takeOvers(), 3);
}

TEST_F(PasteboardDesktopTest, PasteInsertsTextAndTheOldClipboardComesBackAfterTheDelay)
{
    const qint64 before = helper->currentChangeCount();
    ASSERT_TRUE(kestest::xclipWrite("the user's clip"));
    waitForChangeAndPoll(before);

    kestest::TestApp app;
    ASSERT_TRUE(app.isReady());
    std::promise<QString> done;
    helper->pasteItems({{kPlain, s("pasted by kestrix")}}, commander, true,
                       [&done](const QString &error) { done.set_value(error); });
    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(future.get().isNull());
    // Asked while the paste command ran on the clipboard queue, and again while the restore waits: the
    // program answers at once with its own contents.
    EXPECT_EQ(commander->servedDuringPaste, QByteArray("pasted by kestrix"));
    EXPECT_EQ(kestest::xclipRead(), QByteArray("pasted by kestrix"));
    EXPECT_FALSE(app.waitForLine(s("text pasted by kestrix")).isEmpty()) << app.lastText().toStdString();
    EXPECT_TRUE(kestest::pumpUntil([] { return kestest::xclipRead() == QByteArray("the user's clip"); }))
        << kestest::xclipRead().toStdString();
}

// The user copies A, housekeeping archives it, the user copies B: a plain paste pastes B's text and
// then puts B back, not A.
TEST_F(PasteboardDesktopTest, APlainPasteKeepsTheUsersLatestCopy)
{
    qint64 before = helper->currentChangeCount();
    ASSERT_TRUE(kestest::xclipWrite("the user's older clip"));
    waitForChangeAndPoll(before);
    before = helper->currentChangeCount();
    ASSERT_TRUE(kestest::xclipWrite("the user's latest clip"));
    ASSERT_TRUE(kestest::pumpUntil([&] { return helper->currentChangeCount() != before; }));

    kestest::TestApp app;
    ASSERT_TRUE(app.isReady());
    std::promise<QString> done;
    helper->pastePlain(commander, [&done](const QString &error) { done.set_value(error); });
    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(future.get().isNull());
    EXPECT_FALSE(app.waitForLine(s("text the user's latest clip")).isEmpty()) << app.lastText().toStdString();
    kestest::pumpFor(int(KesPasteboardHelper::restoreDelay() * 1000) + 500);
    EXPECT_EQ(kestest::xclipRead(), QByteArray("the user's latest clip"));
}

// A rule that denies "archive" for the test application: the grab neither archives nor restores, so the
// program never writes the clipboard and it holds what the application's copy put there.
TEST_F(PasteboardDesktopTest, ARuleDenyingArchiveLeavesTheApplicationsClipboardToItsCopy)
{
    helper->setArchivePolicy(KesPasteboardHelper::programArchivePolicy());
    const qint64 before = helper->currentChangeCount();
    ASSERT_TRUE(kestest::xclipWrite("the user's clip"));
    waitForChangeAndPoll(before);
    ASSERT_TRUE(helper->lastArchiveForTesting()) << "archived while another program was frontmost";

    kestest::TestApp app(kestest::TestApp::Options::selectedText(s("words in the vault")));
    ASSERT_TRUE(app.isReady());
    const QString identity = XVBundleIdentifierForPid(qint32(app.pid()));
    ASSERT_FALSE(identity.isEmpty());
    ASSERT_EQ(XVBundleIdentifierForPid(XVFrontmostAppPid()), identity);
    const QVariantMap rule{{s("Policy"), s("deny-archive")}, {s("App"), QStringList{identity}}};
    XVDefaults::defaults().setObject(QVariantMap{{s("test-app-archive"), rule}}, s("Policy"));
    const std::shared_ptr<void> removeRule(nullptr, [](void *) {
        XVDefaults::defaults().removeObjectForKey(s("Policy"));
        KesConfig::resetForTesting();
    });
    KesConfig::resetForTesting();
    const KesPolicySnapshotPtr archivePolicy = KesPolicy::sharedSnapshot(s("archive"));
    ASSERT_TRUE(archivePolicy && !archivePolicy->checkForApp(true, identity));

    const auto captured = helper->grabContentKinds(KesContentKindPlainText, commander, false, true);
    ASSERT_TRUE(captured);
    EXPECT_EQ(captured->value(kPlain), s("words in the vault"));
    kestest::pumpFor(300);
    EXPECT_EQ(kestest::xclipRead(), QByteArray("words in the vault")) << "the older archive was not put back";
    EXPECT_FALSE(kestest::xclipRead(s("TARGETS")).contains("application/x-kestrix-transient"));
}

TEST_F(PasteboardDesktopTest, LargeContentsRoundTripThroughIncrementalTransfers)
{
    QByteArray big(5 * 1024 * 1024, 'x');
    for (qsizetype i = 0; i < big.size(); i += 997)
        big[i] = char('a' + (i / 997) % 26);

    // The program serves it: xclip and another agent read it in chunks.
    ASSERT_TRUE(helper->copyItems({{kPlain, QString::fromLatin1(big)}}));
    EXPECT_EQ(kestest::xclipRead(), big);
    X11Pasteboard otherProgram;
    ASSERT_EQ(otherProgram.status(), 0);
    ASSERT_EQ(otherProgram.itemCount(), 1);
    EXPECT_EQ(otherProgram.dataForType(0, kPlain), big);

    // Another agent serves it: the program reads it in chunks.
    QByteArray other = big;
    other[0] = 'Z';
    const qint64 before = helper->currentChangeCount();
    otherProgram.clearContents();
    ASSERT_TRUE(otherProgram.writeItems({item({{kPlain, other}})}));
    ASSERT_TRUE(kestest::pumpUntil([&] { return helper->currentChangeCount() != before; }));
    EXPECT_EQ(helper->currentPasteboardString(), QString::fromLatin1(other));
}

TEST_F(PasteboardDesktopTest, ChangesOfOtherProgramsAreCountedOnceAndOwnWritesAtOnce)
{
    const qint64 start = helper->currentChangeCount();
    ASSERT_TRUE(helper->copyItems({{kPlain, s("own")}}));
    EXPECT_EQ(helper->currentChangeCount(), start + 1);
    ASSERT_TRUE(kestest::xclipWrite("theirs"));
    ASSERT_TRUE(kestest::pumpUntil([&] { return helper->currentChangeCount() == start + 2; }));
    kestest::pumpFor(100);
    EXPECT_EQ(helper->currentChangeCount(), start + 2);
    EXPECT_EQ(helper->currentPasteboardString(), s("theirs"));
}

} // namespace
