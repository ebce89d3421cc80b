/*
 * Checks the settings store above a persistence kept in memory, so that each test can compare what
 * the store answers with what has been saved. A read takes the stored value if there is one and
 * the registered default otherwise; writes change the stored layer, tell the observers and reach
 * the persistence later, on synchronize or on destruction. The tests follow that path through type
 * conversion, refused values, observers, failing saves and several threads at once. Setters take
 * the value first and the key second.
 */
#include "Platform/defaults/UserDefaults.h"

#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QPointF>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <limits>
#include <thread>
#include <vector>

using platform::MemoryDefaultsPersistence;
using platform::UserDefaults;

namespace {

// One observer call, kept by value so that a test can look at the whole sequence afterwards.
struct ObservedChange {
    QString key;
    QVariant oldValue;
    QVariant newValue;
};

class UserDefaultsTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order of declaration, so the store goes first and can still
    // save and log while the persistence and the recorder exist.
    std::shared_ptr<MemoryDefaultsPersistence> m_persistence =
        std::make_shared<MemoryDefaultsPersistence>(QStringLiteral("suite.test"));
    platform::ScopedRecordingSystemLog m_log;
    std::unique_ptr<UserDefaults> m_defaults = std::make_unique<UserDefaults>(m_persistence);

    // The token is dropped, so the observer stays for the life of the store. The vector must
    // outlive the last change to the key.
    void observe(const QString &key, std::vector<ObservedChange> *into)
    {
        m_defaults->addObserver(key, [into](const QString &k, const QVariant &o, const QVariant &n) {
            into->push_back({k, o, n});
        });
    }
};

TEST_F(UserDefaultsTest, RegisteredValuesAreReadButNeverWritten)
{
    m_defaults->registerDefaults({{QStringLiteral("a"), 1}, {QStringLiteral("b"), QStringLiteral("two")}});
    EXPECT_EQ(m_defaults->integerForKey(QStringLiteral("a")), 1);
    EXPECT_EQ(m_defaults->stringForKey(QStringLiteral("b")), QStringLiteral("two"));
    EXPECT_TRUE(m_defaults->synchronize());
    // The synchronize above succeeds, yet nothing is stored: registering a default does not count
    // as a change to save.
    EXPECT_TRUE(m_persistence->stored().isEmpty());
    EXPECT_TRUE(m_defaults->persistentDomain().isEmpty());
    EXPECT_EQ(m_defaults->registeredDefaults().size(), 2);
    EXPECT_FALSE(m_defaults->objectForKey(QStringLiteral("missing")).isValid());
}

TEST_F(UserDefaultsTest, PersistentValuesOverrideRegisteredOnesUntilRemoved)
{
    m_defaults->registerDefaults({{QStringLiteral("a"), 1}, {QStringLiteral("only registered"), true}});
    m_defaults->setInteger(2, QStringLiteral("a"));
    EXPECT_EQ(m_defaults->integerForKey(QStringLiteral("a")), 2);
    // The merged view prefers the stored value, so "a" is 2 here although 1 is registered, and
    // keys that are only registered still appear.
    const QVariantMap merged = m_defaults->dictionaryRepresentation();
    EXPECT_EQ(merged.value(QStringLiteral("a")).toLongLong(), 2);
    EXPECT_TRUE(merged.value(QStringLiteral("only registered")).toBool());
    ASSERT_TRUE(m_defaults->synchronize());
    // The registered-only key is missing here, and the number was saved as a 64-bit integer.
    EXPECT_EQ(m_persistence->stored(), (QVariantMap{{QStringLiteral("a"), QVariant::fromValue<qint64>(2)}}));

    m_defaults->removeObjectForKey(QStringLiteral("a"));
    // Removal takes away the stored 2 and uncovers the registered 1, which was kept underneath.
    EXPECT_EQ(m_defaults->integerForKey(QStringLiteral("a")), 1);
    ASSERT_TRUE(m_defaults->synchronize());
    EXPECT_TRUE(m_persistence->stored().isEmpty());

    // An invalid value removes as well.
    m_defaults->setInteger(3, QStringLiteral("a"));
    // The call counts as a success and not as a refused value, unlike an invalid entry inside a
    // list.
    EXPECT_TRUE(m_defaults->setObject(QVariant(), QStringLiteral("a")));
    EXPECT_EQ(m_defaults->integerForKey(QStringLiteral("a")), 1);
}

TEST_F(UserDefaultsTest, StoredValuesAreLoadedAtOnce)
{
    auto persistence = std::make_shared<MemoryDefaultsPersistence>(
        QStringLiteral("preloaded"), QVariantMap{{QStringLiteral("name"), QStringLiteral("kept")}});
    // The constructor loads from the persistence, so the value can be read without a synchronize
    // first.
    UserDefaults defaults(persistence);
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("name")), QStringLiteral("kept"));
}

TEST_F(UserDefaultsTest, ScalarConversionsFollowTheValueType)
{
    // Each conversion has its own rules. "YES" and "True" are true although they read as 0, number
    // text is true when it isn't zero, and "abc" is false. Reals are cut towards zero, so "3.9"
    // gives 3 and -2.75 gives -2, while 1e300 is held at the largest 64-bit integer.
    const struct {
        const char *name;
        QVariant value;
        QString asString;
        bool asBool;
        qint64 asInteger;
        double asDouble;
    } cases[] = {
        {"string YES", QStringLiteral("YES"), QStringLiteral("YES"), true, 0, 0},
        {"string true, any case", QStringLiteral("True"), QStringLiteral("True"), true, 0, 0},
        {"string NO", QStringLiteral("NO"), QStringLiteral("NO"), false, 0, 0},
        {"integer text", QStringLiteral("42"), QStringLiteral("42"), true, 42, 42},
        {"padded integer text", QStringLiteral(" -7 "), QStringLiteral(" -7 "), true, -7, -7},
        {"real text", QStringLiteral("3.9"), QStringLiteral("3.9"), true, 3, 3.9},
        {"zero text", QStringLiteral("0"), QStringLiteral("0"), false, 0, 0},
        {"zero real text", QStringLiteral("0.0"), QStringLiteral("0.0"), false, 0, 0},
        {"other text", QStringLiteral("abc"), QStringLiteral("abc"), false, 0, 0},
        {"empty text", QString(QLatin1String("")), QString(QLatin1String("")), false, 0, 0},
        {"negative integer", QVariant::fromValue<qint64>(-5), QStringLiteral("-5"), true, -5, -5},
        {"zero", QVariant::fromValue<qint64>(0), QStringLiteral("0"), false, 0, 0},
        {"int64 max", QVariant::fromValue(std::numeric_limits<qint64>::max()),
         QStringLiteral("9223372036854775807"), true, std::numeric_limits<qint64>::max(),
         9223372036854775807.0},
        {"real", 2.75, QStringLiteral("2.75"), true, 2, 2.75},
        {"negative real truncates towards zero", -2.75, QStringLiteral("-2.75"), true, -2, -2.75},
        {"fractional real is true", 0.25, QStringLiteral("0.25"), true, 0, 0.25},
        {"huge real clamps", 1e300, QStringLiteral("1e+300"), true, std::numeric_limits<qint64>::max(),
         1e300},
        {"true", true, QStringLiteral("1"), true, 1, 1},
        {"false", false, QStringLiteral("0"), false, 0, 0},
        {"data", QByteArray("1"), QString(), false, 0, 0},
        {"array", QVariantList{1}, QString(), false, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_defaults->setObject(c.value, QStringLiteral("k")));
        const QString s = m_defaults->stringForKey(QStringLiteral("k"));
        EXPECT_EQ(s, c.asString);
        // QString's == treats null and empty as equal, so this second check is needed to show that
        // data and arrays give a null string, meaning no text at all.
        EXPECT_EQ(s.isNull(), c.asString.isNull());
        EXPECT_EQ(m_defaults->boolForKey(QStringLiteral("k")), c.asBool);
        EXPECT_EQ(m_defaults->integerForKey(QStringLiteral("k")), c.asInteger);
        EXPECT_DOUBLE_EQ(m_defaults->doubleForKey(QStringLiteral("k")), c.asDouble);
    }
    EXPECT_TRUE(m_defaults->stringForKey(QStringLiteral("missing")).isNull());
    EXPECT_FALSE(m_defaults->boolForKey(QStringLiteral("missing")));
    EXPECT_EQ(m_defaults->integerForKey(QStringLiteral("missing")), 0);
}

TEST_F(UserDefaultsTest, ContainerAccessorsOnlyAnswerForTheirType)
{
    const QDateTime date(QDate(2024, 2, 29), QTime(8, 0), QTimeZone::utc());
    m_defaults->setObject(QVariantList{QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("strings"));
    // One number among the strings is enough for stringArrayForKey to give no answer, while
    // arrayForKey still returns both elements.
    m_defaults->setObject(QVariantList{QStringLiteral("a"), 1}, QStringLiteral("mixed"));
    m_defaults->setObject(QVariantList{}, QStringLiteral("empty"));
    m_defaults->setObject(QVariantMap{{QStringLiteral("x"), 1}}, QStringLiteral("map"));
    m_defaults->setObject(QByteArray("bytes"), QStringLiteral("data"));
    m_defaults->setObject(date, QStringLiteral("date"));
    m_defaults->setString(QStringLiteral("text"), QStringLiteral("string"));

    EXPECT_EQ(m_defaults->arrayForKey(QStringLiteral("mixed"))->size(), 2);
    EXPECT_EQ(m_defaults->stringArrayForKey(QStringLiteral("strings")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(m_defaults->stringArrayForKey(QStringLiteral("mixed")));
    // An empty array is a real answer, a list with no entries, and differs from the absent result
    // for a missing key.
    EXPECT_EQ(m_defaults->stringArrayForKey(QStringLiteral("empty")), QStringList());
    EXPECT_EQ(m_defaults->dictionaryForKey(QStringLiteral("map"))->value(QStringLiteral("x")).toLongLong(),
              1);
    EXPECT_EQ(m_defaults->dataForKey(QStringLiteral("data")), QByteArray("bytes"));
    EXPECT_EQ(m_defaults->dateForKey(QStringLiteral("date")), date);

    // "string" holds a value of the wrong type and "missing" holds none; both must give no result
    // instead of an empty container.
    for (const char *key : {"string", "missing"}) {
        SCOPED_TRACE(key);
        const QString k = QString::fromLatin1(key);
        EXPECT_FALSE(m_defaults->arrayForKey(k));
        EXPECT_FALSE(m_defaults->stringArrayForKey(k));
        EXPECT_FALSE(m_defaults->dictionaryForKey(k));
        EXPECT_FALSE(m_defaults->dataForKey(k));
        EXPECT_FALSE(m_defaults->dateForKey(k));
    }
    // A list is not taken for a dictionary either, even though both are containers.
    EXPECT_FALSE(m_defaults->dictionaryForKey(QStringLiteral("strings")));
}

TEST_F(UserDefaultsTest, ValuesAreNormalisedToPropertyListTypes)
{
    m_defaults->setObject(int(5), QStringLiteral("int"));
    // Conversion reaches down through the map and the list inside it: the unsigned 7 becomes a
    // 64-bit integer and the float 1.5 a double.
    m_defaults->setObject(QVariantMap{{QStringLiteral("inner"), QVariantList{uint(7), 1.5f}}},
                          QStringLiteral("nested"));
    m_defaults->setObject(QStringList{QStringLiteral("s")}, QStringLiteral("list"));
    m_defaults->setObject(QString(), QStringLiteral("null string"));

    EXPECT_EQ(m_defaults->objectForKey(QStringLiteral("int")).typeId(), QMetaType::LongLong);
    const QVariantList inner =
        m_defaults->dictionaryForKey(QStringLiteral("nested"))->value(QStringLiteral("inner")).toList();
    // Stops the test before at(1) could reach past the end of a shorter list.
    ASSERT_EQ(inner.size(), 2);
    EXPECT_EQ(inner.at(0).typeId(), QMetaType::LongLong);
    EXPECT_EQ(inner.at(1).typeId(), QMetaType::Double);
    EXPECT_EQ(m_defaults->objectForKey(QStringLiteral("list")).typeId(), QMetaType::QVariantList);
    // Stored empty, and so told apart from a missing key.
    EXPECT_FALSE(m_defaults->stringForKey(QStringLiteral("null string")).isNull());
}

TEST_F(UserDefaultsTest, ValuesThatAreNoPropertyListTypesAreRefused)
{
    std::vector<ObservedChange> changes;
    observe(QStringLiteral("k"), &changes);
    m_defaults->setString(QStringLiteral("before"), QStringLiteral("k"));
    // The first setString has itself been observed, so the record is emptied to count the refused
    // writes alone. The log is cleared for the same reason.
    changes.clear();
    m_log.log().clear();

    EXPECT_FALSE(m_defaults->setObject(QPointF(1, 2), QStringLiteral("k")));
    // One invalid entry spoils the whole list; it is neither skipped nor stored as a gap.
    EXPECT_FALSE(m_defaults->setObject(QVariantList{1, QVariant()}, QStringLiteral("k")));
    EXPECT_FALSE(m_defaults->setObject(1, QString()));
    EXPECT_EQ(m_defaults->stringForKey(QStringLiteral("k")), QStringLiteral("before"));
    EXPECT_TRUE(changes.empty());
    // One line for each of the three refusals, the last of which is caused by the null key and not
    // by the value.
    ASSERT_EQ(m_log.lines().size(), 3);
    EXPECT_TRUE(m_log.lines().at(0).contains(QStringLiteral("\"k\"")));

    // A bad registration leaves the good ones in.
    m_defaults->registerDefaults({{QStringLiteral("good"), 1}, {QStringLiteral("bad"), QPointF()}});
    // Registration judges each entry for itself, so the unsupported point is left out while "good"
    // stays.
    EXPECT_EQ(m_defaults->registeredDefaults().keys(), QStringList{QStringLiteral("good")});
}

TEST_F(UserDefaultsTest, ObserversHearOfChangesOfTheEffectiveValue)
{
    std::vector<ObservedChange> changes;
    observe(QStringLiteral("k"), &changes);
    // A second observer on another key shows that changes to "k" are not passed on to it.
    std::vector<ObservedChange> others;
    observe(QStringLiteral("other"), &others);

    const QVariant one = QVariant::fromValue<qint64>(1);
    const QVariant two = QVariant::fromValue<qint64>(2);
    m_defaults->registerDefaults({{QStringLiteral("k"), 1}}); // nothing -> 1
    m_defaults->setInteger(1, QStringLiteral("k"));           // stored now, but still 1: no call
    m_defaults->setInteger(2, QStringLiteral("k"));           // 1 -> 2
    m_defaults->setInteger(2, QStringLiteral("k"));           // unchanged: no call
    m_defaults->registerDefaults({{QStringLiteral("k"), 5}}); // masked by the stored 2: no call
    m_defaults->setInteger(1, QStringLiteral("k"));           // 2 -> 1
    m_defaults->setBool(true, QStringLiteral("k"));           // 1 -> true: equal as numbers, not as values
    m_defaults->setDouble(1.0, QStringLiteral("k"));          // true -> 1.0
    m_defaults->removeObjectForKey(QStringLiteral("k"));      // 1.0 -> the registered 5
    m_defaults->removeObjectForKey(QStringLiteral("k"));      // nothing to remove: no call

    // Six of the ten calls above change what a reader would see. Each pair holds the effective
    // value before and after, with an invalid variant standing for no value.
    const QVariant expected[][2] = {{QVariant(), one},
                                    {one, two},
                                    {two, one},
                                    {one, QVariant(true)},
                                    {QVariant(true), QVariant(1.0)},
                                    {QVariant(1.0), QVariant::fromValue<qint64>(5)}};
    // Has to stop the test on a difference, because the loop uses the index of changes for
    // expected as well.
    ASSERT_EQ(changes.size(), std::size(expected));
    for (size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(changes[i].key, QStringLiteral("k"));
        // Comparing the types too is necessary, since QVariant can call values of different
        // numeric types equal: 1, true and 1.0 would pass for one another.
        EXPECT_EQ(changes[i].oldValue.metaType(), expected[i][0].metaType());
        EXPECT_EQ(changes[i].oldValue, expected[i][0]);
        EXPECT_EQ(changes[i].newValue.metaType(), expected[i][1].metaType());
        EXPECT_EQ(changes[i].newValue, expected[i][1]);
    }
    EXPECT_TRUE(others.empty());
}

TEST_F(UserDefaultsTest, RemovedObserversAreNotCalled)
{
    int calls = 0;
    const UserDefaults::Token token = m_defaults->addObserver(
        QStringLiteral("k"), [&](const QString &, const QVariant &, const QVariant &) { ++calls; });
    // A second observer on the same key, to show that removing one by its token leaves the other
    // in place.
    int otherCalls = 0;
    m_defaults->addObserver(QStringLiteral("k"),
                            [&](const QString &, const QVariant &, const QVariant &) { ++otherCalls; });
    m_defaults->setInteger(1, QStringLiteral("k"));
    m_defaults->removeObserver(token);
    m_defaults->setInteger(2, QStringLiteral("k"));
    // The counts are read straight after the writes, without pumping an event loop: observers have
    // run by the time a setter returns.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(otherCalls, 2);
}

TEST_F(UserDefaultsTest, ObserversMayUseTheStore)
{
    // Observers run outside the lock: reading and writing from one must not deadlock.
    m_defaults->addObserver(QStringLiteral("k"),
                            [this](const QString &, const QVariant &, const QVariant &newValue) {
                                // Writes to a different key than the one observed, so the call
                                // does not set itself off again. The 4 written below gives 40.
                                m_defaults->setInteger(newValue.toLongLong() * 10, QStringLiteral("derived"));
                            });
    m_defaults->setInteger(4, QStringLiteral("k"));
    EXPECT_EQ(m_defaults->integerForKey(QStringLiteral("derived")), 40);
}

TEST_F(UserDefaultsTest, WritesReachThePersistenceWithoutSynchronize)
{
    m_defaults->setString(QStringLiteral("v"), QStringLiteral("k"));
    // No synchronize is called here. The save is scheduled by the write itself, and the test pumps
    // until it has arrived.
    EXPECT_TRUE(kestest::pumpUntil([&] { return m_persistence->stored().contains(QStringLiteral("k")); }));
}

TEST_F(UserDefaultsTest, DestroyingTheStoreSavesPendingChanges)
{
    for (int i = 0; i < 50; ++i)
        m_defaults->setInteger(i, QStringLiteral("k%1").arg(i));
    // Nothing has been synchronized by the test, so the destructor has to write whatever is still
    // waiting. The fixture keeps its own pointer to the persistence, which is why it can be read
    // afterwards.
    m_defaults.reset();
    const QVariantMap stored = m_persistence->stored();
    EXPECT_EQ(stored.size(), 50);
    EXPECT_EQ(stored.value(QStringLiteral("k49")).toLongLong(), 49);
}

TEST_F(UserDefaultsTest, AFailedSaveIsLoggedAndRetried)
{
    // Settles earlier work first, so that the failure below belongs to the one write that follows.
    m_defaults->synchronize();
    m_persistence->setFailSaves(true);
    m_defaults->setString(QStringLiteral("v"), QStringLiteral("k"));
    EXPECT_FALSE(m_defaults->synchronize());
    EXPECT_FALSE(m_log.lines().isEmpty());
    EXPECT_FALSE(m_persistence->stored().contains(QStringLiteral("k")));
    // A failed save loses nothing in memory; readers go on seeing the new value while the
    // persistence still lacks it.
    EXPECT_EQ(m_defaults->stringForKey(QStringLiteral("k")), QStringLiteral("v"));

    m_persistence->setFailSaves(false);
    // Nothing was written since the failure, so this passes only if the store remembered that a
    // change was still unsaved.
    EXPECT_TRUE(m_defaults->synchronize());
    EXPECT_EQ(m_persistence->stored().value(QStringLiteral("k")), QStringLiteral("v"));
}

TEST_F(UserDefaultsTest, ConcurrentWritersLoseNoKeys)
{
    constexpr int kWriters = 6;
    constexpr int kKeysPerWriter = 150;
    // Atomic because the shared key is written from six threads at the same time.
    std::atomic<int> observed{0};
    m_defaults->addObserver(QStringLiteral("shared"), [&](const QString &, const QVariant &,
                                                          const QVariant &) { observed.fetch_add(1); });
    std::atomic<bool> stop{false};
    std::atomic<int> badReads{0};

    std::vector<std::thread> threads;
    // Reads the whole store over and over while it is being written. Every value in this test is
    // set as an integer, so any other type would point to a snapshot taken in the middle of a
    // change.
    std::thread reader([&] {
        while (!stop.load()) {
            const QVariantMap all = m_defaults->dictionaryRepresentation();
            for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
                if (it.value().typeId() != QMetaType::LongLong)
                    badReads.fetch_add(1);
            }
        }
    });
    for (int w = 0; w < kWriters; ++w) {
        // The writer number is captured by copy, since the loop variable changes, and is gone,
        // while the threads run.
        threads.emplace_back([&, w] {
            for (int i = 0; i < kKeysPerWriter; ++i) {
                m_defaults->setInteger(i, QStringLiteral("w%1.k%2").arg(w).arg(i));
                // Every value written is new, so that every write changes the shared key.
                m_defaults->setInteger(qint64(w) * kKeysPerWriter + i, QStringLiteral("shared"));
                // Each writer synchronizes six times, at i = 0, 25 and so on up to 125, so saves
                // overlap with writes from the other threads.
                if (i % 25 == 0)
                    m_defaults->synchronize();
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    // The writers are joined before the reader is told to stop, so that reading spans all the
    // writing. The reader is joined in turn before badReads is checked.
    stop.store(true);
    reader.join();

    ASSERT_TRUE(m_defaults->synchronize());
    const QVariantMap stored = m_persistence->stored();
    // 6 * 150 = 900 private keys and the shared one make 901.
    EXPECT_EQ(stored.size(), kWriters * kKeysPerWriter + 1);
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kKeysPerWriter; ++i)
            ASSERT_EQ(stored.value(QStringLiteral("w%1.k%2").arg(w).arg(i)).toLongLong(), i) << w << "/" << i;
    }
    // Which writer comes last is up to the scheduler, so no fixed number can be expected; the
    // saved value must match the one in memory.
    EXPECT_EQ(stored.value(QStringLiteral("shared")), m_defaults->objectForKey(QStringLiteral("shared")));
    // The shared values are w * 150 + i, which gives 303 for writer 2 at i = 3 and repeats
    // nowhere. Each of the 900 writes is therefore a change and must be reported once.
    EXPECT_EQ(observed.load(), kWriters * kKeysPerWriter);
    EXPECT_EQ(badReads.load(), 0);
}

} // namespace
