/*
 * Tests a clipboard helper that grabs a selection by making a target application copy, or pastes
 * given contents into it, and then puts the user's own clipboard back. The tests play three
 * parties against one fake pasteboard: the user's other application, the target answering commands
 * after a set delay, and sometimes a clipboard manager that rewrites what it sees. The helper
 * works on its own queue, so tests wait on a promise for its answer and then sync the queue before
 * they look at its state. A restore that is due later is kept by the fixture until a test runs it,
 * which lets a test change the clipboard in between. Times are read from the fixture's clock and
 * compared with the configured time-out, restore delay and grace.
 */
#include "Kes/capture/KesPasteboardHelper.h"

#include "PasteboardTestSupport.h"

#include "support/TestSupport.h"

#include <QSemaphore>

#include "Platform/workspace/fake/FakeWorkspace.h"

#include <future>
#include <thread>

using namespace pbtest;

namespace {

class KesPasteboardHelperTest : public PasteboardTest {
protected:
    // One item in three formats, so a restore that brought back the text alone would fail the
    // comparison with expectedRestore.
    const QList<PasteboardItem> userContents{
        makeItem({{kPlain, "user text"}, {kHtml, "<b>user</b>"}, {kPng, "PNG"}})};

    void userCopied(const QList<PasteboardItem> &items) { pasteboard->writeFromOtherApp(items); }

    // The blocking form of the grab. An empty optional means the grab failed, while an engaged but
    // empty map means the copy arrived without anything of the kinds asked for. When types is
    // given, it is overwritten on failure too.
    std::optional<QVariantMap> grab(unsigned kinds, bool restore, std::optional<QStringList> *types = nullptr,
                                    bool cut = false)
    {
        return helper->grabContentKinds(kinds, target, cut, restore, types);
    }

    /// Pastes and waits until the queued paste (and its scheduling of the restore) has finished.
    QString paste(const QVariantMap &items, bool restore)
    {
        std::promise<QString> result;
        // The callback writes to a promise on this stack frame, so the wait for the future below
        // must stay: it keeps the frame alive until the answer has come. A null string means
        // success. Because this blocks, it must not be called from the helper's own queue, where
        // the sync would wait for itself.
        helper->pasteItems(items, target, restore,
                           [&result](const QString &error) { result.set_value(error); });
        const QString error = result.get_future().get();
        helper->queue()->sync([] {});
        return error;
    }

    // What the pasteboard holds after the helper restored the given contents: the same items and
    // formats, each with an added empty transient marker. Without the marker in the expected value
    // no restored clipboard would compare equal; an empty list stays empty.
    QList<PasteboardItem> expectedRestore(const QList<PasteboardItem> &items)
    {
        QList<PasteboardItem> restored = items;
        for (PasteboardItem &item : restored)
            item.setData(kTransient, "");
        return restored;
    }
};

TEST_F(KesPasteboardHelperTest, GrabCapturesTheCopyAndRestoresTheUsersTextFormats)
{
    userCopied(userContents);
    targetCopies(30ms, {makeItem({{kPlain, "selected"}, {kHtml, "<i>selected</i>"}})});

    std::optional<QStringList> types;
    const auto captured = grab(KesContentKindPlainText | KesContentKindHTML, true, &types);

    ASSERT_TRUE(captured);
    // The result holds the target's copy and not the user's text, although the user's contents are
    // back on the clipboard by the time the grab returns.
    EXPECT_EQ(*captured, (QVariantMap{{kPlain, s("selected")}, {kHtml, s("<i>selected</i>")}}));
    EXPECT_EQ(types, QStringList({kPlain, kHtml}));
    EXPECT_EQ(target->prepared(), QStringList{XVCommandCopy});
    EXPECT_EQ(target->performed(), QStringList{XVCommandCopy});
    EXPECT_EQ(pasteboard->transientNotificationCount(), 1);
    // Every format comes back, the image with the text.
    EXPECT_EQ(pasteboard->items(), expectedRestore(userContents));
    // The helper's own restore is not taken for a user copy by the next poll.
    const qint64 count = pasteboard->changeCount();
    // The restore raised the change count itself. After this poll the last seen count must equal
    // the count taken just before it, so the poll neither wrote anything nor fell behind.
    helper->poll();
    helper->queue()->sync([] {});
    EXPECT_EQ(helper->lastSeenChangeCountForTesting(), count);
}

// Each requested kind has an ordered chain of types, and the first one with usable data is taken.
// The HTML chain is HTML, then RTF, so a request for HTML on a copy with only plain text and RTF
// yields the RTF. Plain text appears in the result only when it was asked for.
TEST_F(KesPasteboardHelperTest, GrabWalksEachContentKindsChain)
{
    struct Case {
        const char *name;
        unsigned kinds;
        QList<PasteboardItem> copied;
        QVariantMap expected;
    };
    // Two edge cases differ by kind: an empty HTML value counts as absent and the chain moves on
    // to RTF, while an empty plain text is a valid result. A copy with text but nothing of the
    // wanted kind still succeeds, with an empty map.
    const QList<Case> cases = {
        {"RTF stops the HTML chain",
         KesContentKindRTF | KesContentKindHTML,
         {makeItem({{kPlain, "t"}, {kRtf, "{\\rtf1 t}"}})},
         {{kRtf, s("{\\rtf1 t}")}}},
        {"plain text and RTF",
         KesContentKindPlainText | KesContentKindRTF | KesContentKindHTML,
         {makeItem({{kPlain, "t"}, {kRtf, "{\\rtf1 t}"}})},
         {{kPlain, s("t")}, {kRtf, s("{\\rtf1 t}")}}},
        {"empty HTML falls through to RTF",
         KesContentKindHTML,
         {makeItem({{kPlain, "t"}, {kHtml, ""}, {kRtf, "{\\rtf1 t}"}})},
         {{kRtf, s("{\\rtf1 t}")}}},
        {"HTML preferred to RTF",
         KesContentKindHTML,
         {makeItem({{kPlain, "t"}, {kRtf, "{\\rtf1 t}"}, {kHtml, "<p>t</p>"}})},
         {{kHtml, s("<p>t</p>")}}},
        {"nothing of the kind", KesContentKindRTF, {makeItem({{kPlain, "t"}})}, {}},
        {"empty plain text still counts",
         KesContentKindPlainText,
         {makeItem({{kPlain, ""}})},
         {{kPlain, s("")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        targetCopies(10ms, c.copied);
        // No restore here, so each row's copy stays on the clipboard until the next row's copy
        // replaces it.
        const auto captured = grab(c.kinds, false);
        ASSERT_TRUE(captured);
        EXPECT_EQ(*captured, c.expected);
    }
    EXPECT_EQ(KesPasteboardReader::typeChainForContentKind(KesContentKindHTML), QStringList({kHtml, kRtf}));
    // The lookup takes one content kind. For 3 and 0 it answers with an empty chain instead of
    // falling back to some default type.
    EXPECT_TRUE(KesPasteboardReader::typeChainForContentKind(3).isEmpty());
    EXPECT_TRUE(KesPasteboardReader::typeChainForContentKind(0).isEmpty());
}

TEST_F(KesPasteboardHelperTest, WaitRunsTheTestOnAGrowingScheduleUntilTheTimeout)
{
    QList<double> triesMs;
    // The test passed in keeps failing, so the recorded times show the whole schedule from the
    // first try to the time-out.
    const bool found = helper->delayNamed(s("test"), [&] {
        triesMs.append(elapsedSeconds() * 1000);
        return false;
    });
    EXPECT_FALSE(found);
    // An assertion that ends the test, because the loop and the last-but-one lookups below index
    // into the list.
    ASSERT_GE(triesMs.size(), 8);
    // The first try comes at 4 ms, the next after a pause of 1 ms, and each pause is 1.5 times the
    // one before: 4 + 1 = 5, 5 + 1.5 = 6.5, 6.5 + 2.25 = 8.75, 8.75 + 3.375 = 12.125.
    const QList<double> expected = {4, 5, 6.5, 8.75, 12.125, 17.1875, 24.78125, 36.171875};
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(triesMs[i], expected[i], 1e-3) << i;
    // Later pauses are capped at 20 ms, and no try starts after the time-out.
    EXPECT_NEAR(triesMs.last() - triesMs[triesMs.size() - 2], 20, 1e-3);
    // The pause that crosses the 1000 ms time-out is still followed by one last try. So the last
    // entry lies at or beyond 1000 and the one before it below; a change that arrives during that
    // final pause is still noticed.
    EXPECT_GE(triesMs.last(), 1000);
    EXPECT_LT(triesMs[triesMs.size() - 2], 1000);

    int tries = 0;
    // The wait ends at the first try that succeeds: the third call returns true, and the counter
    // staying at 3 shows that there was no further call.
    EXPECT_TRUE(helper->delayNamed(s("test"), [&] { return ++tries == 3; }));
    EXPECT_EQ(tries, 3);
}

TEST_F(KesPasteboardHelperTest, AZeroTimeoutFailsEveryOperationAtOnce)
{
    // The arguments are the time-out, the restore delay and the grace after an empty copy, in
    // seconds. Only the time-out is zero here.
    setConstants(0, 0.5, 0.1);
    userCopied(userContents);
    targetCopies(0ms, {makeItem({{kPlain, "selected"}})});
    int tries = 0;
    // This test would succeed on its first call, yet the wait reports failure with tries still 0:
    // with no time allowed, the condition is not even looked at.
    EXPECT_FALSE(helper->delayNamed(s("test"), [&] { return ++tries > 0; }));
    EXPECT_EQ(tries, 0);
    EXPECT_FALSE(grab(KesContentKindPlainText, true));
    EXPECT_EQ(paste({{kPlain, s("x")}}, true), s("Could not write to the pasteboard"));
    std::promise<bool> confirmed;
    // Counting from one below the current count, a change has already happened, and the answer is
    // still false because the zero time-out comes first. The clock then shows that none of the
    // operations waited.
    helper->confirmPasteboardChangeFromCount(pasteboard->changeCount() - 1,
                                             [&](bool changed) { confirmed.set_value(changed); });
    EXPECT_FALSE(confirmed.get_future().get());
    EXPECT_EQ(elapsedSeconds(), 0);
}

// The rows share one pasteboard and run in order: the first two must leave the user's contents
// untouched so that the third can check their restore. The row that installs a refusing policy
// comes last, since the policy stays in force.
TEST_F(KesPasteboardHelperTest, GrabFailureRows)
{
    userCopied(userContents);
    const QList<PasteboardItem> restored = expectedRestore(userContents);

    SCOPED_TRACE("cancelled before it started");
    {
        auto token = std::make_shared<KesCancellationToken>();
        // Cancelled before the call, so the grab must still answer, with neither contents nor
        // types, and must not send the target any command.
        token->cancel();
        std::promise<std::pair<std::optional<QVariantMap>, std::optional<QStringList>>> result;
        helper->grabContentKinds(KesContentKindPlainText, target, false, true, token,
                                 [&](const auto &captured, const auto &types) {
                                     result.set_value({captured, types});
                                 });
        auto future = result.get_future();
        // Pumps until the future is ready instead of blocking in get(), and stops the test if the
        // answer does not come.
        ASSERT_TRUE(kestest::pumpUntil([&] { return future.wait_for(0s) == std::future_status::ready; }));
        const auto [captured, types] = future.get();
        EXPECT_FALSE(captured);
        EXPECT_FALSE(types);
        EXPECT_TRUE(target->performed().isEmpty());
    }

    SCOPED_TRACE("the target never copies");
    {
        const qint64 before = pasteboard->changeCount();
        // Starts with an old value to show that a failed grab clears the caller's list and does
        // not leave types from an earlier grab in it.
        std::optional<QStringList> types = QStringList{s("stale")};
        EXPECT_FALSE(grab(KesContentKindPlainText, true, &types));
        EXPECT_FALSE(types);
        // With no change on the pasteboard there is nothing to cut the wait short, so the grab
        // uses up the whole one-second time-out.
        EXPECT_GE(elapsedSeconds(), 1.0);
        EXPECT_EQ(pasteboard->changeCount(), before); // not touched, not restored
        EXPECT_TRUE(pasteboard->programWrites().isEmpty());
    }

    SCOPED_TRACE("the target copies an image only");
    {
        targetCopies(30ms, {makeItem({{kPng, "PNG"}})});
        const double start = elapsedSeconds();
        // An image is a change but holds none of the text asked for. The change comes at 30 ms and
        // the grace of 100 ms follows, so the failure comes at 0.13 s at the earliest. The user's
        // contents are put back although the grab failed, because the target did overwrite them.
        EXPECT_FALSE(grab(KesContentKindPlainText, true));
        // Given up once the grace passed after the change, well before the time-out.
        EXPECT_GE(elapsedSeconds() - start, 0.13);
        EXPECT_LT(elapsedSeconds() - start, 0.5);
        EXPECT_EQ(pasteboard->items(), restored);
    }

    SCOPED_TRACE("the archive policy forbids archiving");
    {
        helper->setArchivePolicy([](const QString &, bool) { return false; });
        userCopied({makeItem({{kPlain, "new user text"}})});
        targetCopies(5ms, {makeItem({{kPlain, "selected"}})});
        const qsizetype writesBefore = pasteboard->programWrites().size();
        // A refused archive does not stop the grab: the selection is still returned. What is given
        // up is the restore, so the target's copy remains on the clipboard.
        EXPECT_EQ(grab(KesContentKindPlainText, true)->value(kPlain), s("selected"));
        // Not archived, so not restored: no older archive replaces what the copy left.
        EXPECT_EQ(pasteboard->items(), QList<PasteboardItem>{makeItem({{kPlain, "selected"}})});
        EXPECT_EQ(pasteboard->programWrites().size(), writesBefore);
    }
}

// The user copies A, a poll archives it, the user copies B: every operation that restores puts back B,
// whatever the poll saw, and B keeps its formats.
TEST_F(KesPasteboardHelperTest, EveryRestoringOperationArchivesTheLatestContentsFirst)
{
    // Two formats, so that a restore from a text-only record of B would be noticed.
    const QList<PasteboardItem> latest{makeItem({{kPlain, "B"}, {kHtml, "<b>B</b>"}})};
    struct Case {
        const char *name;
        std::function<void(qint64 countBeforeB)> operate;
    };
    const QList<Case> cases = {
        {"plain paste",
         [&](qint64) {
             std::promise<QString> done;
             helper->pastePlain(target, [&done](const QString &error) { done.set_value(error); });
             EXPECT_TRUE(done.get_future().get().isNull());
             // The answer can arrive before the queued paste has finished scheduling its restore;
             // without this sync the check of delayedRestore below could run too early.
             helper->queue()->sync([] {});
         }},
        {"paste with restore",
         [&](qint64) {
             EXPECT_TRUE(paste({{kPlain, s("pasted")}}, true).isNull());
         }},
        {"grab after a change confirmation",
         [&](qint64 countBeforeB) {
             // The confirmation's look at the clipboard must not stand for an archive.
             std::promise<bool> changed;
             helper->confirmPasteboardChangeFromCount(countBeforeB, [&](bool c) { changed.set_value(c); });
             EXPECT_TRUE(changed.get_future().get());
             targetCopies(5ms, {makeItem({{kPlain, "selected"}})});
             EXPECT_TRUE(grab(KesContentKindPlainText, true));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        userCopied({makeItem({{kPlain, "A"}})});
        helper->poll();
        helper->queue()->sync([] {});
        const qint64 countBeforeB = pasteboard->changeCount();
        // No poll follows this copy, so the archive on hand is still that of A. The operation has
        // to notice that the clipboard has moved on and archive B before it writes; otherwise A
        // would come back.
        userCopied(latest);
        c.operate(countBeforeB);
        // A paste puts the contents back only in the delayed step. A grab has already done so, and
        // running whatever it left pending must not alter the result.
        if (delayedRestore)
            runDelayedRestore();
        EXPECT_EQ(pasteboard->items(), expectedRestore(latest));
    }
}

TEST_F(KesPasteboardHelperTest, ARefusedArchivePutsNothingBackAfterAPaste)
{
    helper->setArchivePolicy([](const QString &, bool) { return false; });
    userCopied(userContents);
    // The paste itself succeeds under a refusing policy. With no archive there is nothing to
    // restore, so no delayed step is set and the pasted text stays.
    EXPECT_TRUE(paste({{kPlain, s("pasted")}}, true).isNull());
    EXPECT_FALSE(delayedRestore);
    EXPECT_FALSE(helper->lastArchiveForTesting());
    EXPECT_EQ(clipboardText(), s("pasted"));
}

// The program's answer comes from the shared policy's rules, asked on the clipboard queue's callers'
// threads through a snapshot that follows configuration changes.
TEST_F(KesPasteboardHelperTest, TheProgramsArchivePolicyFollowsTheRules)
{
    auto workspace = std::make_shared<platform::FakeWorkspace>();
    platform::RunningApplication vault;
    vault.pid = 4242;
    vault.bundleIdentifier = s("org.example.Vault");
    workspace->launch(vault);
    // The rule added further down names this application, so it has to be the active one when the
    // policy is asked.
    workspace->activate(vault.pid);
    platform::Workspace::setShared(workspace);
    // The shared policy follows the configuration: put both back for the tests that follow.
    const std::shared_ptr<void> restore(nullptr, [this](void *) {
        defaults->removeObjectForKey(s("Policy"));
        KesConfig::resetForTesting();
        platform::Workspace::setShared(nullptr);
    });
    // Installed once and not again after the rule is added. The second half therefore passes only
    // if the policy picks up the changed configuration by itself.
    helper->setArchivePolicy(KesPasteboardHelper::programArchivePolicy());
    KesConfig::resetForTesting();

    userCopied(userContents);
    targetCopies(5ms, {makeItem({{kPlain, "selected"}})});
    EXPECT_TRUE(grab(KesContentKindPlainText, true));
    EXPECT_EQ(clipboardText(), s("user text")) << "no rule refuses: archived and restored";

    const QVariantMap rule{{s("Policy"), s("deny-archive")}, {s("App"), QStringList{s("org.example.Vault")}}};
    defaults->setObject(QVariantMap{{s("vault-archive"), rule}}, s("Policy"));
    // Has the configuration read again, now with the rule; the grab that follows must be refused
    // its archive.
    KesConfig::resetForTesting();
    userCopied({makeItem({{kPlain, "the vault's secret"}})});
    std::optional<QVariantMap> captured;
    std::thread other([&] { captured = grab(KesContentKindPlainText, true); }); // asked off the main thread
    // The join must come before captured is read, as the other thread writes to it without a lock.
    other.join();
    EXPECT_TRUE(captured);
    EXPECT_EQ(clipboardText(), s("selected"));
    const KesPasteboardArchivePtr archive = helper->lastArchiveForTesting();
    ASSERT_TRUE(archive && archive->archivedItems());
    // The archive of the earlier, permitted contents is still held, yet it was not put back: the
    // clipboard shows the target's copy. An old archive must not stand in for contents that were
    // refused.
    EXPECT_EQ(archive->archivedItems()->first().first().data, QByteArray("user text"))
        << "the refused contents were never archived";
}

TEST_F(KesPasteboardHelperTest, PasteFailureRows)
{
    // Neither value is a string: one is a byte array, the other a number. Both are left out, which
    // leaves nothing to paste.
    EXPECT_EQ(paste({{kPlain, QByteArray("data")}, {kHtml, 3}}, true), s("Nothing to paste"));
    // HTML without plain text does not count as a completed write, and the one-second time-out has
    // passed by the time the error is back.
    EXPECT_EQ(paste({{kHtml, s("<p>no plain text</p>")}}, true), s("Could not write to the pasteboard"));
    EXPECT_GE(elapsedSeconds(), 1.0);

    // (Without restore, so that no archive of the current contents comes before the write.)
    pasteboard->schedule(2ms, [this] { pasteboard->writeFromOtherApp({makeItem({{kPlain, "other"}})}); });
    // The other application writes 2 ms into the paste, before the command is sent. Pasting now
    // would insert its text and not ours, so the paste is given up with an error of its own.
    EXPECT_EQ(paste({{kPlain, s("pasted")}}, false),
              s("The pasteboard changed before the paste could complete"));

    std::promise<QString> plain;
    pasteboard->writeFromOtherApp({makeItem({{kPng, "PNG"}})});
    helper->pastePlain(target, [&](const QString &error) { plain.set_value(error); });
    EXPECT_EQ(plain.get_future().get(), s("No text on the pasteboard to paste"));

    // Stays in force for the rest of the test, so rows that need a working write belong above it.
    pasteboard->setWriteFails(true);
    EXPECT_EQ(paste({{kPlain, s("pasted")}}, true), s("Could not write to the pasteboard"));
    EXPECT_FALSE(helper->copyItems({{kPlain, s("x")}}));
    // Covers all the rows at once: each failure stops before the paste command, so the target does
    // not paste contents that are not ours.
    EXPECT_FALSE(target->performed().contains(XVCommandPaste));
}

TEST_F(KesPasteboardHelperTest, PlainCopyWritesOnlyThePlainText)
{
    // Set to a non-null text because a null string means success; a callback that did not run
    // would otherwise look like one. The checks read it right after each call, so they rely on the
    // callback having run before copyPlain returns.
    QString error = s("unset");
    helper->copyPlain(target, false, [&](const QString &e) { error = e; });
    EXPECT_EQ(error, s("Nothing was copied"));
    helper->copyPlain(target, true, [&](const QString &e) { error = e; });
    EXPECT_EQ(error, s("Nothing was cut"));
    EXPECT_EQ(target->performed(), QStringList({XVCommandCopy, XVCommandCut}));

    targetCopies(10ms, {makeItem({{kPlain, "styled"}, {kHtml, "<b>styled</b>"}})});
    helper->copyPlain(target, false, [&](const QString &e) { error = e; });
    EXPECT_TRUE(error.isNull());
    // The exact comparison shows two things: the HTML is gone, and the plain text carries no
    // transient marker, since this copy is meant to stay.
    EXPECT_EQ(pasteboard->items(), QList<PasteboardItem>{makeItem({{kPlain, "styled"}})});
}

TEST_F(KesPasteboardHelperTest, PasteWithRestoreBringsTheUsersContentsBackUnlessTheUserCopiedMeanwhile)
{
    userCopied(userContents);
    helper->poll();
    QString pastedSeen;
    // Reads the clipboard at the moment the paste command arrives, which proves that the text was
    // in place before the target was told to paste.
    target->onCommand = [&](const QString &command) {
        if (command == XVCommandPaste)
            pastedSeen = helper->_currentStringOnQueue().value_or(QString());
    };
    EXPECT_TRUE(paste({{kPlain, s("pasted")}}, true).isNull());
    EXPECT_EQ(pastedSeen, s("pasted"));
    EXPECT_TRUE(pasteboard->items().first().hasType(kTransient)); // managers ignore the temporary contents
    EXPECT_EQ(delayedRestoreSeconds, 0.5);
    runDelayedRestore();
    EXPECT_EQ(pasteboard->items(), expectedRestore(userContents));

    // The user copies while the restore waits: their new contents stay.
    EXPECT_TRUE(paste({{kPlain, s("pasted again")}}, true).isNull());
    // This copy comes between the paste and its delayed restore. The restore must see that the
    // clipboard no longer holds the pasted text and leave it alone.
    userCopied({makeItem({{kPlain, "copied meanwhile"}})});
    runDelayedRestore();
    EXPECT_EQ(clipboardText(), s("copied meanwhile"));
}

TEST_F(KesPasteboardHelperTest, PasteWithoutRestoreKeepsThePastedTextAsTheArchive)
{
    userCopied(userContents);
    helper->poll();
    // Without restore the pasted text becomes the clipboard's regular contents: no marker and no
    // delayed step. The grab below then treats it like a user's copy and brings back "kept", not
    // the older contents.
    EXPECT_TRUE(paste({{kPlain, s("kept")}}, false).isNull());
    EXPECT_FALSE(delayedRestore);
    EXPECT_FALSE(pasteboard->items().first().hasType(kTransient));
    targetCopies(5ms, {makeItem({{kPlain, "selected"}})});
    EXPECT_TRUE(grab(KesContentKindPlainText, true));
    EXPECT_EQ(pasteboard->items(), expectedRestore({makeItem({{kPlain, "kept"}})}));
}

TEST_F(KesPasteboardHelperTest, AClipboardManagersTakeOverIsNotTakenForAUserCopy)
{
    // The manager takes over new contents 3 ms after they appear. The change count alone then
    // cannot tell a user's copy from a take-over, so the helper has to recognise its own contents.
    pasteboard->setClipboardManager(true, 3ms);
    userCopied(userContents);
    helper->poll();
    targetCopies(20ms, {makeItem({{kPlain, "selected"}})});
    EXPECT_EQ(grab(KesContentKindPlainText, true)->value(kPlain), s("selected"));
    EXPECT_EQ(clipboardText(), s("user text"));

    // The manager takes over the temporary paste too; the paste goes on and the restore still happens.
    EXPECT_TRUE(paste({{kPlain, s("pasted")}}, true).isNull());
    // Longer than the manager's 3 ms, so the take-over has happened before the delayed restore
    // runs.
    pasteboard->pause(10ms);
    EXPECT_GE(pasteboard->managerTakeovers(), 3);
    runDelayedRestore();
    EXPECT_EQ(clipboardText(), s("user text"));

    // A real user copy (and the manager's take-over of it) during the delay stays.
    EXPECT_TRUE(paste({{kPlain, s("pasted")}}, true).isNull());
    userCopied({makeItem({{kPlain, "the user's copy"}})});
    pasteboard->pause(10ms);
    runDelayedRestore();
    EXPECT_EQ(clipboardText(), s("the user's copy"));
}

TEST_F(KesPasteboardHelperTest, AManagersLateTakeOverOfTheGrabbedTextIsUndone)
{
    userCopied(userContents);
    helper->poll();
    const PasteboardItem selected = makeItem({{kPlain, "selected"}});
    // The manager read the copy at once but takes the clipboard only after the helper restored.
    target->onCommand = [&](const QString &) {
        // The first write, at 10 ms, is the copy the grab is waiting for. The second brings the
        // same text again at 40 ms, after the grab has returned and restored.
        pasteboard->scheduleWriteFromOtherApp(10ms, {selected});
        pasteboard->scheduleWriteFromOtherApp(40ms, {selected});
    };
    EXPECT_EQ(grab(KesContentKindPlainText, true)->value(kPlain), s("selected"));
    EXPECT_EQ(clipboardText(), s("user text"));
    // Passes the 40 ms mark, so the late write has replaced the restored contents. The step the
    // grab left pending, 0.1 s here against 0.5 s after a paste, is what undoes it.
    pasteboard->pause(50ms);
    EXPECT_EQ(clipboardText(), s("selected"));
    EXPECT_EQ(delayedRestoreSeconds, 0.1);
    runDelayedRestore();
    EXPECT_EQ(clipboardText(), s("user text"));

    // A take-over of the restored contents (marker and all) is left alone, as is a different copy.
    targetCopies(10ms, {selected});
    EXPECT_TRUE(grab(KesContentKindPlainText, true));
    // Writes the restored items back unchanged, marker included, as a manager would. The unchanged
    // count below shows that the delayed step made no write at all, which comparing contents alone
    // could not show.
    pasteboard->writeFromOtherApp(pasteboard->items());
    const qint64 count = pasteboard->changeCount();
    runDelayedRestore();
    EXPECT_EQ(pasteboard->changeCount(), count);
    EXPECT_TRUE(grab(KesContentKindPlainText, true));
    userCopied({makeItem({{kPlain, "something else"}})});
    runDelayedRestore();
    EXPECT_EQ(clipboardText(), s("something else"));
}

TEST_F(KesPasteboardHelperTest, ConcealedAndTransientContentsAreNotArchived)
{
    userCopied(userContents);
    helper->poll();
    ASSERT_TRUE(helper->lastArchiveForTesting());

    // A transient copy leaves the archive as it was.
    userCopied({makeItem({{kPlain, "generated"}, {s("Pasteboard generator type"), ""}})});
    helper->poll();
    auto archive = helper->lastArchiveForTesting();
    ASSERT_TRUE(archive);
    // Transient contents are passed over and the earlier archive survives. Concealed contents, in
    // the cases below, also drop the archive that was held.
    EXPECT_EQ(archive->archivedItems()->first().first().data, QByteArray("user text"));

    struct Case {
        const char *name;
        PasteboardItem secret;
        bool archiveConcealed;
        bool restored;
    };
    const QList<Case> cases = {
        {"concealed marker", makeItem({{kPlain, "hunter2"}, {platform::kPasteboardConcealedType, ""}}), false,
         false},
        {"password manager hint",
         makeItem({{kPlain, "hunter2"}, {platform::kPasteboardPasswordManagerHintType, "secret"}}), false,
         false},
        {"hint without secret",
         makeItem({{kPlain, "hunter2"}, {platform::kPasteboardPasswordManagerHintType, "other"}}), false,
         true},
        {"concealed archived when allowed",
         makeItem({{kPlain, "hunter2"}, {platform::kPasteboardConcealedType, ""}}), true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set in each row because the setting outlives the row that changed it.
        defaults->setBool(c.archiveConcealed, s("ArchiveConcealedContent"));
        userCopied({c.secret});
        targetCopies(5ms, {makeItem({{kPlain, "selected"}})});
        EXPECT_TRUE(grab(KesContentKindPlainText, true));
        EXPECT_EQ(clipboardText(), c.restored ? s("hunter2") : s("selected"));
        // The archive must be gone when the contents were refused, so that a later restore cannot
        // bring back something older in their place.
        EXPECT_EQ(bool(helper->lastArchiveForTesting()), c.restored);
    }
}

TEST_F(KesPasteboardHelperTest, ReadsAndConfirmsChanges)
{
    EXPECT_FALSE(helper->hasPlainText());
    pasteboard->writeFromOtherApp(
        {makeItem({{kPlain, "a"}, {kHtml, "<p>a</p>"}}), makeItem({{kPlain, "b"}})});
    EXPECT_TRUE(helper->hasPlainText());
    // The plain text of several items is joined with a line break, in item order.
    EXPECT_EQ(helper->currentPasteboardString(), s("a\nb"));
    // Of the types asked for, only those present are returned: RTF is missing from the map and not
    // there with an empty value.
    EXPECT_EQ(helper->currentPasteboardTypes({kHtml, kRtf}), (QVariantMap{{kHtml, s("<p>a</p>")}}));
    EXPECT_EQ(helper->currentChangeCount(), pasteboard->changeCount());

    // Taken before the write is scheduled, so the change 50 ms later counts from here. The second
    // confirmation starts from the newest count, sees no change and answers false.
    const qint64 count = pasteboard->changeCount();
    pasteboard->scheduleWriteFromOtherApp(50ms, {makeItem({{kPlain, "c"}})});
    std::promise<bool> changed;
    helper->confirmPasteboardChangeFromCount(count, [&](bool c) { changed.set_value(c); });
    EXPECT_TRUE(changed.get_future().get());

    std::promise<bool> unchanged;
    helper->confirmPasteboardChangeFromCount(pasteboard->changeCount(),
                                             [&](bool c) { unchanged.set_value(c); });
    EXPECT_FALSE(unchanged.get_future().get());
}

TEST_F(KesPasteboardHelperTest, AnExceptionReadingATypeSkipsIt)
{
    // Reading RTF throws. The grab has to contain that to the one type and still return the plain
    // text, not fail as a whole.
    pasteboard->setThrowingType(kRtf);
    targetCopies(5ms, {makeItem({{kPlain, "t"}, {kRtf, "{\\rtf1 t}"}})});
    const auto captured = grab(KesContentKindPlainText | KesContentKindRTF, false);
    ASSERT_TRUE(captured);
    EXPECT_EQ(*captured, (QVariantMap{{kPlain, s("t")}}));
}

TEST_F(KesPasteboardHelperTest, OnlyOnePollIsQueuedAtATime)
{
    // Counts the polls that really looked at the clipboard, as each asks the policy once. Atomic
    // because the question is asked on the helper's queue while this thread reads the number.
    std::atomic<int> policyQuestions{0};
    helper->setArchivePolicy([&](const QString &, bool fallback) {
        ++policyQuestions;
        return fallback;
    });
    QSemaphore started, release;
    helper->queue()->async([&] {
        started.release();
        release.acquire();
    });
    // Waits until the blocking task is running and holds the queue. Both polls then arrive while
    // nothing can be worked off, so the second finds the first still waiting and adds nothing.
    started.acquire();
    helper->poll();
    helper->poll();
    release.release();
    helper->queue()->sync([] {});
    EXPECT_EQ(policyQuestions.load(), 1);
    // Once the queued poll has run, the next one must be accepted again; a mark left set would end
    // polling for good. The count reaches 2 without a new copy.
    helper->poll();
    helper->queue()->sync([] {});
    EXPECT_EQ(policyQuestions.load(), 2);
}

} // namespace

namespace {

// An archive over an image: once the owner has listed its types without text, no text is coming.
TEST_F(KesPasteboardHelperTest, ArchivingAnImageWaitsOnlyWhileTheOwnerHasNotAnswered)
{
    const struct {
        const char *name;
        bool typesFinal;
        // With a final list of types the grab must not spend the one-second time-out waiting for
        // text. While the list is still open it waits the time-out out and then goes on. The upper
        // bounds are loose on purpose.
        double atLeast, below; // seconds the grab takes
    } cases[] = {
        {"the owner listed its types", true, 0.0, 0.5},
        {"the owner has not answered yet", false, 1.0, 5.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pasteboard->setTypesAreFinal(c.typesFinal);
        // The row's name serves as the image data, so each row puts different contents on the
        // clipboard.
        userCopied({makeItem({{kPng, c.name}})});
        targetCopies(5ms, {makeItem({{kPlain, "selected"}})});
        const double start = elapsedSeconds();
        EXPECT_EQ(grab(KesContentKindPlainText, true).value_or(QVariantMap()).value(kPlain), s("selected"));
        EXPECT_GE(elapsedSeconds() - start, c.atLeast);
        EXPECT_LT(elapsedSeconds() - start, c.below);
    }
}

// A paste for the user (a spelling suggestion, an extension's pasteText with restore) puts back a
// clipboard that held no plain text, whatever it held.
TEST_F(KesPasteboardHelperTest, APasteBringsBackAClipboardWithoutPlainText)
{
    // An image, HTML alone, a URL list and an application's private format beside an image: the
    // restore has to depend on none of them offering plain text.
    const QList<QList<PasteboardItem>> clipboards{
        {makeItem({{kPng, "PNG image"}})},
        {makeItem({{kHtml, "<p>only html</p>"}})},
        {makeItem({{platform::kPasteboardUrlType, "file:///home/user/a.txt\r\n"}})},
        {makeItem({{s("application/x-painter-layers"), "layers"}, {kPng, "flattened"}})},
    };
    for (const QList<PasteboardItem> &clipboard : clipboards) {
        SCOPED_TRACE(clipboard.first().types().join(' ').toStdString());
        userCopied(clipboard);
        EXPECT_TRUE(paste({{kPlain, s("suggestion")}}, true).isNull());
        runDelayedRestore();
        EXPECT_EQ(pasteboard->items(), expectedRestore(clipboard));
    }
}

// A clipboard the archive cannot hold whole (an owner that never delivers a type, more than a grab may
// read) is not taken at all: no copy, no paste, and the user's contents stay exactly as they were.
TEST_F(KesPasteboardHelperTest, AClipboardThatCannotBeSavedWholeIsNeitherGrabbedNorPastedOver)
{
    const QList<PasteboardItem> image{makeItem({{kPng, QByteArray(2000, 'p')}})};
    const struct {
        const char *name;
        std::function<void()> arrange;
        QString pasteError;
    } cases[] = {
        {"the image is larger than a grab may read",
         [this] {
             // This replaces the whole Constants entry, so the three usual values are repeated
             // beside the cap. The image has 2000 bytes and the cap is 1000, so it cannot be
             // archived whole.
             defaults->setObject(QVariantMap{{s("PasteboardTimeout"), 1.0},
                                             {s("PasteboardRestoreDelay"), 0.5},
                                             {s("PasteboardEmptyCopyGrace"), 0.1},
                                             {s("MaxPasteboardGrabBytes"), 1000}},
                                 s("Constants"));
             KesConfig::resetForTesting();
         },
         s("The clipboard could not be saved for the paste: the clipboard holds more than the bytes one "
           "grab may read (MaxPasteboardGrabBytes)")},
        {"the image never arrives", [this] { pasteboard->setUnreadableType(kPng); },
         s("The clipboard could not be saved for the paste: the clipboard's owner did not deliver "
           "public.png")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        userCopied(image);
        targetCopies(5ms, {makeItem({{kPlain, "selected"}})});
        EXPECT_FALSE(grab(KesContentKindPlainText, true));
        EXPECT_EQ(paste({{kPlain, s("pasted")}}, true), c.pasteError);
        // Both operations give up before any command goes out. A copy by the target would already
        // have destroyed contents that could not be brought back. The recorded commands and writes
        // add up over the rows, so this holds for both.
        EXPECT_TRUE(target->performed().isEmpty());
        EXPECT_TRUE(pasteboard->programWrites().isEmpty());
        EXPECT_EQ(pasteboard->items(), image);
        EXPECT_EQ(pasteboard->readBudget(), -1);
        // The cap of 1000 must be lifted before the second row: its image has 2000 bytes too and
        // would otherwise fail for its size.
        setConstants(1.0, 0.5, 0.1); // the image that never arrives comes last: it stays unreadable
    }
}

// An empty clipboard comes back empty, without a wait for a marked item that never shows.
TEST_F(KesPasteboardHelperTest, AnEmptyClipboardIsRestoredAtOnce)
{
    targetCopies(5ms, {makeItem({{kPlain, "selected"}})});
    const double start = elapsedSeconds();
    EXPECT_EQ(grab(KesContentKindPlainText, true).value_or(QVariantMap()).value(kPlain), s("selected"));
    EXPECT_LT(elapsedSeconds() - start, 0.5);
    // Two forms count as empty: no items at all, or a single item without types.
    EXPECT_TRUE(pasteboard->items().isEmpty() ||
                (pasteboard->items().size() == 1 && pasteboard->items().first().types().isEmpty()));
}

// The target decides how much it hands over; the grab reads no more than the cap, and the user's own
// contents come back all the same.
TEST_F(KesPasteboardHelperTest, GrabsReadNoMoreThanTheCap)
{
    defaults->setObject(QVariantMap{{s("PasteboardTimeout"), 1.0},
                                    {s("PasteboardRestoreDelay"), 0.5},
                                    {s("PasteboardEmptyCopyGrace"), 0.1},
                                    {s("MaxPasteboardGrabBytes"), 1000}},
                        s("Constants"));
    KesConfig::resetForTesting();
    userCopied(userContents);
    const QList<PasteboardItem> restored = expectedRestore(userContents);

    // 600 bytes of text fit under the cap of 1000; the 600 of HTML would make 1200. The grab
    // returns the part that fits and does not fail.
    targetCopies(5ms, {makeItem({{kPlain, QByteArray(600, 'a')}, {kHtml, QByteArray(600, 'b')}})});
    const auto small = grab(KesContentKindPlainText | KesContentKindHTML, true);
    ASSERT_TRUE(small);
    // The text fits; the HTML would go beyond the cap together with it.
    EXPECT_EQ(small->value(kPlain).toString().size(), 600);
    EXPECT_FALSE(small->contains(kHtml));
    EXPECT_EQ(pasteboard->items(), restored);

    targetCopies(5ms, {makeItem({{kPlain, QByteArray(5000, 'a')}})});
    // Taken anew because the first grab may already have counted a refusal for the HTML; only a
    // rise from here shows that the 5000 bytes were refused.
    const int refusedBefore = pasteboard->refusedReads();
    EXPECT_FALSE(grab(KesContentKindPlainText, true));
    EXPECT_GT(pasteboard->refusedReads(), refusedBefore);
    EXPECT_EQ(pasteboard->items(), restored);
    // The budget ends with the grab: the archive of the user's next copy reads it whole.
    EXPECT_EQ(pasteboard->readBudget(), -1);
}

} // namespace
