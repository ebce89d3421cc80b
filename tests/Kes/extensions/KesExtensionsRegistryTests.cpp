// The installed-extensions registry over a temporary store: the newest row of an identifier wins,
// extension objects survive reloads that leave their digest alone, a failed rebuild keeps the old
// object, deleted rows leave the registry, and the sweep keeps packages an action used until the cut-off.

#include "../shell/core/KesStoreTestSupport.h"

#include "ExtensionTestSupport.h"
#include "PackageSigning.h"

#include "Kes/actions/core/KesMenuAction.h"
#include "Kes/extensions/KesExtensionConfirmations.h"
#include "Kes/extensions/KesExtensionsRegistry.h"
#include "Kes/extensions/KesResolvedActionItem.h"
#include "Kes/extensions/KesPackageLoader.h"
#include "Kes/extensions/KesPackageVerifier.h"
#include "Kes/extensions/KesRuntimeFolders.h"
#include "Kes/shell/core/KesdLayoutItem.h"
#include "Kes/shell/core/KesdPackage.h"

namespace {

using namespace extensiontest;

QString module(const QString &identifier, const QString &title)
{
    return QStringLiteral("// #kestrix.name: %1\n// #kestrix.identifier: %2\n"
                          "export const actions = [{title: '%1', code(): string { return '%1'; }}];\n")
        .arg(title, identifier);
}

class RefusalRecorder : public KesExtensionsRegistryDelegate {
public:
    void extensionsRegistryDidFailToLoadExtensions(const QStringList &) override {}
    void extensionsRegistryDidRefuseTamperedExtension(const QString &identifier,
                                                      const KesErrorPtr &error) override
    {
        told.append(identifier + QStringLiteral(": ") + (error ? error->localizedDescription() : QString()));
    }
    QStringList told;
};

class KesExtensionsRegistryTest : public KesStoreTest {
protected:
    void SetUp() override
    {
        KesStoreTest::SetUp();
        m_manager->setInMemory(true);
        KesExtensionStaticConfigLoader::setShared(std::make_shared<KesTamberStaticConfigLoader>());
        KesRuntimeFolders::setRuntimeRootForTesting(m_home + QStringLiteral("/Runtime"));
        m_registry = std::make_shared<KesExtensionsRegistry>(m_manager);
        m_context = m_registry->managedObjectContext();
    }
    void TearDown() override
    {
        m_registry.reset();
        KesJSQueues::runSyncOnJSQueue([] {});
        KesRuntimeFolders::setRuntimeRootForTesting(QString());
        KesExtensionStaticConfigLoader::setShared(nullptr);
        KesStoreTest::TearDown();
    }

    static KesPackageListingPtr tsPackage(const QString &source)
    {
        auto package = std::make_shared<KesPackage>();
        EXPECT_TRUE(package->addEntryWithPath(QStringLiteral("Config.ts"), source.toUtf8(), false));
        return package;
    }
    /// A row stored behind the registry's back, as another machine's sync would.
    std::shared_ptr<KesdPackage> storeRow(const QString &source, const QString &recordIdentifier = QString())
    {
        KesErrorPtr error;
        bool inserted = false;
        auto row = KesPackageLoader::upsertExtensionFromPackage(
            tsPackage(source), m_context, &inserted,
            KesPackageInstallContext::contextWithInstallMethod(3, {}, QStringLiteral("Test")),
            KesSignaturePolicyStrict, &error);
        EXPECT_TRUE(row) << (error ? error->localizedDescription().toStdString() : "");
        if (row && !recordIdentifier.isEmpty())
            row->setRecordIdentifier(recordIdentifier);
        EXPECT_TRUE(m_context->save(&error));
        return row;
    }
    void addAction(const QString &providerIdentifier, const QDateTime &trashedAt = QDateTime())
    {
        auto item = m_context->insert<KesdLayoutItem>();
        item->setKind(1);
        item->setProviderIdentifier(providerIdentifier);
        if (trashedAt.isValid())
            item->setTrashedAt(trashedAt);
        ASSERT_TRUE(m_context->save(nullptr));
    }
    qsizetype rowCount(const QString &identifier)
    {
        platform::FetchRequest request = KesdPackage::fetchRequest();
        request.setPredicate(platform::StorePredicate::equal(QStringLiteral("identifier"), identifier));
        return m_context->count(request, nullptr).value_or(-1);
    }
    /// A ULID whose time part is the date (Crockford base 32 of the milliseconds).
    static QString ulidAt(const QDateTime &date, char tail)
    {
        static const char alphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
        quint64 ms = quint64(date.toMSecsSinceEpoch());
        QString time(10, u'0');
        for (int i = 9; i >= 0; --i, ms >>= 5)
            time[i] = QLatin1Char(alphabet[ms & 31]);
        return time + QString(16, QLatin1Char(tail));
    }

    runtimetest::Watchdog m_watchdog;
    platform::ScopedRecordingSystemLog m_log;
    ScopedFakeServices m_services;
    std::shared_ptr<KesCoreDataManager> m_manager = makeManager();
    std::shared_ptr<KesExtensionsRegistry> m_registry;
    std::shared_ptr<platform::ObjectContext> m_context;
};

TEST_F(KesExtensionsRegistryTest, TheNewestRowWinsAndObjectsSurviveUnrelatedReloads)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    storeRow(module("com.example.a", "Old"), ulidAt(now.addSecs(-60), '0'));
    storeRow(module("com.example.a", "New"), ulidAt(now, '0'));
    storeRow(module("com.example.b", "Bee"));
    m_registry->loadInstalledExtensionsFromStore();
    ASSERT_EQ(m_registry->numberOfInstalledExtensions(), 2);
    const KesExtensionPtr a = m_registry->installedExtensionWithIdentifier("com.example.a");
    const KesExtensionPtr b = m_registry->installedExtensionWithIdentifier("com.example.b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->localizedName(), QStringLiteral("New"));
    EXPECT_EQ(m_registry->providerWithIdentifier("com.example.a"), a);

    // A new version of a arrives through sync: unsigned, it waits for the user's confirmation on this
    // machine; confirmed, it replaces a, and b keeps its object.
    const auto newerRow = storeRow(module("com.example.a", "Newer"), ulidAt(now.addSecs(60), '0'));
    m_registry->reloadInstalledExtensions();
    EXPECT_FALSE(m_registry->installedExtensionWithIdentifier("com.example.a"));
    EXPECT_TRUE(m_registry->extensionsAwaitingConfirmation().contains("com.example.a"));
    m_registry->confirmExtension("com.example.a", newerRow->digest());
    EXPECT_NE(m_registry->installedExtensionWithIdentifier("com.example.a"), a);
    EXPECT_EQ(m_registry->installedExtensionWithIdentifier("com.example.a")->localizedName(),
              QStringLiteral("Newer"));
    EXPECT_EQ(m_registry->installedExtensionWithIdentifier("com.example.b"), b);

    // A confirmed version that does not build keeps the old object until the next start (an unconfirmed
    // one is not built before it is confirmed, so it cannot be told from a sound one before).
    const KesExtensionPtr newer = m_registry->installedExtensionWithIdentifier("com.example.a");
    const auto broken =
        storeRow(module("com.example.a", "Broken") + "export const = ;\n", ulidAt(now.addSecs(120), '0'));
    if (broken) {
        KesExtensionConfirmations::setConfirmed("com.example.a", broken->digest());
        m_registry->reloadInstalledExtensions();
        EXPECT_EQ(m_registry->installedExtensionWithIdentifier("com.example.a"), newer);
    }

    // b's last row goes: b leaves the registry.
    const auto rows = m_context->fetchObjects<KesdPackage>(KesdPackage::fetchRequest(), nullptr);
    ASSERT_TRUE(rows);
    for (const auto &row : *rows)
        if (row->identifier() == u"com.example.b")
            KesPackageLoader::deletePackageRow(row, m_context);
    ASSERT_TRUE(m_context->save(nullptr));
    m_registry->reloadInstalledExtensions();
    EXPECT_FALSE(m_registry->installedExtensionWithIdentifier("com.example.b"));
    EXPECT_FALSE(m_registry->packageEntityWithIdentifier(""));
}

TEST_F(KesExtensionsRegistryTest, ASyncedUnsignedExtensionRunsOnlyOnceConfirmedHere)
{
    // What was installed before this machine kept a record of confirmations keeps running.
    ASSERT_FALSE(KesExtensionConfirmations::hasRecord());
    storeRow(module("com.example.old", "Old"));
    m_registry->loadInstalledExtensionsFromStore();
    EXPECT_TRUE(m_registry->installedExtensionWithIdentifier("com.example.old"));
    EXPECT_TRUE(m_registry->extensionsAwaitingConfirmation().isEmpty());

    // Another machine's unsigned extension waits, and so does every changed version of it.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto synced = storeRow(module("com.example.synced", "Synced"), ulidAt(now, '0'));
    m_registry->reloadInstalledExtensions();
    EXPECT_FALSE(m_registry->installedExtensionWithIdentifier("com.example.synced"));
    EXPECT_FALSE(m_registry->providerWithIdentifier("com.example.synced"));
    ASSERT_TRUE(m_registry->extensionsAwaitingConfirmation().contains("com.example.synced"));
    EXPECT_EQ(m_registry->extensionsAwaitingConfirmation().value("com.example.synced")->localizedName(),
              QStringLiteral("Synced"));
    EXPECT_EQ(m_log.lines().filter(QStringLiteral("arrived through sync")).size(), 1);
    m_registry->confirmExtension("com.example.synced", synced->digest());
    EXPECT_TRUE(m_registry->installedExtensionWithIdentifier("com.example.synced"));
    EXPECT_TRUE(m_registry->extensionsAwaitingConfirmation().isEmpty());

    storeRow(module("com.example.synced", "Changed"), ulidAt(now.addSecs(60), '0'));
    m_registry->reloadInstalledExtensions();
    EXPECT_FALSE(m_registry->installedExtensionWithIdentifier("com.example.synced"));
    EXPECT_TRUE(m_registry->extensionsAwaitingConfirmation().contains("com.example.synced"));

    // The record is this machine's: a fresh registry over the same store asks the same.
    auto again = std::make_shared<KesExtensionsRegistry>(m_manager);
    again->loadInstalledExtensionsFromStore();
    EXPECT_TRUE(again->installedExtensionWithIdentifier("com.example.old"));
    EXPECT_TRUE(again->extensionsAwaitingConfirmation().contains("com.example.synced"));

    // An install on this machine went through the installer's questions: it runs.
    KesErrorPtr error;
    ASSERT_TRUE(m_registry->storeExtensionFromPackage(
        tsPackage(module("com.example.local", "Local")),
        KesPackageInstallContext::contextWithInstallMethod(2, {}, {}), &error));
    m_registry->reloadInstalledExtensions();
    EXPECT_TRUE(m_registry->installedExtensionWithIdentifier("com.example.local"));
}

// A waiting unsigned package is held back before any of its code runs: its module's top level (here one
// that throws, so that its evaluation shows in the log) is evaluated only once the user confirmed it.
// A signed package is parsed at load as before, and its failure is seen at once.
TEST_F(KesExtensionsRegistryTest, AWaitingUnsignedPackageIsNotEvaluatedUntilConfirmed)
{
    using namespace signingtest;
    storeRow(module("com.example.old", "Old"));
    m_registry->loadInstalledExtensionsFromStore();
    const QString topLevel = QStringLiteral("throw new Error('top level of %1 ran');\n");
    const auto synced = storeRow(module("com.example.marker", "Marker") + topLevel.arg("marker"));
    KesPackageVerifier::setUpKeys(signer().keys());
    KesErrorPtr error;
    bool inserted = false;
    ASSERT_TRUE(KesPackageLoader::upsertExtensionFromPackage(
        signedPackage(
            {{"Config.ts",
              (module("com.example.signedmarker", "Signed Marker") + topLevel.arg("signed")).toUtf8()}},
            {{"version", "1"}}, true, false),
        m_context, &inserted,
        KesPackageInstallContext::contextWithInstallMethod(3, {}, QStringLiteral("Test")),
        KesSignaturePolicyStrict, &error))
        << (error ? error->localizedDescription().toStdString() : "");
    ASSERT_TRUE(m_context->save(&error));

    m_registry->reloadInstalledExtensions();
    m_registry->reloadInstalledExtensions();
    EXPECT_TRUE(m_log.lines().filter(QStringLiteral("top level of marker ran")).isEmpty())
        << m_log.lines().join('\n').toStdString();
    ASSERT_TRUE(m_registry->extensionsAwaitingConfirmation().contains("com.example.marker"));
    const KesActionProviderPtr standIn =
        m_registry->providerAwaitingConfirmationWithIdentifier("com.example.marker");
    ASSERT_TRUE(standIn);
    EXPECT_EQ(standIn->localizedName(), QStringLiteral("Marker"));
    EXPECT_EQ(standIn->contentDigest(), synced->digest());
    EXPECT_FALSE(m_log.lines().filter(QStringLiteral("top level of signed ran")).isEmpty())
        << "a signed package is parsed at load";

    m_registry->confirmExtension("com.example.marker", synced->digest());
    EXPECT_FALSE(m_log.lines().filter(QStringLiteral("top level of marker ran")).isEmpty())
        << "confirmed, it is parsed";
    EXPECT_FALSE(m_registry->extensionsAwaitingConfirmation().contains("com.example.marker"));
    KesPackageVerifier::setUpKeys(KesPackageVerifier::keyDictionaryFromResource());
}

// While it waits, the popup shows a waiting extension's action through a stand-in: one action named as
// the layout row, marked as needing confirmation, whose press asks for the confirmation and nothing else.
TEST_F(KesExtensionsRegistryTest, AWaitingExtensionStandsInThePopupAsAnActionThatAsksForConfirmation)
{
    storeRow(module("com.example.old", "Old"));
    m_registry->loadInstalledExtensionsFromStore();
    const auto synced = storeRow(module("com.example.synced", "Synced"));
    m_registry->reloadInstalledExtensions();
    QStringList requested;
    m_registry->setConfirmationRequest([&requested](const QString &identifier) { requested << identifier; });

    EXPECT_FALSE(m_registry->providerAwaitingConfirmationWithIdentifier("com.example.old"));
    EXPECT_FALSE(m_registry->providerAwaitingConfirmationWithIdentifier("com.example.unknown"));
    const KesActionProviderPtr standIn =
        m_registry->providerAwaitingConfirmationWithIdentifier("com.example.synced");
    ASSERT_TRUE(standIn);
    EXPECT_EQ(standIn->identifier(), QStringLiteral("com.example.synced"));
    EXPECT_FALSE(std::dynamic_pointer_cast<const KesExtension>(standIn)) << "no extension that could run";
    EXPECT_FALSE(standIn->hasNetworkEntitlement() || standIn->hasScriptEntitlement() ||
                 standIn->trustedForSharedJSContext());

    const auto item = std::make_shared<KesResolvedActionItem>(
        QStringLiteral("row"), QStringLiteral("com.example.synced"), standIn, nullptr,
        QStringLiteral("My Synced"), nullptr, QStringLiteral("My Synced"), QString(), QString(), 1, true);
    KesMenuNodeList nodes;
    standIn->menuNodesForResolvedActionItem(item, nullptr,
                                            [&nodes](const KesMenuNodeList &got) { nodes = got; });
    ASSERT_EQ(nodes.size(), 1);
    const auto action = std::dynamic_pointer_cast<KesMenuAction>(nodes[0]);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->title(), QStringLiteral("My Synced"));
    EXPECT_EQ(action->attentionTip(),
              QStringLiteral("Needs your confirmation before it runs on this computer"));
    action->perform();
    EXPECT_EQ(requested, QStringList{QStringLiteral("com.example.synced")});

    m_registry->confirmExtension("com.example.synced", synced->digest());
    EXPECT_FALSE(m_registry->providerAwaitingConfirmationWithIdentifier("com.example.synced"));
    EXPECT_TRUE(m_registry->providerWithIdentifier("com.example.synced"));
}

// A signed extension whose stored files no longer verify is not run, and the user hears of it once per
// stored package, however often the registry loads.
TEST_F(KesExtensionsRegistryTest, ASignedPackageThatNoLongerVerifiesIsToldOnce)
{
    using namespace signingtest;
    const auto recorder = std::make_shared<RefusalRecorder>();
    m_registry->setDelegate(recorder);
    KesPackageVerifier::setUpKeys(signer().keys());
    KesErrorPtr error;
    bool inserted = false;
    ASSERT_TRUE(KesPackageLoader::upsertExtensionFromPackage(
        signedPackage({{"Config.json", R"({"Name": "Signed Helper", "Identifier": "com.example.signed"})"}},
                      {{"version", "1"}}, true, false),
        m_context, &inserted,
        KesPackageInstallContext::contextWithInstallMethod(3, {}, QStringLiteral("Test")),
        KesSignaturePolicyStrict, &error));
    ASSERT_TRUE(m_context->save(&error));
    storeRow(module("com.example.plain", "Plain"));
    m_registry->loadInstalledExtensionsFromStore();
    EXPECT_TRUE(m_registry->installedExtensionWithIdentifier("com.example.signed"));
    EXPECT_TRUE(recorder->told.isEmpty());

    // Other keys: the stored signature no longer verifies.
    KesPackageVerifier::setUpKeys(TestSigner().keys());
    const auto fresh = std::make_shared<KesExtensionsRegistry>(m_manager);
    fresh->setDelegate(recorder);
    fresh->loadInstalledExtensionsFromStore();
    fresh->loadInstalledExtensionsFromStore();
    EXPECT_FALSE(fresh->installedExtensionWithIdentifier("com.example.signed")) << "it is not run";
    EXPECT_TRUE(fresh->installedExtensionWithIdentifier("com.example.plain"));
    ASSERT_EQ(recorder->told.size(), 1);
    EXPECT_TRUE(recorder->told[0].startsWith(
        "com.example.signed: The extension \"Signed Helper\" was signed when it was installed, but its "
        "signature no longer verifies"))
        << recorder->told[0].toStdString();
    KesPackageVerifier::setUpKeys(KesPackageVerifier::keyDictionaryFromResource());
}

// A synced package recorded as signed whose files no longer verify is refused as at any load, and
// without its module being evaluated on the way.
TEST_F(KesExtensionsRegistryTest, ASyncedSignedPackageThatNoLongerVerifiesIsRefusedUnparsed)
{
    using namespace signingtest;
    const auto recorder = std::make_shared<RefusalRecorder>();
    m_registry->setDelegate(recorder);
    m_registry->loadInstalledExtensionsFromStore();
    KesPackageVerifier::setUpKeys(signer().keys());
    KesErrorPtr error;
    bool inserted = false;
    ASSERT_TRUE(KesPackageLoader::upsertExtensionFromPackage(
        signedPackage({{"Config.ts", (module("com.example.tampered", "Tampered") +
                                      "throw new Error('top level of tampered ran');\n")
                                         .toUtf8()}},
                      {{"version", "1"}}, true, false),
        m_context, &inserted,
        KesPackageInstallContext::contextWithInstallMethod(3, {}, QStringLiteral("Test")),
        KesSignaturePolicyStrict, &error));
    ASSERT_TRUE(m_context->save(&error));
    KesPackageVerifier::setUpKeys(TestSigner().keys());

    m_registry->reloadInstalledExtensions();
    m_registry->reloadInstalledExtensions();
    KesPackageVerifier::setUpKeys(KesPackageVerifier::keyDictionaryFromResource());
    EXPECT_TRUE(m_log.lines().filter(QStringLiteral("top level of tampered ran")).isEmpty())
        << m_log.lines().join('\n').toStdString();
    EXPECT_FALSE(m_registry->installedExtensionWithIdentifier("com.example.tampered"));
    EXPECT_FALSE(m_registry->extensionsAwaitingConfirmation().contains("com.example.tampered"))
        << "nothing to confirm: it is refused";
    ASSERT_EQ(recorder->told.size(), 1);
    EXPECT_TRUE(recorder->told[0].startsWith(
        "com.example.tampered: The extension \"Tampered\" was signed when it was installed, but its "
        "signature no longer verifies"))
        << recorder->told[0].toStdString();
}

TEST_F(KesExtensionsRegistryTest, StoringRegistersAndAFailedStoreRollsBack)
{
    KesErrorPtr error;
    const KesExtensionPtr stored = m_registry->storeExtensionFromPackage(
        tsPackage(module("com.example.c", "Sea")),
        KesPackageInstallContext::contextWithInstallMethod(2, {}, {}), &error);
    ASSERT_TRUE(stored);
    EXPECT_EQ(m_registry->installedExtensionWithIdentifier("com.example.c"), stored);
    EXPECT_EQ(rowCount("com.example.c"), 1);

    EXPECT_FALSE(m_registry->storeExtensionFromPackage(
        tsPackage("not a snippet"), KesPackageInstallContext::contextWithInstallMethod(2, {}, {}), &error));
    EXPECT_TRUE(error);
    EXPECT_FALSE(m_context->hasChanges());
    EXPECT_EQ(m_registry->numberOfInstalledExtensions(), 1);
}

TEST_F(KesExtensionsRegistryTest, TheSweepKeepsUsedPackagesUntilTheCutOff)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime cutoff = now.addDays(-30);
    // Superseded: an older row of d before the row current at the cut-off goes.
    storeRow(module("com.example.d", "D1"), ulidAt(now.addDays(-60), '0'));
    storeRow(module("com.example.d", "D2"), ulidAt(now.addDays(-40), '0'));
    storeRow(module("com.example.d", "D3"), ulidAt(now.addDays(-1), '0'));
    addAction("com.example.d");
    // Unused since its action was trashed after the cut-off: kept. Trashed before it: deleted.
    storeRow(module("com.example.e", "E"), ulidAt(now.addDays(-90), '0'));
    addAction("com.example.e", now.addDays(-2));
    storeRow(module("com.example.f", "F"), ulidAt(now.addDays(-90), '0'));
    addAction("com.example.f", now.addDays(-45));
    // Never used: its install time decides.
    storeRow(module("com.example.g", "G"), ulidAt(now.addDays(-90), '0'));
    storeRow(module("com.example.h", "H"), ulidAt(now.addDays(-1), '0'));

    m_registry->sweepSupersededPackagesBefore(cutoff);
    EXPECT_EQ(rowCount("com.example.d"), 2);
    EXPECT_EQ(rowCount("com.example.e"), 1);
    EXPECT_EQ(rowCount("com.example.f"), 0);
    EXPECT_EQ(rowCount("com.example.g"), 0);
    EXPECT_EQ(rowCount("com.example.h"), 1);
}

} // namespace
