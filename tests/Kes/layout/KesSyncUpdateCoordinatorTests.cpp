// The sync update coordinator over a real store: which transactions count as other machines' and the
// 2-second debounce, driven by a clock of the test's own.

#include "Kes/layout/KesSyncUpdateCoordinator.h"

#include "Kes/shell/core/KesdLayoutItem.h"
#include "Platform/store/PersistentStore.h"
#include "Platform/store/StoreMirror.h"
#include "../shell/core/KesStoreTestSupport.h"

#include <QList>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Blocks scheduled for a time; advancing the clock runs the due ones in order.
class ManualClock {
public:
    // The returned function holds this clock's address, so the clock has to stay where it is while
    // a coordinator can still schedule. Assigning a new ManualClock to the same variable keeps the
    // address and only empties the queue and sets the time back to 0.
    KesSyncUpdateCoordinator::Scheduler scheduler()
    {
        // The due time is absolute: a delay of 2 asked for at time 3 is stored as 5.
        return [this](double delay, std::function<void()> block) {
            m_due.push_back({m_now + delay, std::move(block)});
        };
    }
    void advance(double seconds)
    {
        const double until = m_now + seconds;
        for (;;) {
            // Among equal times min_element gives the first one, so blocks due together run in the
            // order they were scheduled.
            auto next = std::min_element(m_due.begin(), m_due.end(),
                                         [](const Due &a, const Due &b) { return a.at < b.at; });
            // The end of the step is included, so advance(2) from 0 runs a block due at exactly 2.
            if (next == m_due.end() || next->at > until)
                break;
            m_now = next->at;
            // The block is moved out and its entry erased before the call, because a block may
            // schedule another one, and a push_back can invalidate the iterator. A block added
            // that way still runs in this advance if it falls due in time.
            std::function<void()> block = std::move(next->block);
            m_due.erase(next);
            block();
        }
        m_now = until;
    }
    double now() const { return m_now; }

private:
    struct Due {
        double at;
        std::function<void()> block;
    };
    double m_now = 0;
    std::vector<Due> m_due;
};

// Each test gets its own manager, while makeCoordinator can replace the coordinator and the clock
// several times over that one store.
class KesSyncUpdateCoordinatorTest : public KesStoreTest {
protected:
    void SetUp() override
    {
        KesStoreTest::SetUp();
        m_manager = std::make_shared<KesCoreDataManager>(QStringLiteral("Kestrix"));
        m_manager->managedObjectContext();
        makeCoordinator();
    }
    /// A new coordinator on a new clock, as after a start of the program.
    void makeCoordinator()
    {
        // The old coordinator goes before the clock that holds its scheduled blocks is replaced.
        // The manager stays, so the store's history carries over to the new coordinator.
        m_coordinator.reset();
        m_clock = ManualClock();
        m_calls.clear();
        // The handler notes the clock's time, so m_calls tells both how often it ran and when.
        m_coordinator = std::make_unique<KesSyncUpdateCoordinator>(
            m_manager, [this] { m_calls.append(m_clock.now()); }, m_clock.scheduler());
    }
    void TearDown() override
    {
        // The coordinator was built on the manager, so it is released first, and both go before
        // the base fixture cleans up.
        m_coordinator.reset();
        m_manager.reset();
        KesStoreTest::TearDown();
    }

    /// Saves one layout row through a context of the store's own with this author.
    void saveAs(const QString &author)
    {
        // A fresh context for every save keeps one author from leaking into the next transaction.
        // The author is set before the save that records it.
        auto context = platform::ObjectContext::create(m_manager->container()->persistentStore());
        context->setTransactionAuthor(author);
        auto row = context->insert<KesdLayoutItem>();
        row->setIdentifier(QStringLiteral("row%1").arg(++m_rows));
        KesErrorPtr error;
        ASSERT_TRUE(context->save(&error)) << text(error);
    }

    ManualClock m_clock;
    std::shared_ptr<KesCoreDataManager> m_manager;
    std::unique_ptr<KesSyncUpdateCoordinator> m_coordinator;
    QList<double> m_calls;
    int m_rows = 0;
};

TEST_F(KesSyncUpdateCoordinatorTest, DebouncesImportsAndRunsOnceAfterStart)
{
    // (time of a notice, author of the transaction saved just before it); then the handler's call times.
    struct Case {
        const char *name;
        QList<std::pair<double, QString>> notices;
        QList<double> calls;
    };
    const QString import = platform::StoreMirror::importTransactionAuthor;
    // The start itself arms an update for 2.0. Imports at 3, 4 and 5 each restart the wait, so a
    // single call follows at 5 + 2 = 7. An import at 1 moves the start's update from 2 to 3 and
    // adds no second call.
    const QList<Case> cases{
        {"start alone", {}, {2.0}},
        {"three imports a second apart", {{3, import}, {4, import}, {5, import}}, {2.0, 7.0}},
        {"an import while the start's update waits", {{1, import}}, {3.0}},
        {"own saves arm nothing", {{3, KesCoreDataManager::kTransactionAuthor}, {4, QString()}}, {2.0}},
        {"the mirror's export arms nothing", {{3, platform::StoreMirror::exportTransactionAuthor}}, {2.0}},
        {"another program's author arms", {{3, QStringLiteral("SomeImporter")}}, {2.0, 5.0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeCoordinator();
        m_coordinator->start();
        for (const auto &[at, author] : c.notices) {
            // Notice times are absolute and advance takes a step, hence the difference. Going to 3
            // runs the start's update at 2 before the row is saved.
            m_clock.advance(at - m_clock.now());
            saveAs(author);
            m_coordinator->handleRemoteChange();
        }
        // Ten seconds outlast the 2-second wait after the last notice, so whatever was armed has
        // run by now.
        m_clock.advance(10);
        EXPECT_EQ(m_calls, c.calls);
        EXPECT_FALSE(m_coordinator->hasPendingUpdate());
    }
}

TEST_F(KesSyncUpdateCoordinatorTest, FollowsTheHistoryAndIgnoresEmptyNotices)
{
    // A transaction before the start gives the history an end for the start to read.
    saveAs(KesCoreDataManager::kTransactionAuthor);
    m_coordinator->start();
    const std::optional<platform::HistoryToken> started = m_coordinator->lastHistoryToken();
    ASSERT_TRUE(started.has_value()) << "the start reads the history's end";
    // This lets the start's own update run, so that a pending update seen further down can only
    // come from a later notice.
    m_clock.advance(3);
    ASSERT_EQ(m_calls.size(), 1);

    // Nothing new: token and timer stay.
    m_coordinator->handleRemoteChange();
    EXPECT_EQ(m_coordinator->lastHistoryToken(), started);
    EXPECT_FALSE(m_coordinator->hasPendingUpdate());

    // The program's own save moves the token without arming.
    saveAs(KesCoreDataManager::kTransactionAuthor);
    m_coordinator->handleRemoteChange();
    EXPECT_NE(m_coordinator->lastHistoryToken(), started);
    EXPECT_FALSE(m_coordinator->hasPendingUpdate());

    // A remote-change notice of the store reaches the coordinator through the main queue.
    saveAs(platform::StoreMirror::importTransactionAuthor);
    // Only the store's notice is posted here and the coordinator is not called directly. Delivery
    // needs the event loop, which pumpUntil runs, while the manual clock stands still and keeps
    // the armed update pending until the advance below.
    platform::NotificationCenter::defaultCenter().post(platform::PersistentStore::remoteChangeNotification,
                                                       this);
    EXPECT_TRUE(kestest::pumpUntil([&] { return m_coordinator->hasPendingUpdate(); }));
    m_clock.advance(2);
    EXPECT_EQ(m_calls.size(), 2);
}

TEST(KesSyncUpdateCoordinatorAuthors, TellsTheProgramsOwnWork)
{
    struct Case {
        QString author;
        bool own;
    };
    // The author has to match as a whole and in its case: a bare "export" or a lower-case
    // "kestrixapp" counts as another's work.
    for (const Case &c : QList<Case>{{QString(), true},
                                     {QStringLiteral("KestrixApp"), true},
                                     {QStringLiteral("NSCloudKitMirroringDelegate.export"), true},
                                     {QStringLiteral("NSCloudKitMirroringDelegate.import"), false},
                                     {QStringLiteral("export"), false},
                                     {QStringLiteral(""), false},
                                     {QStringLiteral("kestrixapp"), false}}) {
        SCOPED_TRACE(c.author.toStdString());
        EXPECT_EQ(KesSyncUpdateCoordinator::isSelfOriginatedAuthor(c.author), c.own);
    }
}

} // namespace
