// A writer process killed with SIGKILL in the middle of a save leaves a store that opens with the rows
// of every finished save and none of the unfinished one. The writer is this test binary again, started
// with fork() and an immediate exec of itself in writer mode (no thread or Qt work between the two).

#include "StoreTestModel.h"

#include "Platform/notification/NotificationCenter.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using platform::FetchRequest;
using platform::ManagedObjectPtr;
using platform::ObjectContext;

namespace {

constexpr char kWriterPathVariable[] = "KES_STORE_CRASH_WRITER_PATH";
constexpr char kWriterFdVariable[] = "KES_STORE_CRASH_WRITER_FD";
constexpr char kTestName[] = "StoreCrash.KilledWriterLeavesOldOrNewRowsNeverAMix";
// Large enough that a save takes long compared with the time the parent needs to kill.
constexpr int kRowsPerBatch = 5000;
constexpr int kKillDuringBatch = 3;
constexpr int kMaxWriterBatches = 50;
// Only a guard against a writer that never takes the lock; the test does not depend on timing.
constexpr int kMaxLockProbes = 200000;
constexpr useconds_t kLockProbeIntervalUs = 50;
constexpr int kBusyProbesBeforeKill = 20;

void insertBatch(ObjectContext &context, int batch)
{
    const QString padding(64, QLatin1Char('x'));
    for (int i = 0; i < kRowsPerBatch; ++i) {
        ManagedObjectPtr note = context.insertObject(QStringLiteral("Note"));
        note->setValue(QStringLiteral("title"),
                       QStringLiteral("batch %1 row %2 %3").arg(batch).arg(i).arg(padding));
        note->setValue(QStringLiteral("rank"), batch);
    }
}

// The writer: saves batch after batch, announcing each save on the pipe just before it starts.
[[noreturn]] void runWriter(const QString &path, int fd)
{
    KesErrorPtr error;
    auto store = platform::SqlitePersistentStore::open(storetest::fileDescription(path),
                                                       storetest::notesModel(), &error);
    if (!store)
        _exit(2);
    auto context = ObjectContext::create(store);
    for (int batch = 1; batch <= kMaxWriterBatches; ++batch) {
        insertBatch(*context, batch);
        const std::string line = std::to_string(batch) + "\n";
        if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            _exit(3);
        if (!context->save(&error))
            _exit(4);
        context->reset();
    }
    _exit(0);
}

// Whether some connection holds the file's write lock, that is, a save is between BEGIN and COMMIT.
bool writerHoldsTheLock(sqlite3 *probe)
{
    const int code = sqlite3_exec(probe, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (code == SQLITE_OK)
        sqlite3_exec(probe, "ROLLBACK", nullptr, nullptr, nullptr);
    return code == SQLITE_BUSY;
}

// Reads announced batch numbers until `wanted` is announced; false when the pipe ends first.
bool waitForAnnouncement(int fd, int wanted)
{
    std::string buffer;
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        if (c != '\n') {
            buffer.push_back(c);
            continue;
        }
        if (std::atoi(buffer.c_str()) == wanted)
            return true;
        buffer.clear();
    }
}

TEST(StoreCrash, KilledWriterLeavesOldOrNewRowsNeverAMix)
{
    if (qEnvironmentVariableIsSet(kWriterPathVariable))
        runWriter(qEnvironmentVariable(kWriterPathVariable), qEnvironmentVariableIntValue(kWriterFdVariable));

    const QString path = QDir(kestest::makeTempDir()).filePath(QStringLiteral("crash.sqlite"));
    // The old rows, and an observer in this process that must hear of the writer's commits.
    KesErrorPtr error;
    auto watched = platform::SqlitePersistentStore::open(storetest::fileDescription(path, true),
                                                         storetest::notesModel(), &error);
    ASSERT_TRUE(watched) << storetest::errorText(error);
    {
        auto context = ObjectContext::create(watched);
        insertBatch(*context, 0);
        ASSERT_TRUE(context->save(&error)) << storetest::errorText(error);
    }
    std::atomic<bool> heardRemoteCommit{false};
    platform::NotificationObservation observation(
        platform::PersistentStore::remoteChangeNotification, watched.get(),
        [&](const platform::Notification &) { heardRemoteCommit = true; });

    // A plain connection that never waits for a lock: it tells when the writer is inside its transaction.
    sqlite3 *probe = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &probe, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    sqlite3_busy_timeout(probe, 0);

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // Everything the child needs is prepared before fork(): between fork() and exec only dup2, close
    // and execve run.
    const std::string exe = "/proc/self/exe";
    const std::string filter = std::string("--gtest_filter=") + kTestName;
    const std::string pathVariable =
        std::string(kWriterPathVariable) + "=" + QFile::encodeName(path).toStdString();
    const std::string fdVariable = std::string(kWriterFdVariable) + "=3";
    std::vector<char *> argv{const_cast<char *>(exe.c_str()), const_cast<char *>(filter.c_str()), nullptr};
    std::vector<char *> envp;
    for (char **variable = environ; *variable; ++variable)
        envp.push_back(*variable);
    envp.push_back(const_cast<char *>(pathVariable.c_str()));
    envp.push_back(const_cast<char *>(fdVariable.c_str()));
    envp.push_back(nullptr);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(pipeFds[1], 3);
        ::execve(exe.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    ::close(pipeFds[1]);
    // Batches 1 and 2 are committed once batch 3 is announced. The kill comes once batch 3's save has
    // held the write lock for a run of probes: well inside one transaction, with rows already written
    // to it (a save that committed row by row would show here as a lock that keeps coming and going).
    const bool announced = waitForAnnouncement(pipeFds[0], kKillDuringBatch);
    int busyRun = 0;
    for (int attempt = 0; announced && attempt < kMaxLockProbes && busyRun < kBusyProbesBeforeKill;
         ++attempt) {
        busyRun = writerHoldsTheLock(probe) ? busyRun + 1 : 0;
        ::usleep(kLockProbeIntervalUs);
    }
    const bool insideTransaction = busyRun >= kBusyProbesBeforeKill;
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(pipeFds[0]);
    sqlite3_close(probe);
    ASSERT_TRUE(announced) << "the writer ended before announcing batch " << kKillDuringBatch;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    EXPECT_TRUE(kestest::pumpUntil([&] { return heardRemoteCommit.load(); }));
    watched->close();

    // A fresh open recovers from the log the killed writer left behind.
    auto store = platform::SqlitePersistentStore::open(storetest::fileDescription(path),
                                                       storetest::notesModel(), &error);
    ASSERT_TRUE(store) << storetest::errorText(error);
    auto context = ObjectContext::create(store);
    auto rows = context->fetch(FetchRequest(QStringLiteral("Note")), &error);
    ASSERT_TRUE(rows) << storetest::errorText(error);
    QHash<int, int> rowsPerBatch;
    for (const ManagedObjectPtr &row : *rows)
        ++rowsPerBatch[row->value(QStringLiteral("rank")).toInt()];
    const int batches = static_cast<int>(rowsPerBatch.size());
    // Batches 0, 1 and 2 for sure; batch 3 only whole, if its commit got through before the kill.
    EXPECT_TRUE(batches == kKillDuringBatch || batches == kKillDuringBatch + 1) << batches << " batches";
    for (int batch = 0; batch < batches; ++batch)
        EXPECT_EQ(rowsPerBatch.value(batch), kRowsPerBatch) << "batch " << batch;
    const auto history = store->history(std::nullopt, &error);
    ASSERT_TRUE(history) << storetest::errorText(error);
    ASSERT_EQ(history->size(), batches);
    for (const auto &transaction : *history)
        EXPECT_EQ(transaction.changes.size(), kRowsPerBatch);
    EXPECT_TRUE(insideTransaction) << "the writer was never seen holding the lock of one transaction";
    RecordProperty("killedMidSave", batches == kKillDuringBatch ? "yes" : "no (the save had committed)");
    store->close();

    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt *statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)), "ok");
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

} // namespace
