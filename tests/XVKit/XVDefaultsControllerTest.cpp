#include "XVKit/XVDefaultsController.h"

#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/dispatch/DispatchQueue.h"
#include "Platform/dispatch/MainThreadExecutor.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Notification {
    QString keyPath;
    const void *object;
    QVariantMap change;
    void *context;
    bool onMainThread;
};

class RecordingObserver : public XVKeyValueObserver {
public:
    void observeValueForKeyPath(const QString &keyPath, const void *object, const QVariantMap &change,
                                void *context) override
    {
        std::lock_guard lock(m_mutex);
        m_notifications.push_back({keyPath, object, change, context, platform::isMainThread()});
    }

    std::vector<Notification> notifications() const
    {
        std::lock_guard lock(m_mutex);
        return m_notifications;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Notification> m_notifications;
};

class XVDefaultsControllerTest : public ::testing::Test {
protected:
    std::shared_ptr<platform::UserDefaults> m_defaults = std::make_shared<platform::UserDefaults>(
        std::make_shared<platform::MemoryDefaultsPersistence>(QStringLiteral("controller.test")));
    // Declared before the controller so that it outlives every observation of it.
    RecordingObserver m_observer;
    int m_context = 0;
    XVDefaultsController m_controller{m_defaults};

    // The main queue runs blocks in order, so once this marker has run, every delivery queued before it has
    // too.
    static void drainMainQueue()
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        platform::DispatchQueue::main()->async([done] { done->store(true); });
        ASSERT_TRUE(kestest::pumpUntil([&] { return done->load(); }));
    }

    static void setOnAnotherThread(const std::function<void()> &change)
    {
        std::thread thread(change);
        thread.join();
    }
};

TEST_F(XVDefaultsControllerTest, AMainThreadChangeIsDeliveredAtOnce)
{
    ASSERT_TRUE(m_controller.addObserver(&m_observer, QStringLiteral("values.volume"),
                                         XVKeyValueObserver::OptionNew | XVKeyValueObserver::OptionOld,
                                         &m_context));
    m_defaults->setInteger(3, QStringLiteral("volume"));
    m_defaults->setInteger(4, QStringLiteral("volume"));

    const auto notifications = m_observer.notifications();
    ASSERT_EQ(notifications.size(), 2u);
    const Notification &n = notifications[1];
    EXPECT_EQ(n.keyPath, QStringLiteral("values.volume"));
    EXPECT_EQ(n.object, &m_controller);
    EXPECT_EQ(n.context, &m_context);
    EXPECT_EQ(n.change.value(XVKeyValueObserver::ChangeKindKey).toLongLong(),
              XVKeyValueObserver::ChangeKindSetting);
    EXPECT_EQ(n.change.value(XVKeyValueObserver::ChangeNewKey).toLongLong(), 4);
    EXPECT_EQ(n.change.value(XVKeyValueObserver::ChangeOldKey).toLongLong(), 3);
    // The first change had no old value: the key is there, the value invalid.
    EXPECT_TRUE(notifications[0].change.contains(XVKeyValueObserver::ChangeOldKey));
    EXPECT_FALSE(notifications[0].change.value(XVKeyValueObserver::ChangeOldKey).isValid());
}

TEST_F(XVDefaultsControllerTest, TheChangeHoldsOnlyWhatWasAskedFor)
{
    RecordingObserver plain;
    RecordingObserver newOnly;
    m_controller.addObserver(&plain, QStringLiteral("values.k"));
    m_controller.addObserver(&newOnly, QStringLiteral("values.k"), XVKeyValueObserver::OptionNew);
    m_defaults->setString(QStringLiteral("x"), QStringLiteral("k"));
    ASSERT_EQ(plain.notifications().size(), 1u);
    EXPECT_EQ(plain.notifications()[0].change.keys(), QStringList{XVKeyValueObserver::ChangeKindKey});
    ASSERT_EQ(newOnly.notifications().size(), 1u);
    EXPECT_EQ(newOnly.notifications()[0].change.value(XVKeyValueObserver::ChangeNewKey), QStringLiteral("x"));
    EXPECT_FALSE(newOnly.notifications()[0].change.contains(XVKeyValueObserver::ChangeOldKey));
}

TEST_F(XVDefaultsControllerTest, InitialSendsTheCurrentValueAtOnce)
{
    m_defaults->registerDefaults({{QStringLiteral("k"), true}});
    m_controller.addObserver(&m_observer, QStringLiteral("values.k"),
                             XVKeyValueObserver::OptionInitial | XVKeyValueObserver::OptionNew |
                                 XVKeyValueObserver::OptionOld);
    const auto notifications = m_observer.notifications();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].change.value(XVKeyValueObserver::ChangeNewKey), QVariant(true));
    EXPECT_FALSE(notifications[0].change.contains(XVKeyValueObserver::ChangeOldKey));
}

TEST_F(XVDefaultsControllerTest, ABackgroundChangeIsDeliveredOnTheMainThread)
{
    m_controller.addObserver(&m_observer, QStringLiteral("values.k"), XVKeyValueObserver::OptionNew);
    setOnAnotherThread([&] { m_defaults->setInteger(7, QStringLiteral("k")); });
    // Nothing has run the main loop yet, so nothing can have been delivered.
    EXPECT_TRUE(m_observer.notifications().empty());

    ASSERT_TRUE(kestest::pumpUntil([&] { return !m_observer.notifications().empty(); }));
    const auto notifications = m_observer.notifications();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_TRUE(notifications[0].onMainThread);
    EXPECT_EQ(notifications[0].keyPath, QStringLiteral("values.k"));
    EXPECT_EQ(notifications[0].change.value(XVKeyValueObserver::ChangeNewKey).toLongLong(), 7);
}

TEST_F(XVDefaultsControllerTest, ABackgroundChangeSkipsObserversRemovedBeforeItArrives)
{
    RecordingObserver stays;
    m_controller.addObserver(&m_observer, QStringLiteral("values.k"));
    m_controller.addObserver(&stays, QStringLiteral("values.k"));
    setOnAnotherThread([&] { m_defaults->setInteger(1, QStringLiteral("k")); });
    m_controller.removeObserver(&m_observer, QStringLiteral("values.k"));
    drainMainQueue();
    EXPECT_TRUE(m_observer.notifications().empty());
    EXPECT_EQ(stays.notifications().size(), 1u);
}

TEST_F(XVDefaultsControllerTest, AnObservationEndedDuringADeliveryMissesIt)
{
    RecordingObserver second;
    struct Remover : XVKeyValueObserver {
        XVDefaultsController *controller;
        XVKeyValueObserver *victim;
        int calls = 0;
        void observeValueForKeyPath(const QString &keyPath, const void *, const QVariantMap &,
                                    void *) override
        {
            ++calls;
            controller->removeObserver(victim, keyPath);
        }
    } first;
    first.controller = &m_controller;
    first.victim = &second;
    m_controller.addObserver(&first, QStringLiteral("values.k"));
    m_controller.addObserver(&second, QStringLiteral("values.k"));
    m_defaults->setInteger(1, QStringLiteral("k"));
    EXPECT_EQ(first.calls, 1);
    EXPECT_TRUE(second.notifications().empty());
    m_controller.removeObserver(&first, QStringLiteral("values.k"));
}

TEST_F(XVDefaultsControllerTest, ABackgroundChangeOutlivingTheControllerIsDropped)
{
    auto controller = std::make_unique<XVDefaultsController>(m_defaults);
    controller->addObserver(&m_observer, QStringLiteral("values.k"));
    setOnAnotherThread([&] { m_defaults->setInteger(1, QStringLiteral("k")); });
    controller.reset();
    drainMainQueue();
    EXPECT_TRUE(m_observer.notifications().empty());
}

TEST_F(XVDefaultsControllerTest, NoDeliveryAfterTheLastObservationEnds)
{
    m_controller.addObserver(&m_observer, QStringLiteral("values.k"));
    m_controller.addObserver(&m_observer, QStringLiteral("values.k"));
    m_defaults->setInteger(1, QStringLiteral("k"));
    EXPECT_EQ(m_observer.notifications().size(), 2u); // two observations, two calls

    m_controller.removeObserver(&m_observer, QStringLiteral("values.k"));
    m_defaults->setInteger(2, QStringLiteral("k"));
    EXPECT_EQ(m_observer.notifications().size(), 3u);

    m_controller.removeObserver(&m_observer, QStringLiteral("values.k"));
    m_defaults->setInteger(3, QStringLiteral("k"));
    m_defaults->registerDefaults({{QStringLiteral("other"), 1}});
    EXPECT_EQ(m_observer.notifications().size(), 3u);
}

TEST_F(XVDefaultsControllerTest, RegisteringDefaultsNotifiesWhenTheValueChanges)
{
    m_controller.addObserver(&m_observer, QStringLiteral("values.k"), XVKeyValueObserver::OptionNew);
    m_defaults->registerDefaults({{QStringLiteral("k"), 5}});
    m_defaults->setInteger(6, QStringLiteral("k"));
    m_defaults->registerDefaults({{QStringLiteral("k"), 9}}); // masked by the stored value
    const auto notifications = m_observer.notifications();
    ASSERT_EQ(notifications.size(), 2u);
    EXPECT_EQ(notifications[0].change.value(XVKeyValueObserver::ChangeNewKey).toLongLong(), 5);
}

TEST_F(XVDefaultsControllerTest, OnlyValuesKeyPathsAreObservable)
{
    platform::ScopedRecordingSystemLog log;
    for (const char *path : {"volume", "values.", "defaults.volume", ""}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(m_controller.addObserver(&m_observer, QString::fromLatin1(path)));
    }
    EXPECT_EQ(log.lines().size(), 4);
    EXPECT_EQ(XVDefaultsController::keyForKeyPath(QStringLiteral("values.a.b")), QStringLiteral("a.b"));
}

TEST_F(XVDefaultsControllerTest, KeyPathsReadAndWriteTheStore)
{
    EXPECT_TRUE(m_controller.setValueForKeyPath(QStringLiteral("v"), QStringLiteral("values.k")));
    EXPECT_EQ(m_defaults->stringForKey(QStringLiteral("k")), QStringLiteral("v"));
    EXPECT_EQ(m_controller.valueForKeyPath(QStringLiteral("values.k")), QStringLiteral("v"));
    EXPECT_FALSE(m_controller.setValueForKeyPath(QStringLiteral("v"), QStringLiteral("k")));
    EXPECT_FALSE(m_controller.valueForKeyPath(QStringLiteral("k")).isValid());
}

} // namespace
