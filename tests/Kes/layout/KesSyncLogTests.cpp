// The sync log: which failure the settings window's line names, and the short reasons of mirror errors.

#include "Kes/layout/KesSyncLog.h"

#include "Platform/store/PersistentContainer.h"
#include "Platform/store/StoreMirror.h"
#include "Platform/store/StoreMirrorEvent.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"
#include "XVKit/XVDispatch.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using platform::StoreMirror;
using Type = platform::StoreMirrorEvent::Type;

KesErrorPtr mirrorError(qint64 code, QVariantMap info = {})
{
    return KesError::make(StoreMirror::errorDomain, code, std::move(info));
}

// Code 7 also means "rate limited" in the mirror's own domain. With a foreign domain around it, a
// test that expects the inner reason proves that the domain is checked and not the code alone.
KesErrorPtr wrapped(const KesErrorPtr &inner, const QString &domain = QStringLiteral("OtherDomain"))
{
    return KesError::make(domain, 7, {{KesUnderlyingErrorKey, QVariant::fromValue(inner)}});
}

KesErrorPtr partial(const QList<KesErrorPtr> &items)
{
    QVariantMap byItem;
    // QVariantMap is sorted by key, so numbered names keep the items in list order for up to ten
    // of them. The tie case depends on that order.
    int n = 0;
    for (const KesErrorPtr &item : items)
        byItem.insert(QStringLiteral("file%1").arg(n++), QVariant::fromValue(item));
    return mirrorError(StoreMirror::PartialFailure, {{StoreMirror::partialErrorsByItemKey, byItem}});
}

// Feeds hand-made mirror events to a started log through the notification center, then reads its
// message and the recorded system log lines. One log serves a whole test, so each post builds on
// the failures and successes before it.
class KesSyncLogTest : public ::testing::Test {
protected:
    void SetUp() override { m_log.start(); }

    void post(Type type, bool succeeded, const KesErrorPtr &error, bool ended = true)
    {
        platform::StoreMirrorEvent event;
        event.type = type;
        event.startDate = QDateTime::currentDateTimeUtc();
        // An event without an end date is a run still going.
        if (ended)
            event.endDate = event.startDate;
        event.succeeded = succeeded;
        event.error = error;
        platform::NotificationCenter::defaultCenter().post(
            platform::PersistentContainer::eventChangedNotification, this,
            {{platform::PersistentContainer::eventUserInfoKey, QVariant::fromValue(event)}});
        // Waits until the main queue has run what the post put there, so a test can check the log
        // right after post returns.
        drainMainQueue();
    }
    /// The main queue runs in order: once a marker queued now has run, so has everything before it.
    static void drainMainQueue()
    {
        bool ran = false;
        XVDispatchMainAsync([&ran] { ran = true; });
        ASSERT_TRUE(kestest::pumpUntil([&ran] { return ran; }));
    }

    // Declared before the log, so recording starts before the log exists and ends after it is
    // gone.
    platform::ScopedRecordingSystemLog m_systemLog;
    KesSyncLog m_log{nullptr};
};

TEST_F(KesSyncLogTest, NamesTheExportFailureFirstAndClearsOnSuccess)
{
    EXPECT_TRUE(m_log.currentSyncErrorMessage().isNull());
    post(Type::Import, false, mirrorError(3));
    post(Type::Export, false, mirrorError(25));
    // The export failure is named although both kinds have failed. Its success clears only its own
    // entry, so the import failure, code 3, shows again until an import succeeds too.
    EXPECT_EQ(m_log.currentSyncErrorMessage(), QStringLiteral("Sync error (sync storage full)"));
    post(Type::Export, true, nullptr);
    EXPECT_EQ(m_log.currentSyncErrorMessage(), QStringLiteral("Sync error (network unavailable)"));
    post(Type::Import, true, nullptr);
    EXPECT_TRUE(m_log.currentSyncErrorMessage().isNull());

    // A run still going changes nothing and logs nothing; a failed run without an error is code 1.
    const qsizetype logged = m_systemLog.lines().size();
    post(Type::Import, false, mirrorError(4), false);
    EXPECT_TRUE(m_log.currentSyncErrorMessage().isNull());
    EXPECT_EQ(m_systemLog.lines().size(), logged);
    // Failed without an error object: the message still needs a reason and falls back to code 1.
    post(Type::Setup, false, nullptr);
    EXPECT_EQ(m_log.currentSyncErrorMessage(), QStringLiteral("Sync error (code 1)"));
    EXPECT_TRUE(m_systemLog.lines().last().contains(QStringLiteral("[sync] Sync setup FAILED")))
        << m_systemLog.lines().last().toStdString();

    m_log.resetSyncHealth();
    // The message is read only after the main queue has been emptied, as after a post.
    drainMainQueue();
    EXPECT_TRUE(m_log.currentSyncErrorMessage().isNull());
}

TEST_F(KesSyncLogTest, LogsARepeatingFailureOnceUntilItsCauseChanges)
{
    // Filters the recorded lines anew at each call, so it can be used again after further posts.
    const auto failedLines = [&] {
        return m_systemLog.lines().filter(QStringLiteral("FAILED"));
    };
    const KesErrorPtr missing = mirrorError(3, {{KesLocalizedDescriptionKey, QStringLiteral("missing")}});
    // A missing folder fails set-up, then export and import at every poll: one line.
    post(Type::Setup, false, missing);
    // With the set-up above, seven failures share one cause across three event types and leave one
    // line. Repeats are therefore judged by the cause and not by type alone.
    for (int poll = 0; poll < 3; ++poll) {
        post(Type::Export, false, missing);
        post(Type::Import, false, missing);
    }
    ASSERT_EQ(failedLines().size(), 1);
    EXPECT_TRUE(failedLines().first().contains(QStringLiteral("[sync] Sync setup FAILED")));
    EXPECT_TRUE(failedLines().first().contains(QStringLiteral("missing")));
    // Keeping a repeat out of the log does not hide it from the settings window: the message still
    // names the failure.
    EXPECT_EQ(m_log.currentSyncErrorMessage(), QStringLiteral("Sync error (network unavailable)"));

    // A new cause is logged, once; so is the old one when it comes back after a success.
    const KesErrorPtr full = mirrorError(25);
    post(Type::Export, false, full);
    post(Type::Export, false, full);
    post(Type::Export, true, nullptr);
    // Adds no line: import and set-up still stand as failed for this same cause. Only after all
    // three types have succeeded does the cause count as new, and the import failure below is
    // logged.
    post(Type::Export, false, missing);
    post(Type::Import, true, nullptr);
    post(Type::Setup, true, nullptr);
    post(Type::Export, true, nullptr);
    post(Type::Import, false, missing);
    const QStringList lines = failedLines();
    // One line from the first cause, one for code 25 and one for the import after the recovery.
    ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral("[sync] Sync export FAILED")));
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral("Code=25")));
    EXPECT_TRUE(lines.at(2).contains(QStringLiteral("[sync] Sync import FAILED")));
    EXPECT_TRUE(lines.at(2).contains(QStringLiteral("missing")));
}

TEST(KesSyncLogReasons, ExplainsErrorsByTheirMirrorCode)
{
    struct Case {
        const char *name;
        KesErrorPtr error;
        QString reason;
    };
    // The reason comes from the first mirror error down the chain of underlying errors. For a
    // partial failure the most frequent reason among its items wins: two of code 3 against one of
    // code 4 give "network unavailable". Wrapped items are unwrapped, but a partial failure inside
    // another is not opened; it counts as "partial failure" itself.
    const QList<Case> cases{
        {"folder missing", mirrorError(3), QStringLiteral("network unavailable")},
        {"I/O", mirrorError(4), QStringLiteral("network failure")},
        {"rate limited 7", mirrorError(7), QStringLiteral("rate limited")},
        {"rate limited 23", mirrorError(23), QStringLiteral("rate limited")},
        {"no folder", mirrorError(9), QStringLiteral("not signed in")},
        {"full", mirrorError(25), QStringLiteral("sync storage full")},
        {"permission", mirrorError(32), QStringLiteral("account restricted")},
        {"other code", mirrorError(1), QStringLiteral("code 1")},
        {"two levels deep", wrapped(wrapped(mirrorError(4))), QStringLiteral("network failure")},
        {"no mirror error in the chain", wrapped(wrapped(KesError::make(QStringLiteral("X"), 3))),
         QStringLiteral("unknown reason")},
        {"no error", nullptr, QStringLiteral("unknown reason")},
        {"partial: most frequent", partial({mirrorError(3), mirrorError(3), mirrorError(4)}),
         QStringLiteral("network unavailable")},
        {"partial: ties keep the first", partial({mirrorError(25), mirrorError(4)}),
         QStringLiteral("sync storage full")},
        {"partial of partials", partial({partial({mirrorError(3)}), partial({})}),
         QStringLiteral("partial failure")},
        {"partial without items", mirrorError(2), QStringLiteral("partial failure")},
        {"partial inside another error", wrapped(partial({wrapped(mirrorError(32))})),
         QStringLiteral("account restricted")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KesSyncLog::shortReasonForError(c.error), c.reason);
    }
    // A known number gives a word; an unknown one is shown as the number, so the log line still
    // says what arrived.
    EXPECT_EQ(KesSyncLog::nameForEventType(2), QStringLiteral("export"));
    EXPECT_EQ(KesSyncLog::nameForEventType(5), QStringLiteral("type(5)"));
}

} // namespace
