// From a stored package to an action provider: TypeScript packages stored in a temporary store, built
// into extensions from their rows, asked for menu nodes for an event (static actions, a population
// function, a lazy submenu) and performed in the action phase; and the stored rows that must not run.

#include "../shell/core/KesStoreTestSupport.h"

#include "ExtensionTestSupport.h"
#include "PackageSigning.h"

#include "Kes/extensions/KesExtension.h"
#include "Kes/extensions/KesManagedExtensionBacking.h"
#include "Kes/extensions/KesPackageLoader.h"
#include "Kes/extensions/KesRuntimeFolders.h"
#include "Kes/extensions/KesJSExtensionImplementation.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/shell/core/KesdBlob.h"
#include "Kes/shell/core/KesdPackage.h"
#include "Kes/shell/core/KesdPackageFile.h"

#include <QDir>
#include <QFile>

namespace {

using namespace extensiontest;

/// The registry's part: the newest row of an identifier in the test's context.
class StoreResolver : public KesExtensionEntityResolving {
public:
    explicit StoreResolver(std::shared_ptr<platform::ObjectContext> context) : m_context(std::move(context))
    {}
    std::shared_ptr<KesdPackage> packageEntityWithIdentifier(const QString &identifier) const override
    {
        std::shared_ptr<KesdPackage> newest;
        const auto rows = m_context->fetchObjects<KesdPackage>(KesdPackage::fetchRequest(), nullptr);
        for (const auto &row : rows.value_or(QList<std::shared_ptr<KesdPackage>>())) {
            if (!identifier.isEmpty() && row->identifier() == identifier &&
                (!newest || row->recordIdentifier() > newest->recordIdentifier()))
                newest = row;
        }
        return newest;
    }
    std::shared_ptr<platform::ObjectContext> managedObjectContext() const override { return m_context; }

private:
    std::shared_ptr<platform::ObjectContext> m_context;
};

const QString kStaticModule = QStringLiteral(R"(// #kestrix.name: Shout
// #kestrix.identifier: com.example.shout
export const actions = [
    {title: 'Upper', code(): string { return 'upper ran'; }},
    {separator: true},
    {title: 'More', submenu: [{title: 'Lower', code() { return 'lower ran'; }}]},
];
)");

const QString kDynamicModule = QStringLiteral(R"(// #kestrix.name: Count
// #kestrix.identifier: com.example.count
// #kestrix.entitlements: [dynamic]
export function actions() {
    const made: object[] = [{title: 'Counted', code() { return 'counted'; }}];
    made.push({title: 'Later', submenu() { return [{title: 'Deep', code() { return 'deep ran'; }}]; }});
    return made;
}
)");

class KesStoredExtensionTest : public KesStoreTest {
protected:
    void SetUp() override
    {
        KesStoreTest::SetUp();
        XVDefaults::defaults().setBool(true, KesEnableExtensionDebugKey);
        m_manager->setInMemory(true);
        m_context = m_manager->managedObjectContext();
        m_resolver = std::make_shared<StoreResolver>(m_context);
        KesExtensionStaticConfigLoader::setShared(std::make_shared<KesTamberStaticConfigLoader>());
        KesRuntimeFolders::setRuntimeRootForTesting(m_home + QStringLiteral("/Runtime"));
        KesRuntimeFolders::clearModificationDatesForTesting();
    }
    void TearDown() override
    {
        KesJSQueues::runSyncOnJSQueue([] {});
        KesRuntimeFolders::setRuntimeRootForTesting(QString());
        KesExtensionStaticConfigLoader::setShared(nullptr);
        KesStoreTest::TearDown();
    }

    std::shared_ptr<KesdPackage> store(const KesPackageListingPtr &package,
                                       KesSignaturePolicy policy = KesSignaturePolicyStrict)
    {
        KesErrorPtr error;
        bool inserted = false;
        auto row = KesPackageLoader::upsertExtensionFromPackage(
            package, m_context, &inserted,
            KesPackageInstallContext::contextWithInstallMethod(3, {}, QStringLiteral("Test")), policy,
            &error);
        EXPECT_TRUE(row) << text(error);
        EXPECT_TRUE(m_context->save(&error)) << text(error);
        return row;
    }
    static KesPackageListingPtr tsPackage(const QString &source)
    {
        auto package = std::make_shared<KesPackage>();
        EXPECT_TRUE(package->addEntryWithPath(QStringLiteral("Config.ts"), source.toUtf8(), false));
        return package;
    }
    std::shared_ptr<KesExtension> build(const std::shared_ptr<KesdPackage> &row, KesErrorPtr *error)
    {
        auto made = KesExtension::extensionWithPackageEntity(row, m_resolver, error);
        if (made) {
            m_host = std::make_shared<ItemHost>(made);
            m_services.services->host = m_host;
        }
        return made;
    }
    QList<KesProvidedMenuNodePtr> nodesFor(const std::shared_ptr<KesExtension> &made,
                                           const KesEventPtr &event)
    {
        const auto implementation =
            std::dynamic_pointer_cast<const KesJSExtensionImplementation>(made->implementation());
        EXPECT_TRUE(implementation);
        std::optional<QList<KesProvidedMenuNodePtr>> nodes;
        if (implementation)
            implementation->providedMenuNodes(
                m_host, nullptr, event, [&](const QList<KesProvidedMenuNodePtr> &answer) { nodes = answer; });
        EXPECT_TRUE(kestest::pumpUntil([&] { return nodes.has_value(); }, 30000));
        return nodes.value_or(QList<KesProvidedMenuNodePtr>());
    }
    QString performed(const KesProvidedMenuNodePtr &node, const KesEventPtr &event)
    {
        if (!node || !node->isPerformable())
            return QStringLiteral("(not performable)");
        KesExecutionResultPtr result;
        const KesRuntimeFramePtr frame =
            KesRuntimeFrame::frameWithHost(m_host, KesRuntimePhase::Action, node->title);
        KesJSRuntime::sharedInstance().withFrame(frame, [&] {
            node->execute(event, [&](const KesExecutionResultPtr &answer) { result = answer; });
        });
        EXPECT_TRUE(kestest::pumpUntil([&] { return result != nullptr; }, 30000));
        return result ? result->value().toString() : QString();
    }
    bool logged(const QString &fragment) const
    {
        for (const QString &line : m_log.lines()) {
            if (line.contains(fragment))
                return true;
        }
        return false;
    }

    runtimetest::Watchdog m_watchdog;
    ScopedFakeServices m_services;
    std::unique_ptr<KesCoreDataManager> m_manager = makeManager();
    std::shared_ptr<platform::ObjectContext> m_context;
    std::shared_ptr<StoreResolver> m_resolver;
    std::shared_ptr<ItemHost> m_host;
};

TEST_F(KesStoredExtensionTest, StoredTypeScriptPackagesBecomeMenusThatRun)
{
    const KesEventPtr event = KesEvent::mockEventWithSelectedText(QStringLiteral("some words"), QString());
    KesErrorPtr error;

    const auto shout = build(store(tsPackage(kStaticModule)), &error);
    ASSERT_TRUE(shout) << text(error);
    EXPECT_EQ(shout->identifier(), QStringLiteral("com.example.shout"));
    EXPECT_EQ(shout->contentDigest(), shout->packageEntity()->digest());
    const QList<KesProvidedMenuNodePtr> fixed = nodesFor(shout, event);
    ASSERT_EQ(fixed.size(), 3);
    EXPECT_EQ(fixed[0]->title, QStringLiteral("Upper"));
    EXPECT_EQ(fixed[1]->kind, KesProvidedMenuNode::Kind::Separator);
    ASSERT_EQ(fixed[2]->kind, KesProvidedMenuNode::Kind::Submenu);
    ASSERT_EQ(fixed[2]->children.size(), 1);
    EXPECT_EQ(performed(fixed[0], event), QStringLiteral("upper ran"));
    EXPECT_EQ(performed(fixed[2]->children[0], event), QStringLiteral("lower ran"));

    const auto count = build(store(tsPackage(kDynamicModule)), &error);
    ASSERT_TRUE(count) << text(error);
    const QList<KesProvidedMenuNodePtr> dynamic = nodesFor(count, event);
    ASSERT_EQ(dynamic.size(), 2);
    EXPECT_EQ(dynamic[0]->title, QStringLiteral("Counted"));
    ASSERT_TRUE(dynamic[1]->hasLazyChildren());
    std::optional<QList<KesProvidedMenuNodePtr>> later;
    dynamic[1]->lazyChildren([&](const QList<KesProvidedMenuNodePtr> &children) { later = children; });
    ASSERT_TRUE(kestest::pumpUntil([&] { return later.has_value(); }, 30000));
    ASSERT_EQ(later->size(), 1);
    EXPECT_EQ(performed(later->at(0), event), QStringLiteral("deep ran"));

    // The extension's files are a snapshot readable on any thread; they materialize under the digest.
    const std::optional<QUrl> folder = count->package()->materializedPackageUrl();
    ASSERT_TRUE(folder);
    EXPECT_EQ(QFileInfo(folder->toLocalFile()).fileName(), count->contentDigest());
    EXPECT_TRUE(QFile::exists(folder->toLocalFile() + QStringLiteral("/Config.ts")));
}

TEST_F(KesStoredExtensionTest, DigestRecheckUsesThePackageOrder)
{
    // Sorted with case folding beyond ASCII, "éa.js" comes before "Éb.js"; a byte or ASCII-only order would
    // put "Éb.js" first and rebuild another digest than the one stored at install.
    auto package = std::make_shared<KesPackage>();
    ASSERT_TRUE(package->addEntryWithPath(
        QStringLiteral("Config.json"), R"({"Name": "Accents", "Identifier": "com.example.accents"})", false));
    ASSERT_TRUE(package->addEntryWithPath(QStringLiteral("Éb.js"), "b", false));
    ASSERT_TRUE(package->addEntryWithPath(QStringLiteral("éa.js"), "a", false));
    const auto row = store(package);
    ASSERT_TRUE(row);
    KesErrorPtr error;
    const auto made = build(row, &error);
    ASSERT_TRUE(made) << text(error);
    QStringList paths;
    for (const KesPackageFilePtr &file : made->package()->sortedPackageFiles())
        paths.append(file->path());
    EXPECT_EQ(paths,
              (QStringList{QStringLiteral("Config.json"), QStringLiteral("éa.js"), QStringLiteral("Éb.js")}));

    // Bytes changed behind the store's back no longer give the stored digest: the package is not run.
    for (const auto &file : row->packageFiles()) {
        if (file->path() == u"éa.js")
            file->blob()->setData("changed");
    }
    ASSERT_TRUE(m_context->save(&error)) << text(error);
    EXPECT_FALSE(build(row, &error));
    EXPECT_NE(text(error).find("does not match its digest"), std::string::npos) << text(error);
}

TEST_F(KesStoredExtensionTest, SignedPackageThatNoLongerVerifiesIsNotRun)
{
    using namespace signingtest;
    KesPackageVerifier::setUpKeys(signer().keys());
    const auto row =
        store(signedPackage({{"Config.json", R"({"Name": "Signed", "Identifier": "com.example.signed"})"}},
                            {{"version", "1"}}, true, false));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->sigId(), 2);
    KesErrorPtr error;
    const auto trusted = build(row, &error);
    ASSERT_TRUE(trusted) << text(error);
    EXPECT_TRUE(trusted->trustedForSharedJSContext());
    EXPECT_TRUE(trusted->hasValidSignature());

    // Other keys: the stored signature no longer verifies.
    KesPackageVerifier::setUpKeys(TestSigner().keys());
    EXPECT_FALSE(build(row, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), KesExtension::SignatureNoLongerValidErrorCode);
    EXPECT_NE(text(error).find("no longer verifies"), std::string::npos) << text(error);
    EXPECT_TRUE(logged(QStringLiteral(
        "Stored package signature disagrees with startup verification for com.example.signed")));
    KesPackageVerifier::setUpKeys(KesPackageVerifier::keyDictionaryFromResource());
}

TEST_F(KesStoredExtensionTest, BackingFindsTheNewestRowAgain)
{
    const auto package = tsPackage(kStaticModule);
    const auto first = store(package);
    KesErrorPtr error;
    const auto made = build(first, &error);
    ASSERT_TRUE(made) << text(error);
    const auto second = store(package);
    ASSERT_NE(first, second);
    EXPECT_EQ(made->packageEntity(), first);
    made->adoptCurrentPackageEntity(second);
    EXPECT_EQ(made->packageEntity(), second);
    made->adoptCurrentPackageEntity(first);
    KesPackageLoader::deletePackageRow(first, m_context);
    ASSERT_TRUE(m_context->save(&error)) << text(error);
    EXPECT_EQ(made->packageEntity(), second);
    KesPackageLoader::deletePackageRow(second, m_context);
    ASSERT_TRUE(m_context->save(&error)) << text(error);
    EXPECT_FALSE(made->packageEntity());
    // The extension keeps serving the files it was made from.
    EXPECT_TRUE(made->packageReader()->containsFileWithPath(QStringLiteral("Config.ts")));
}

} // namespace
