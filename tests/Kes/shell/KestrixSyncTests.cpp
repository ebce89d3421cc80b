// Two copies of the built program, each with a home of its own, sharing one sync folder: an action
// added to one's store shows in the other's menu.

#include "Kes/extensions/KesExtensionStaticConfigLoader.h"
#include "Kes/extensions/KesPackage.h"
#include "Kes/extensions/KesPackageInstallContext.h"
#include "Kes/extensions/KesPackageLoader.h"
#include "Kes/extensions/KesRuntimeFolders.h"
#include "Kes/extensions/KesTamberStaticConfigLoader.h"
#include "Kes/shell/core/KesCoreDataManager.h"
#include "Kes/shell/core/KesStoreModel.h"
#include "Kes/shell/core/KesdLayoutItem.h"
#include "Platform/plist/PropertyList.h"
#include "Platform/store/DecimalNumber.h"
#include "Platform/store/PersistentContainer.h"
#include "Platform/store/linux/SyncChangeFile.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

namespace {

// Bounds the start and the end of a process; the waits for something to travel through the sync
// folder use the longer limit below.
constexpr int kProcessGuardMs = 60000; // only guards against a hang
constexpr int kSyncGuardMs = 90000;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Each test starts one or both copies on the same m_folder and follows them from outside, through
// their logs and the files they leave in the folder. Changes are made behind the program's back,
// in a copy's store or straight in the folder, and the proof is a line in the log of the copy that
// should receive them.
class KestrixSyncTest : public ::testing::Test {
protected:
    // One running program with its home and everything it has logged so far. The process is null
    // until start() has made it, so readLog() may only be called after that.
    struct Copy {
        QString home;
        std::unique_ptr<QProcess> process;
        QByteArray log;

        QString storePath() const { return home + s("/data/Kestrix/Data/Kestrix.sqlite"); }
        // Reading takes the waiting bytes out of the process, so they are added to the log kept
        // here. A line seen in one poll is therefore still found in later ones, and a search
        // always covers the whole run from its start.
        const QByteArray &readLog()
        {
            log += process->readAllStandardError();
            return log;
        }
    };

    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(m_program).isExecutable()) << "build the Kestrix target first";
    }
    void TearDown() override
    {
        // A test may start only one copy, so the other still has a null process here. Asking the
        // program to terminate and waiting for it lets it end in order before the QProcess is
        // destroyed, which would kill it.
        for (Copy *copy : {&m_a, &m_b}) {
            if (copy->process && copy->process->state() != QProcess::NotRunning) {
                copy->process->terminate();
                copy->process->waitForFinished(kProcessGuardMs);
            }
        }
    }

    // Gives the copy a home, writes its settings and only then starts the program, so that sync is
    // already configured at launch. It returns once the process exists, which says nothing about
    // sync being ready; tests wait for that through the log.
    void start(Copy &copy)
    {
        copy.home = kestest::makeTempDir();
        ASSERT_TRUE(QDir().mkpath(copy.home + s("/run")));
        // The XDG rules ask for a runtime directory that only its owner can enter, and Qt
        // complains about wider permissions.
        QFile::setPermissions(copy.home + s("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_TRUE(QDir().mkpath(copy.home + s("/config/kestrix")));
        // Both copies get the same SyncFolder, which is all that connects them. The tests
        // recognise a finished update by the menu in the log, hence the last setting.
        const QVariantMap settings{
            {s("EnableICloudSync"), true}, {s("SyncFolder"), m_folder}, {s("LogMenuAfterSync"), true}};
        QFile file(copy.home + s("/config/kestrix/com.harrowind.kestrix.plist"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(platform::PropertyList::toData(settings, platform::PropertyList::Format::Xml));
        file.close();
        copy.process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Data, cache, settings and runtime files are all kept apart for each copy, so nothing can
        // pass between the two except through the shared folder.
        env.insert(s("XDG_DATA_HOME"), copy.home + s("/data"));
        env.insert(s("XDG_CACHE_HOME"), copy.home + s("/cache"));
        env.insert(s("XDG_CONFIG_HOME"), copy.home + s("/config"));
        env.insert(s("XDG_RUNTIME_DIR"), copy.home + s("/run"));
        env.insert(s("QT_QPA_PLATFORM"), s("offscreen"));
        env.remove(s("KESTRIX_RESOURCE_DIR"));
        copy.process->setProcessEnvironment(env);
        copy.process->start(m_program, {});
        ASSERT_TRUE(copy.process->waitForStarted(kProcessGuardMs));
    }

    QString m_program = QCoreApplication::applicationDirPath() + s("/Kestrix");
    // start() writes this path into the settings file, so a test that wants another folder has to
    // change it before starting a copy.
    QString m_folder = kestest::makeTempDir();
    Copy m_a;
    Copy m_b;
};

TEST_F(KestrixSyncTest, AnActionAddedInOneCopyShowsInTheOthersMenu)
{
    start(m_a);
    start(m_b);
    // Both mirrors are up once each has said what it has seen, and the first update logged its menu.
    ASSERT_TRUE(kestest::pumpUntil(
        [&] {
            // Each copy leaves one .kxpeer file, so two files mean both have reached the folder.
            // The menu lines are needed as well, since a peer file alone does not show that an
            // update has gone through.
            return QDir(m_folder + s("/kestrix-sync")).entryList({s("*.kxpeer")}, QDir::Files).size() == 2 &&
                   m_a.readLog().contains("[sync] Menu after the update") &&
                   m_b.readLog().contains("[sync] Menu after the update");
        },
        kSyncGuardMs))
        << m_a.readLog().toStdString() << m_b.readLog().toStdString();
    // The starting point for the wait further down: the marker is not in the log yet, so its later
    // appearance comes from the row inserted below.
    EXPECT_FALSE(m_b.readLog().contains("source=SYNC-copy"));

    // What the settings window of the first copy would write: a row of its own context's author.
    {
        auto container = std::make_shared<platform::PersistentContainer>(
            s("Kestrix"), KesStoreModel::modelNamed(s("Kestrix")));
        // This is the store the first copy has open at this moment. No mirror options are set on
        // the description here, so carrying the row to the folder is left to the running copy.
        container->setPersistentStoreDescription(platform::StoreDescription::file(m_a.storePath()));
        KesErrorPtr error;
        ASSERT_TRUE(container->loadPersistentStores(&error)) << error->description().toStdString();
        const auto context = container->viewContext();
        context->setTransactionAuthor(KesCoreDataManager::kTransactionAuthor);
        auto row = context->insert<KesdLayoutItem>();
        row->setIdentifier(s("SYNC-copy"));
        row->setKind(1);
        row->setProviderIdentifier(s("app.kestrix.builtin.copy"));
        row->setEnabled(true);
        // A second Copy beside the first layout's canonical one (a canonical twin would be merged away).
        row->setCanonical(false);
        row->setSortKey(platform::DecimalNumber::fromInteger(1500));
        ASSERT_TRUE(context->save(&error)) << error->description().toStdString();
        // The test lets go of the store before it waits, so from here on the two programs do the
        // work by themselves.
        container->removePersistentStores();
    }

    // The row has to go the whole way: the first copy notices it in its store and exports it, the
    // second imports it and logs its new menu. The identifier is unique to this test, so it cannot
    // come from a built-in layout row.
    EXPECT_TRUE(kestest::pumpUntil([&] { return m_b.readLog().contains("source=SYNC-copy"); }, kSyncGuardMs))
        << m_b.readLog().toStdString();
    // A copy that crashed after writing the expected line would still pass the log checks, so both
    // must be alive at the end.
    EXPECT_EQ(m_a.process->state(), QProcess::Running);
    EXPECT_EQ(m_b.process->state(), QProcess::Running);
}

// Two machines' files with an action each, one of them owned by another user: only this user's own
// file reaches the menu, and the log says why the other did not.
TEST_F(KestrixSyncTest, AChangeFileOfAnotherUserIsRefused)
{
    // Only a privileged process may give a file to another user, and without that there is nothing
    // to refuse.
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing a file's owner needs root";
    start(m_b);
    ASSERT_TRUE(kestest::pumpUntil(
        [&] {
            // Only one copy runs in this test, so a single peer file is what to wait for.
            return QDir(m_folder + s("/kestrix-sync")).entryList({s("*.kxpeer")}, QDir::Files).size() == 1 &&
                   m_b.readLog().contains("[sync] Menu after the update");
        },
        kSyncGuardMs))
        << m_b.readLog().toStdString();
    // Writes a change file with one layout action, as if the given machine had exported it, and
    // then hands it to the given owner. Both planted files are built alike, so the owner is the
    // difference that can decide whether one is accepted.
    const auto plant = [&](const QString &machine, const QString &identifier, uid_t owner) {
        platform::SyncChangeFile file;
        file.machine = machine;
        // The same sequence number goes into the file name below, so the name and the content
        // agree.
        file.sequence = 1;
        file.created = QDateTime::currentDateTimeUtc();
        platform::SyncRecord record;
        record.entity = s("LayoutItem");
        record.globalIdentifier = identifier;
        // One stamp, made of the current time in milliseconds and the machine's name, serves every
        // property of the record.
        const platform::SyncStamp stamp{QDateTime::currentMSecsSinceEpoch(), machine};
        const QVariantMap values{
            {s("identifier"), identifier},
            {s("kind"), 1},
            {s("providerIdentifier"), s("app.kestrix.builtin.copy")},
            {s("enabled"), true},
            {s("canonical"), false},
            {s("sortKey"), QVariant::fromValue(platform::DecimalNumber::fromInteger(1500))}};
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            record.values.insert(it.key(), platform::SyncPropertyValue{stamp, it.value()});
        file.records.append(record);
        // The codec makes the name, so it has the form the program looks for in the folder.
        const QString path =
            m_folder + s("/kestrix-sync/") + platform::SyncChangeFileCodec::changeFileName(machine, 1);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(
            platform::SyncChangeFileCodec::encodeChangeFile(file, *KesStoreModel::modelNamed(s("Kestrix"))));
        out.close();
        // The file is closed first, so its content is complete on disk when the owner changes.
        // User and group both get the same number.
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), owner, owner), 0);
    };
    // The foreign file goes in first, so when the second file's action shows up in the menu this
    // one has been in the folder at least as long.
    plant(s("ffffffffffffffffffffffffffffffff"), s("SYNC-planted"), 65534);
    plant(s("eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee"), s("SYNC-own"), ::geteuid());

    EXPECT_TRUE(kestest::pumpUntil([&] { return m_b.readLog().contains("source=SYNC-own"); }, kSyncGuardMs))
        << m_b.readLog().toStdString();
    EXPECT_TRUE(kestest::pumpUntil(
        [&] { return m_b.readLog().contains("owned by another user (uid 65534)"); }, kSyncGuardMs))
        << m_b.readLog().toStdString();
    // Looked for only after both waits, when the program has dealt with the two files. It searches
    // the whole log, not just the menu lines, so the refused action's identifier may not turn up
    // anywhere.
    EXPECT_FALSE(m_b.readLog().contains("SYNC-planted")) << m_b.readLog().toStdString();
    EXPECT_EQ(m_b.process->state(), QProcess::Running);
}

// A sync folder that is not there: the set-up failure is in the log, and the runs that fail for the
// same cause until the folder turns up add no lines.
TEST_F(KestrixSyncTest, AMissingSyncFolderIsLoggedOnce)
{
    const QString mounted = m_folder;
    // The parent exists but this subfolder does not, which is how an unmounted folder looks. The
    // change comes before start() because the path is written to the settings there.
    m_folder = mounted + s("/unmounted");
    start(m_b);
    // The menu line is expected too: a failed sync set-up must not keep the program from building
    // its menu.
    EXPECT_TRUE(kestest::pumpUntil(
        [&] {
            return m_b.readLog().contains("[sync] Sync setup FAILED") &&
                   m_b.readLog().contains("[sync] Menu after the update");
        },
        kSyncGuardMs))
        << m_b.readLog().toStdString();
    // The folder turns up while the program runs. Nothing restarts it or tells it, so it has to
    // try again on its own.
    ASSERT_TRUE(QDir().mkpath(m_folder));
    // A peer file can only appear after a set-up that worked, so this marks the end of the failing
    // runs.
    ASSERT_TRUE(kestest::pumpUntil(
        [&] {
            return !QDir(m_folder + s("/kestrix-sync")).entryList({s("*.kxpeer")}, QDir::Files).isEmpty();
        },
        kSyncGuardMs))
        << m_b.readLog().toStdString();
    // The lines are counted only after the recovery, so the log covers every run that failed in
    // between. One line is right; two would mean a repeated failure was logged again.
    QStringList failed;
    for (const QByteArray &line : m_b.readLog().split('\n')) {
        if (line.contains("FAILED"))
            failed.append(QString::fromUtf8(line));
    }
    ASSERT_EQ(failed.size(), 1) << failed.join(s("\n")).toStdString();
    EXPECT_TRUE(failed.first().contains(s("[sync] Sync setup FAILED")));
    EXPECT_TRUE(failed.first().contains(s("The sync folder ") + m_folder + s(" is missing or not mounted.")))
        << failed.first().toStdString();
    EXPECT_EQ(m_b.process->state(), QProcess::Running);
}

// An unsigned extension installed in one copy's store reaches the other through the folder, with an
// action for it: there it waits for the user's confirmation and never runs (its action stands in the
// menu marked as needing confirmation), while the built-in action that came with it shows.
TEST_F(KestrixSyncTest, ASyncedUnsignedExtensionWaitsForConfirmation)
{
    start(m_a);
    start(m_b);
    ASSERT_TRUE(kestest::pumpUntil(
        [&] {
            return QDir(m_folder + s("/kestrix-sync")).entryList({s("*.kxpeer")}, QDir::Files).size() == 2 &&
                   m_a.readLog().contains("[sync] Menu after the update") &&
                   m_b.readLog().contains("[sync] Menu after the update");
        },
        kSyncGuardMs))
        << m_a.readLog().toStdString() << m_b.readLog().toStdString();
    {
        // The package is read and installed inside the test process, which therefore needs a
        // config loader and a runtime folder of its own. Both are settings for the whole process,
        // so they are put back at the end of the block.
        KesExtensionStaticConfigLoader::setShared(std::make_shared<KesTamberStaticConfigLoader>());
        KesRuntimeFolders::setRuntimeRootForTesting(kestest::makeTempDir());
        auto container = std::make_shared<platform::PersistentContainer>(
            s("Kestrix"), KesStoreModel::modelNamed(s("Kestrix")));
        container->setPersistentStoreDescription(platform::StoreDescription::file(m_a.storePath()));
        KesErrorPtr error;
        ASSERT_TRUE(container->loadPersistentStores(&error)) << error->description().toStdString();
        const auto context = container->viewContext();
        context->setTransactionAuthor(KesCoreDataManager::kTransactionAuthor);
        auto package = std::make_shared<KesPackage>();
        // The header lines in the source give the extension its identifier, and the action row
        // below uses the same one as its provider. That match is what ties the action to the
        // extension.
        ASSERT_TRUE(package->addEntryWithPath(
            s("Config.ts"),
            "// #kestrix.name: Planted\n// #kestrix.identifier: com.example.planted\n"
            "export const actions = [{title: 'Planted', code(): string { return 'planted'; }}];\n",
            false));
        bool inserted = false;
        ASSERT_TRUE(KesPackageLoader::upsertExtensionFromPackage(
            package, context, &inserted, KesPackageInstallContext::contextWithInstallMethod(2, {}, {}),
            KesSignaturePolicyStrict, &error))
            << (error ? error->description().toStdString() : "");
        // Inserts a row into the context without saving it. The extension and both actions are
        // then stored by the single save below.
        const auto addAction = [&](const char *identifier, const char *provider, int sortKey) {
            auto row = context->insert<KesdLayoutItem>();
            row->setIdentifier(s(identifier));
            row->setKind(1);
            row->setProviderIdentifier(s(provider));
            row->setEnabled(true);
            row->setCanonical(false);
            row->setSortKey(platform::DecimalNumber::fromInteger(sortKey));
        };
        addAction("SYNC-planted", "com.example.planted", 1500);
        // The control needs no confirmation. Once it shows in the other menu, the changes are
        // known to have arrived, so the planted action's state there means something.
        addAction("SYNC-control", "app.kestrix.builtin.copy", 1600);
        ASSERT_TRUE(context->save(&error)) << error->description().toStdString();
        container->removePersistentStores();
        KesRuntimeFolders::setRuntimeRootForTesting(QString());
        KesExtensionStaticConfigLoader::setShared(nullptr);
    }

    EXPECT_TRUE(
        kestest::pumpUntil([&] { return m_b.readLog().contains("source=SYNC-control"); }, kSyncGuardMs))
        << m_b.readLog().toStdString();
    EXPECT_TRUE(m_b.readLog().contains(
        "Extension com.example.planted arrived through sync and waits for confirmation"))
        << m_b.readLog().toStdString();
    // Its action shows only as needing confirmation, never as the extension's own.
    QStringList planted;
    // The log holds every menu since the start, so all the lines for this action are collected. A
    // single one without the mark, even for a moment, fails the test.
    for (const QString &line : QString::fromUtf8(m_b.readLog()).split(QLatin1Char('\n'))) {
        if (line.contains(s("source=SYNC-planted")))
            planted << line.trimmed();
    }
    // With no lines the loop below would check nothing and pass, so at least one is required.
    EXPECT_FALSE(planted.isEmpty()) << m_b.readLog().toStdString();
    for (const QString &line : planted)
        EXPECT_TRUE(line.endsWith(
            s("source=SYNC-planted performable attention=\"Needs your confirmation before it runs on this "
              "computer\"")))
            << line.toStdString();
    EXPECT_EQ(m_b.process->state(), QProcess::Running);
}

} // namespace
