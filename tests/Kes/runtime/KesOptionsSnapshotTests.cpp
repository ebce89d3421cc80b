/*
 * Checks what an options snapshot takes from its host and what can be read from it afterwards. The
 * cases share makeHost(), so the expected identifiers, values and counts follow from the five
 * options it adds. Snapshots taken at public and at full exposure are compared through their
 * identifiers, values and dictionaries. The last two cases leave the main thread: a plain worker
 * may take a snapshot while the main thread keeps pumping, whereas doing so on a script queue has
 * to produce a report.
 */
#include "Kes/runtime/KesOptionsSnapshot.h"

#include "Kes/runtime/KesJSQueues.h"
#include "RuntimeTestSupport.h"
#include "TestHosts.h"

#include "Platform/syslog/fake/RecordingSystemLog.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using runtimetest::RecordedInconsistencies;
using runtimetest::TestHost;
using runtimetest::TestOption;
using runtimetest::Watchdog;

// Options of the three kinds that matter: plain ones, a secret, and one without a value.
std::shared_ptr<TestHost> makeHost()
{
    auto host = std::make_shared<TestHost>(QStringLiteral("options"));
    host->addOption(std::make_shared<TestOption>(QStringLiteral("language"), false), QStringLiteral("de"));
    // The true flag makes this the one option that a public snapshot leaves out.
    host->addOption(std::make_shared<TestOption>(QStringLiteral("apiKey"), true), QStringLiteral("s3cret"));
    host->addOption(std::make_shared<TestOption>(QStringLiteral("verbose"), false), true);
    // An invalid QVariant means no value: the identifier is still listed, but values() skips it.
    host->addOption(std::make_shared<TestOption>(QStringLiteral("unset"), false), QVariant());
    host->addOption(std::make_shared<TestOption>(QStringLiteral("limit"), false), 2.5);
    return host;
}

TEST(KesOptionsSnapshot, ExposureDecidesWhichIdentifiersAndValuesAreTaken)
{
    Watchdog watchdog;
    const auto host = makeHost();
    // The lists are compared in order, so this must follow the order in which makeHost() adds the
    // options.
    const QStringList publicIds{QStringLiteral("language"), QStringLiteral("verbose"),
                                QStringLiteral("unset"), QStringLiteral("limit")};

    const KesOptionsSnapshotPtr publicOnly =
        KesOptionsSnapshot::snapshotFromHost(host, KesOptionsExposure::Public);
    EXPECT_EQ(publicOnly->publicIdentifiers(), publicIds);
    // A public snapshot has no full list at all, rather than a shortened one that could be taken
    // for complete.
    EXPECT_FALSE(publicOnly->allIdentifiers().has_value());
    EXPECT_EQ(publicOnly->values(), (QVariantMap{{QStringLiteral("language"), QStringLiteral("de")},
                                                 {QStringLiteral("verbose"), true},
                                                 {QStringLiteral("limit"), 2.5}}));
    // Asking for a withheld option gives an invalid variant, the same as for an option without a
    // value.
    EXPECT_FALSE(publicOnly->valueForIdentifier(QStringLiteral("apiKey")).isValid());

    const KesOptionsSnapshotPtr all = KesOptionsSnapshot::snapshotFromHost(host, KesOptionsExposure::All);
    EXPECT_EQ(all->publicIdentifiers(), publicIds);
    EXPECT_EQ(all->allIdentifiers(),
              (QStringList{QStringLiteral("language"), QStringLiteral("apiKey"), QStringLiteral("verbose"),
                           QStringLiteral("unset"), QStringLiteral("limit")}));
    EXPECT_EQ(all->valueForIdentifier(QStringLiteral("apiKey")), QVariant(QStringLiteral("s3cret")));
    // Five identifiers less "unset" leave four values.
    EXPECT_EQ(all->values().size(), 4);

    // Coverage goes one way: a full snapshot also serves public readers, a public one does not
    // serve full readers.
    EXPECT_TRUE(publicOnly->coversExposure(KesOptionsExposure::Public));
    EXPECT_FALSE(publicOnly->coversExposure(KesOptionsExposure::All));
    EXPECT_TRUE(all->coversExposure(KesOptionsExposure::Public));
    EXPECT_TRUE(all->coversExposure(KesOptionsExposure::All));

    // Even without a host the result is an object that can be read, not a null pointer: the next
    // line dereferences it.
    const KesOptionsSnapshotPtr none = KesOptionsSnapshot::snapshotFromHost(nullptr, KesOptionsExposure::All);
    EXPECT_TRUE(none->values().isEmpty());
}

TEST(KesOptionsSnapshot, DictionariesStringifyAndNeverLeakSecretsFromAPublicSnapshot)
{
    Watchdog watchdog;
    const auto host = makeHost();
    // The recorder has to be in place before the reads, because the checks below count its lines
    // from zero.
    platform::ScopedRecordingSystemLog log;

    const KesOptionsSnapshotPtr all = KesOptionsSnapshot::snapshotFromHost(host, KesOptionsExposure::All);
    // With stringification on, true becomes "1" and 2.5 becomes "2.5"; "unset" has no entry at
    // all.
    EXPECT_EQ(all->dictionaryForExposure(KesOptionsExposure::All, true),
              (QVariantMap{{QStringLiteral("language"), QStringLiteral("de")},
                           {QStringLiteral("apiKey"), QStringLiteral("s3cret")},
                           {QStringLiteral("verbose"), QStringLiteral("1")},
                           {QStringLiteral("limit"), QStringLiteral("2.5")}}));
    EXPECT_EQ(all->dictionaryForExposure(KesOptionsExposure::Public, false).value(QStringLiteral("verbose")),
              QVariant(true));
    // A full snapshot answers both exposures silently. This check must stay ahead of the
    // public-only read, which adds a line.
    EXPECT_TRUE(log.lines().isEmpty());

    const KesOptionsSnapshotPtr publicOnly =
        KesOptionsSnapshot::snapshotFromHost(host, KesOptionsExposure::Public);
    // Asking for more than the snapshot holds still returns the three public values, and one log
    // line tells of it.
    const QVariantMap asked = publicOnly->dictionaryForExposure(KesOptionsExposure::All, false);
    EXPECT_FALSE(asked.contains(QStringLiteral("apiKey")));
    EXPECT_EQ(asked.size(), 3);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(
        log.lines().first().endsWith(QStringLiteral("Secrets read from a public-only options snapshot")));

    EXPECT_EQ(
        KesOptionsDictionaryForHost(host, KesOptionsExposure::Public, true).value(QStringLiteral("verbose")),
        QVariant(QStringLiteral("1")));
}

TEST(KesOptionsSnapshot, ValuesAreGatheredOnTheMainThread)
{
    Watchdog watchdog;
    const auto host = makeHost();
    std::atomic<bool> done{false};
    KesOptionsSnapshotPtr snapshot;
    // The snapshot is assigned before the flag is set, and the main thread reads it only after the
    // join.
    std::thread worker([&] {
        snapshot = KesOptionsSnapshot::snapshotFromHost(host, KesOptionsExposure::All);
        done = true;
    });
    // The values are gathered on this thread, so it has to keep pumping; a bare join could wait
    // for a worker that is itself waiting for the main thread.
    const bool finished = kestest::pumpUntil([&] { return done.load(); });
    // The join comes before the assertion: ASSERT_TRUE returns on failure, and destroying a thread
    // that is still joinable terminates the process.
    worker.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(snapshot->values().size(), 4);
    EXPECT_EQ(host->valuesReadOffMain(), 0);
}

TEST(KesOptionsSnapshot, TakingOneOnAScriptQueueIsReported)
{
    Watchdog watchdog;
    RecordedInconsistencies reports;
    const auto host = makeHost();
    std::atomic<bool> done{false};
    KesJSQueues::jsQueue()->async([&] {
        KesOptionsSnapshot::snapshotFromHost(host, KesOptionsExposure::Public);
        done = true;
    });
    ASSERT_TRUE(kestest::pumpUntil([&] { return done.load(); }));
    // The whole list is compared, so a second report would fail this as well as a missing one.
    EXPECT_EQ(reports.messages(), QStringList{QStringLiteral("Options snapshot taken on a JS queue")});
}

} // namespace
