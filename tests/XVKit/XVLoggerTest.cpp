#include "XVKit/XVLogger.h"

#include "Platform/defaults/UserDefaults.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/notification/NotificationCenter.h"
#include "support/TestSupport.h"
#include "XVKit/XVDefaults.h"

#include <QDateTime>
#include <QStringList>
#include <QVariantList>

#include <gtest/gtest.h>

#include <thread>

namespace {

// One logger and a log of what it posted, each notification written as a short word:
// "waiting", "removed 0", "appended 2" or "changed" (no user info).
class XVLoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_logger = XVLogger::create();
        m_observation = platform::NotificationObservation(
            QString(), m_logger.get(),
            [this](const platform::Notification &note) { m_posted.append(word(note)); });
    }

    static QString word(const platform::Notification &note)
    {
        if (note.name == XVLoggerUpdatesWaiting)
            return QStringLiteral("waiting");
        if (note.name != XVLoggerEntriesChanged)
            return QStringLiteral("unexpected ") + note.name;
        if (note.userInfo.isEmpty())
            return QStringLiteral("changed");
        if (note.userInfo.size() != 1)
            return QStringLiteral("unexpected user info");
        const QString key = note.userInfo.firstKey();
        const QVariantList indices = note.userInfo.first().toList();
        QString text = key == XVLoggerEntriesRemoved    ? QStringLiteral("removed")
                       : key == XVLoggerEntriesAppended ? QStringLiteral("appended")
                                                        : QStringLiteral("unexpected ") + key;
        for (const QVariant &index : indices)
            text += QStringLiteral(" ") + (index.typeId() == QMetaType::LongLong ? index.toString() : "?");
        return text;
    }

    QStringList messages() const
    {
        QStringList out;
        for (const QVariantMap &entry : m_logger->logArray())
            out.append(entry.value(XVLoggerMessageKey).toString());
        return out;
    }

    std::shared_ptr<XVLogger> m_logger;
    QStringList m_posted;
    platform::NotificationObservation m_observation;
};

TEST_F(XVLoggerTest, SplitsAtEveryNewlineCharacterKeepingEmptyLines)
{
    const struct {
        QString message;
        QStringList lines;
    } cases[] = {
        {"one\ntwo", {"one", "two"}},
        {"one\r\ntwo", {"one", "", "two"}},
        {"one\n\ntwo", {"one", "", "two"}},
        {"ends\n", {"ends", ""}},
        {"", {""}},
        {"single", {"single"}},
        {"a\rb\vc\fd", {"a", "b", "c", "d"}},
        {QStringLiteral("a\u0085b\u2028c\u2029d"), {"a", "b", "c", "d"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        m_logger->clear();
        const QDateTime before = QDateTime::currentDateTimeUtc();
        m_logger->logMessage(c.message);
        m_logger->process();
        const QDateTime after = QDateTime::currentDateTimeUtc();
        EXPECT_EQ(messages(), c.lines);
        for (const QVariantMap &entry : m_logger->logArray()) {
            EXPECT_EQ(entry.keys(), (QStringList{"message", "timestamp", "type"}));
            EXPECT_EQ(entry.value(XVLoggerTypeKey).toString(), "normal");
            const QDateTime stamp = entry.value(XVLoggerTimestampKey).toDateTime();
            EXPECT_EQ(stamp.timeSpec(), Qt::UTC);
            EXPECT_TRUE(stamp >= before && stamp <= after);
        }
    }
}

TEST_F(XVLoggerTest, PendingAppendsWaitForProcessAndKeepTheNewestWithinTheLimit)
{
    m_logger->setLimit(3);
    for (int i = 1; i <= 5; ++i)
        m_logger->logMessage(QStringLiteral("m%1").arg(i));
    EXPECT_EQ(m_logger->entryCount(), 0u);
    EXPECT_EQ(m_logger->blockArray().size(), 3);
    EXPECT_EQ(m_posted, QStringList(5, "waiting"));

    m_posted.clear();
    m_logger->process();
    EXPECT_EQ(messages(), (QStringList{"m3", "m4", "m5"}));
    EXPECT_EQ(m_posted, (QStringList{"appended 0", "appended 1", "appended 2"}));
    EXPECT_TRUE(m_logger->blockArray().isEmpty());
}

TEST_F(XVLoggerTest, AppendBeyondTheLimitRemovesTheOldestFirst)
{
    m_logger->setLimit(3);
    for (const char *m : {"a", "b", "c"})
        m_logger->append({{XVLoggerMessageKey, m}});
    m_posted.clear();

    m_logger->append({{XVLoggerMessageKey, "d"}});
    EXPECT_EQ(m_posted, (QStringList{"removed 0", "appended 2"}));
    EXPECT_EQ(messages(), (QStringList{"b", "c", "d"}));

    // A limit lowered below the count trims one removal at a time.
    m_posted.clear();
    m_logger->setLimit(1);
    m_logger->append({{XVLoggerMessageKey, "e"}});
    EXPECT_EQ(m_posted, (QStringList{"removed 0", "removed 0", "removed 0", "appended 0"}));
    EXPECT_EQ(messages(), QStringList{"e"});
}

TEST_F(XVLoggerTest, ZeroLimitTrimsNeitherList)
{
    m_logger->setLimit(0);
    for (int i = 0; i < 20; ++i)
        m_logger->logMessage(QString::number(i));
    EXPECT_EQ(m_logger->blockArray().size(), 20);
    m_logger->process();
    EXPECT_EQ(m_logger->entryCount(), 20u);
    EXPECT_FALSE(m_posted.contains("removed 0"));
}

TEST_F(XVLoggerTest, DisabledLoggerRecordsOnlySpecialMessages)
{
    m_logger->setEnabled(false);
    m_logger->logMessage("dropped\nlines");
    EXPECT_TRUE(m_logger->blockArray().isEmpty());
    EXPECT_TRUE(m_posted.isEmpty());

    m_logger->logMessage("kept", true);
    m_logger->process();
    ASSERT_EQ(m_logger->entryCount(), 1u);
    EXPECT_EQ(m_logger->entryAtIndex(0).value(XVLoggerMessageKey).toString(), "kept");
    EXPECT_EQ(m_logger->entryAtIndex(0).value(XVLoggerTypeKey).toString(), "special");

    m_logger->setEnabled(true);
    m_logger->logMessage("normal again");
    m_logger->process();
    EXPECT_EQ(m_logger->entryAtIndex(1).value(XVLoggerTypeKey).toString(), "normal");
}

TEST_F(XVLoggerTest, EntryAtIndexOutOfRangeIsEmpty)
{
    m_logger->append({{XVLoggerMessageKey, "only"}});
    EXPECT_EQ(m_logger->entryAtIndex(0).value(XVLoggerMessageKey).toString(), "only");
    EXPECT_TRUE(m_logger->entryAtIndex(1).isEmpty());
    EXPECT_TRUE(m_logger->entryAtIndex(std::numeric_limits<quint64>::max()).isEmpty());
}

TEST_F(XVLoggerTest, ClearDropsPendingAppendsAndPostsOneBareChange)
{
    m_logger->append({{XVLoggerMessageKey, "old"}});
    m_logger->logMessage("pending one\npending two");
    m_posted.clear();

    m_logger->clear();
    EXPECT_EQ(m_posted, QStringList{"changed"});
    m_logger->process();
    EXPECT_EQ(m_logger->entryCount(), 0u);
    EXPECT_EQ(m_posted, QStringList{"changed"});
}

TEST_F(XVLoggerTest, PendingAppendOfAReleasedLoggerDoesNothing)
{
    m_logger->logMessage("late");
    const QList<XVLogger::PendingAppend> blocks = m_logger->blockArray();
    ASSERT_EQ(blocks.size(), 1);
    int changes = 0;
    platform::NotificationObservation anySender(XVLoggerEntriesChanged, nullptr,
                                                [&](const platform::Notification &) { ++changes; });
    const std::weak_ptr<XVLogger> weak = m_logger;
    m_logger.reset();
    EXPECT_TRUE(weak.expired()) << "a pending append must not keep its logger alive";
    blocks.first()();
    EXPECT_EQ(changes, 0);
}

TEST_F(XVLoggerTest, MessagesFromAnotherThreadArriveOnTheMainThreadInOrder)
{
    constexpr int kMessages = 50;
    std::thread worker([logger = m_logger] {
        for (int i = 0; i < kMessages; ++i)
            logger->logMessage(QString::number(i));
    });
    worker.join();
    // The worker only queued the work: nothing runs until the main thread's loop turns.
    EXPECT_TRUE(m_logger->blockArray().isEmpty());
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_logger->blockArray().size() == kMessages; }));
    m_logger->process();
    QStringList expected;
    for (int i = 0; i < kMessages; ++i)
        expected.append(QString::number(i));
    EXPECT_EQ(messages(), expected);
}

TEST(XVLoggerLimit, ReadOnceFromTheSettingWhenItIsANumber)
{
    const struct {
        const char *name;
        QVariant stored;
        quint64 limit;
    } cases[] = {
        {"absent", QVariant(), 5000},
        {"integer", 7, 7},
        {"zero", 0, 0},
        {"real", 3.9, 3},
        {"numeric string", "12", 5000},
        {"list", QVariantList{4}, 5000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto defaults =
            std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>());
        if (c.stored.isValid()) {
            ASSERT_TRUE(defaults->setObject(c.stored, XVLoggerMaxEntriesKey));
        }
        XVDefaults::setDefaultsForTesting(defaults);
        const auto logger = XVLogger::create();
        EXPECT_EQ(logger->limit(), c.limit);
        defaults->setInteger(99, XVLoggerMaxEntriesKey);
        EXPECT_EQ(logger->limit(), c.limit) << "a later change must not reach an existing logger";
    }
    XVDefaults::setDefaultsForTesting(nullptr);
}

} // namespace
