// From a stored package to an action provider: TypeScript packages stored in a temporary store, built
// into extensions from their rows, asked for menu nodes for an event (static actions, a population
// function, a lazy submenu) and performed in the action phase; and the stored rows that must not run.

#include "../runtime/LoopbackHttpServer.h"
#include "../shell/core/KesStoreTestSupport.h"

#include "ExtensionTestSupport.h"
#include "PackageSigning.h"

#include "Kes/extensions/KesExtension.h"
#include "Kes/extensions/KesExtensionUpdater.h"
#include "Kes/extensions/KesManagedExtensionBacking.h"
#include "Kes/extensions/KesPackageLoader.h"
#include "Kes/extensions/KesProviderProvenance.h"
#include "Kes/extensions/KesRuntimeFolders.h"
#include "Kes/extensions/KesJSExtensionImplementation.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/shell/core/KesdBlob.h"
#include "Kes/shell/core/KesdPackage.h"
#include "Kes/shell/core/KesdPackageFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

using namespace extensiontest;

/// The registry's part: the newest row of an identifier in the test's context.
class StoreResolver : public KesExtensionEntityResolving {
public:
    explicit StoreResolver(std::shared_ptr<platform::ObjectContext> context) : m_context(std::move(context))
    {}
    // Fetches afresh on every call, so rows added or deleted since the last call change the
    // answer. Null means no match: an empty identifier, a fetch that gave no list, or no row with
    // that identifier.
    std::shared_ptr<KesdPackage> packageEntityWithIdentifier(const QString &identifier) const override
    {
        std::shared_ptr<KesdPackage> newest;
        const auto rows = m_context->fetchObjects<KesdPackage>(KesdPackage::fetchRequest(), nullptr);
        for (const auto &row : rows.value_or(QList<std::shared_ptr<KesdPackage>>())) {
            // Several rows may carry one identifier. The highest record identifier wins whatever
            // order the fetch returns: rows 4 and 7 give 7.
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

// `actions` is a plain array here. The type annotation on the first `code` makes this TypeScript,
// and the header comment lines supply name and identifier, since the package has no other file.
// The first test indexes the three entries by position, so their order matters.
const QString kStaticModule = QStringLiteral(R"(// #kestrix.name: Shout
// #kestrix.identifier: com.example.shout
export const actions = [
    {title: 'Upper', code(): string { return 'upper ran'; }},
    {separator: true},
    {title: 'More', submenu: [{title: 'Lower', code() { return 'lower ran'; }}]},
];
)");

// Here `actions` is a function, and so is the submenu of 'Later': script has to be called once for
// the two top nodes and once more for 'Deep'.
const QString kDynamicModule = QStringLiteral(R"(// #kestrix.name: Count
// #kestrix.identifier: com.example.count
// #kestrix.entitlements: [dynamic]
export function actions() {
    const made: object[] = [{title: 'Counted', code() { return 'counted'; }}];
    made.push({title: 'Later', submenu() { return [{title: 'Deep', code() { return 'deep ran'; }}]; }});
    return made;
}
)");

// The helpers form a chain: store() saves a row, build() makes an extension of it, nodesFor() gets
// its menu and performed() runs one node. The last two use m_host, which each successful build()
// replaces, so finish with one extension's nodes before building the next.
class KesStoredExtensionTest : public KesStoreTest {
protected:
    void SetUp() override
    {
        KesStoreTest::SetUp();
        XVDefaults::defaults().setBool(true, KesEnableExtensionDebugKey);
        // Chosen before the context is first asked for. The resolver then shares that same
        // context, so its fetches look where store() puts its rows.
        m_manager->setInMemory(true);
        m_context = m_manager->managedObjectContext();
        m_resolver = std::make_shared<StoreResolver>(m_context);
        KesExtensionStaticConfigLoader::setShared(std::make_shared<KesTamberStaticConfigLoader>());
        // Materialized packages go below the test's own home directory. The loader above, this
        // root and the modification dates are static state that outlives one test, so they are set
        // anew here, and TearDown gives the loader and the root back.
        KesRuntimeFolders::setRuntimeRootForTesting(m_home + QStringLiteral("/Runtime"));
        KesRuntimeFolders::clearModificationDatesForTesting();
    }
    void TearDown() override
    {
        // An empty task run synchronously acts as a barrier: script work queued ahead of it is
        // finished before the folders and the loader it may use are reset.
        KesJSQueues::runSyncOnJSQueue([] {});
        KesRuntimeFolders::setRuntimeRootForTesting(QString());
        KesExtensionStaticConfigLoader::setShared(nullptr);
        KesStoreTest::TearDown();
    }

    // Returns null if the upsert fails, with the failure already recorded. The checks are EXPECT
    // because gtest's ASSERT macros cannot be used in a function that returns a value, so callers
    // must test the row themselves before using it.
    std::shared_ptr<KesdPackage> store(const KesPackageListingPtr &package,
                                       KesSignaturePolicy policy = KesSignaturePolicyStrict)
    {
        KesErrorPtr error;
        bool inserted = false;
        // The method number 3 and the name "Test" come back in the provenance test as
        // KesInstallMethod::File and as the origin reference.
        auto row = KesPackageLoader::upsertExtensionFromPackage(
            package, m_context, &inserted,
            KesPackageInstallContext::contextWithInstallMethod(3, {}, QStringLiteral("Test")), policy,
            &error);
        EXPECT_TRUE(row) << text(error);
        EXPECT_TRUE(m_context->save(&error)) << text(error);
        return row;
    }
    // One file, Config.ts, is the whole package. Passing the same source again makes a separate
    // package object, so a test that needs to store the very same one twice has to keep it.
    static KesPackageListingPtr tsPackage(const QString &source)
    {
        auto package = std::make_shared<KesPackage>();
        EXPECT_TRUE(package->addEntryWithPath(QStringLiteral("Config.ts"), source.toUtf8(), false));
        return package;
    }
    // On success the new host is put both in m_host and in the fake services, so both refer to the
    // extension just built. On failure the result is null, `error` tells why and the previous host
    // stays in place.
    std::shared_ptr<KesExtension> build(const std::shared_ptr<KesdPackage> &row, KesErrorPtr *error)
    {
        auto made = KesExtension::extensionWithPackageEntity(row, m_resolver, error);
        if (made) {
            m_host = std::make_shared<ItemHost>(made);
            m_services.services->host = m_host;
        }
        return made;
    }
    // Waits for the asynchronous answer, at most 30 seconds. An empty list is returned on failure
    // as well as for an empty menu, so callers assert the size before they index into it.
    QList<KesProvidedMenuNodePtr> nodesFor(const std::shared_ptr<KesExtension> &made,
                                           const KesEventPtr &event)
    {
        const auto implementation =
            std::dynamic_pointer_cast<const KesJSExtensionImplementation>(made->implementation());
        EXPECT_TRUE(implementation);
        // The optional keeps "no answer yet" apart from "answered with no nodes"; a bare list
        // could not tell the pump when to stop.
        std::optional<QList<KesProvidedMenuNodePtr>> nodes;
        if (implementation)
            implementation->providedMenuNodes(
                m_host, nullptr, event, [&](const QList<KesProvidedMenuNodePtr> &answer) { nodes = answer; });
        EXPECT_TRUE(kestest::pumpUntil([&] { return nodes.has_value(); }, 30000));
        return nodes.value_or(QList<KesProvidedMenuNodePtr>());
    }
    // Gives the node's result as text. A null node or one that cannot be performed yields a marker
    // string instead of a crash, so the caller's comparison fails with a readable message.
    QString performed(const KesProvidedMenuNodePtr &node, const KesEventPtr &event)
    {
        if (!node || !node->isPerformable())
            return QStringLiteral("(not performable)");
        KesExecutionResultPtr result;
        const KesRuntimeFramePtr frame =
            KesRuntimeFrame::frameWithHost(m_host, KesRuntimePhase::Action, node->title);
        // The frame, in the action phase and named after the node, surrounds the call that starts
        // the node. The result may arrive during that call or later, and the pump below copes with
        // both.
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

    // Declared first, so of the members here it is constructed first and destroyed last, and it is
    // in place while the others are made and torn down.
    runtimetest::Watchdog m_watchdog;
    ScopedFakeServices m_services;
    // Made during construction, before SetUp runs. The context and the resolver are declared after
    // it and so are released before it.
    std::unique_ptr<KesCoreDataManager> m_manager = makeManager();
    std::shared_ptr<platform::ObjectContext> m_context;
    std::shared_ptr<StoreResolver> m_resolver;
    std::shared_ptr<ItemHost> m_host;
};

// Follows both modules from package to performed node. All of Shout's nodes are performed before
// Count is built, because that build replaces the host they run with.
TEST_F(KesStoredExtensionTest, StoredTypeScriptPackagesBecomeMenusThatRun)
{
    const KesEventPtr event = KesEvent::mockEventWithSelectedText(QStringLiteral("some words"), QString());
    KesErrorPtr error;

    const auto shout = build(store(tsPackage(kStaticModule)), &error);
    ASSERT_TRUE(shout) << text(error);
    EXPECT_EQ(shout->identifier(), QStringLiteral("com.example.shout"));
    // The digest the extension works out for its files has to equal the one saved in the row at
    // install.
    EXPECT_EQ(shout->contentDigest(), shout->packageEntity()->digest());
    const QList<KesProvidedMenuNodePtr> fixed = nodesFor(shout, event);
    ASSERT_EQ(fixed.size(), 3);
    EXPECT_EQ(fixed[0]->title, QStringLiteral("Upper"));
    EXPECT_EQ(fixed[1]->kind, KesProvidedMenuNode::Kind::Separator);
    // ASSERT and not EXPECT: children[0] is used below, and carrying on with another kind of node
    // or an empty submenu would read past the end of the list.
    ASSERT_EQ(fixed[2]->kind, KesProvidedMenuNode::Kind::Submenu);
    ASSERT_EQ(fixed[2]->children.size(), 1);
    EXPECT_EQ(performed(fixed[0], event), QStringLiteral("upper ran"));
    EXPECT_EQ(performed(fixed[2]->children[0], event), QStringLiteral("lower ran"));

    const auto count = build(store(tsPackage(kDynamicModule)), &error);
    ASSERT_TRUE(count) << text(error);
    const QList<KesProvidedMenuNodePtr> dynamic = nodesFor(count, event);
    ASSERT_EQ(dynamic.size(), 2);
    EXPECT_EQ(dynamic[0]->title, QStringLiteral("Counted"));
    // A submenu given as a function arrives without its children. They are requested separately
    // through lazyChildren, which answers by callback just as the menu itself does.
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
    // The two script files are added in the reverse of the expected order, so keeping insertion
    // order would not pass either. In UTF-8 "É" is C3 89 and "é" is C3 A9, which is why a byte
    // order puts "Éb.js" first; with case folded the first letters are equal and "a" before "b"
    // decides.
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
        // Only the blob's bytes change, from "a" to "changed". The test leaves the digest in the
        // row as it was, so the next build compares new contents with the old digest and must
        // return null.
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
    // The verifier's keys are static state, not part of the fixture. They are set before the
    // package is stored because the strict policy of store() checks against them, and the last
    // line of the test puts the keys from the resource back.
    KesPackageVerifier::setUpKeys(signer().keys());
    const auto row =
        store(signedPackage({{"Config.json", R"({"Name": "Signed", "Identifier": "com.example.signed"})"}},
                            {{"version", "1"}}, true, false));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->sigId(), 2);
    KesErrorPtr error;
    const auto trusted = build(row, &error);
    ASSERT_TRUE(trusted) << text(error);
    // Trust for the shared script context and a valid signature are checked on an extension built
    // from the stored row, not on the package that was handed to the store.
    EXPECT_TRUE(trusted->trustedForSharedJSContext());
    EXPECT_TRUE(trusted->hasValidSignature());

    // Other keys: the stored signature no longer verifies.
    KesPackageVerifier::setUpKeys(TestSigner().keys());
    // The row is the same as in the successful build above and nothing in the store has changed.
    // Only the keys differ, so this shows that the signature is verified again at build time and
    // the earlier verdict saved with the row is not enough.
    EXPECT_FALSE(build(row, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), KesExtension::SignatureNoLongerValidErrorCode);
    EXPECT_NE(text(error).find("no longer verifies"), std::string::npos) << text(error);
    // The disagreement is also logged with the identifier, so the log tells which stored package
    // was turned down.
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
    // Storing the same package again adds a second row and does not reuse the first; the rest of
    // the test depends on having two rows with one identifier.
    const auto second = store(package);
    ASSERT_NE(first, second);
    // A newer row alone does not move the extension: as long as its own row exists it stays there,
    // until it is told to adopt another.
    EXPECT_EQ(made->packageEntity(), first);
    made->adoptCurrentPackageEntity(second);
    EXPECT_EQ(made->packageEntity(), second);
    // Back to the older row before that row is deleted. Deleting a row the extension does not use
    // would say nothing about how it finds a replacement.
    made->adoptCurrentPackageEntity(first);
    KesPackageLoader::deletePackageRow(first, m_context);
    ASSERT_TRUE(m_context->save(&error)) << text(error);
    // With its row gone, the extension arrives at the newest remaining row of the same identifier.
    // Once that is deleted too, the answer is null and not a stale row.
    EXPECT_EQ(made->packageEntity(), second);
    KesPackageLoader::deletePackageRow(second, m_context);
    ASSERT_TRUE(m_context->save(&error)) << text(error);
    EXPECT_FALSE(made->packageEntity());
    // The extension keeps serving the files it was made from.
    EXPECT_TRUE(made->packageReader()->containsFileWithPath(QStringLiteral("Config.ts")));
}

// Provenance and updates of stored extensions, signed as the directory signs them or not.
class KesStoredProvenanceTest : public KesStoredExtensionTest {
protected:
    void SetUp() override
    {
        KesStoredExtensionTest::SetUp();
        KesPackageVerifier::setUpKeys(signingtest::signer().keys());
    }
    // Restoring the keys here and not at the end of each test means it also happens when an ASSERT
    // leaves a test early.
    void TearDown() override
    {
        KesPackageVerifier::setUpKeys(KesPackageVerifier::keyDictionaryFromResource());
        KesStoredExtensionTest::TearDown();
    }
    // Stores and builds a signed package with a single Config.json, in which the identifier also
    // serves as the name. The metadata is what varies between callers: whether it holds a
    // shortcode decides the origin, and its version is what the updater compares. Null on failure,
    // already recorded.
    std::shared_ptr<KesExtension> signedExtension(const QString &identifier, const QVariantMap &metadata)
    {
        const QString config = QStringLiteral(R"({"Name": "%1", "Identifier": "%1"})").arg(identifier);
        KesErrorPtr error;
        auto made = build(
            store(signingtest::signedPackage({{"Config.json", config.toUtf8()}}, metadata, true, false)),
            &error);
        EXPECT_TRUE(made) << text(error);
        return made;
    }
};

TEST_F(KesStoredProvenanceTest, OriginAndTrustComeFromTheStoredRow)
{
    // Three origins side by side: signed with a shortcode, signed without one, and not signed. The
    // provenance calls below must tell them apart from the rows alone.
    const auto directory = signedExtension("com.example.dir", {{"shortcode", "a bc"}, {"version", "1.4"}});
    const auto developer = signedExtension("com.example.dev", {{"version", "3"}});
    KesErrorPtr error;
    const auto unsigned_ = build(store(tsPackage(kStaticModule)), &error);
    ASSERT_TRUE(directory && developer && unsigned_) << text(error);

    auto p = KesProviderProvenance::provenanceForProvider(directory, directory->identifier());
    EXPECT_EQ(p.originKind, KesProviderOriginKind::Directory);
    EXPECT_EQ(p.verificationKind, KesProviderVerificationKind::Verified);
    EXPECT_EQ(p.version, QStringLiteral("1.4"));
    // Compared in fully encoded form, because the default text of a QUrl may show the space
    // decoded. The shortcode "a bc" becomes "a%20bc".
    EXPECT_TRUE(p.originURL.toString(QUrl::FullyEncoded).endsWith(QStringLiteral("/extensions/x/a%20bc")))
        << p.originURL.toString().toStdString();
    EXPECT_TRUE(p.hasInstallationRecord);
    EXPECT_TRUE(p.installationDate.isValid());
    EXPECT_EQ(p.installationMethod, KesInstallMethod::File);
    EXPECT_EQ(p.sourceKind, KesProviderSourceKind::FileOrPackage);
    EXPECT_EQ(p.originReference, QStringLiteral("Test")); // no file name recorded: the package name

    p = KesProviderProvenance::provenanceForProvider(developer, developer->identifier());
    EXPECT_EQ(p.originKind, KesProviderOriginKind::DeveloperSigned);
    EXPECT_TRUE(p.version.isNull()); // a version without a shortcode is not the directory's
    EXPECT_FALSE(p.originURL.isValid());

    p = KesProviderProvenance::provenanceForProvider(unsigned_, unsigned_->identifier());
    EXPECT_EQ(p.originKind, KesProviderOriginKind::UserGenerated);
    EXPECT_EQ(p.verificationKind, KesProviderVerificationKind::Unsigned);

    // No provider object is passed, so the identifier alone has to lead to the built-in origin.
    // Nothing was installed, hence no installation record.
    p = KesProviderProvenance::provenanceForProvider(nullptr, QStringLiteral("app.kestrix.builtin.copy"));
    EXPECT_EQ(p.originKind, KesProviderOriginKind::BuiltIn);
    EXPECT_EQ(p.verificationKind, KesProviderVerificationKind::Verified);
    EXPECT_FALSE(p.hasInstallationRecord);

    // A row deleted meanwhile: nothing is known.
    KesPackageLoader::deletePackageRow(unsigned_->packageEntity(), m_context);
    // This identifier was stored just once, so after the save no other row can take its place. The
    // extension object is still alive, but its provenance falls back to Unknown.
    ASSERT_TRUE(m_context->save(&error)) << text(error);
    p = KesProviderProvenance::provenanceForProvider(unsigned_, unsigned_->identifier());
    EXPECT_EQ(p.originKind, KesProviderOriginKind::Unknown);
    EXPECT_FALSE(p.hasInstallationRecord);

    // A shortcode cannot add path segments to the page address.
    EXPECT_TRUE(KesProviderProvenance::publicURLForDirectoryShortcode(QStringLiteral("../x/y"))
                    .toString(QUrl::FullyEncoded)
                    .endsWith(QStringLiteral("/extensions/x/..%2Fx%2Fy")));
    // Without a shortcode there is no page, and the answer is an invalid URL instead of the
    // address of the bare directory.
    EXPECT_FALSE(KesProviderProvenance::publicURLForDirectoryShortcode(QString()).isValid());
}

TEST(KesExtensionUpdaterCandidates, NewerCompatibleEntriesOfInstalledExtensionsOnly)
{
    // "2.9" and "2.10" tell numeric comparison from text comparison: by number 2.10 is newer, as
    // text it would sort first. The empty version of "dev" stands for an extension installed
    // without one.
    const QMap<QString, QString> installed{
        {"a", "2.9"}, {"b", "2.10"}, {"c", "1"}, {"dev", ""}, {"far", "1"}};
    const QVariantList list{
        QVariantMap{{"identifier", "a"}, {"version", "2.10"}, {"download", "files/a.zip"}}, // newer
        QVariantMap{{"identifier", "b"}, {"version", "2.9"}, {"download", "b.zip"}},        // older
        QVariantMap{{"identifier", "c"}, {"version", "1"}, {"download", "c.zip"}},          // equal
        QVariantMap{{"identifier", "dev"}, {"version", "0.1"}, {"download", "https://x.test/d.zip"}},
        QVariantMap{
            {"identifier", "far"}, {"version", "2"}, {"download", "f.zip"}, {"kestrixVersion", 99999}},
        QVariantMap{{"identifier", "other"}, {"version", "9"}, {"download", "o.zip"}}, // not installed
        QVariantMap{{"identifier", "a"}, {"version", ""}, {"download", "x.zip"}},      // no version
        QVariant(QStringLiteral("not an object")),
    };
    // 100 is the program version the entries are measured against, so "far", which asks for 99999,
    // drops out. Relative downloads resolve against the manifest address: "files/a.zip" replaces
    // "manifest.json?x=1" and keeps the "/ext/" folder.
    const QList<KesExtensionUpdateEntry> candidates = KesExtensionUpdater::candidatesFromList(
        list, installed, QUrl("https://updates.test/ext/manifest.json?x=1"), 100);
    ASSERT_EQ(candidates.size(), 2);
    EXPECT_EQ(candidates[0].identifier, QStringLiteral("a"));
    EXPECT_EQ(candidates[0].downloadURL, QUrl("https://updates.test/ext/files/a.zip"));
    // An entry that names no required program version reads as 0, which the 100 passed in
    // satisfies.
    EXPECT_EQ(candidates[0].kestrixVersion, 0);
    EXPECT_EQ(candidates[1].identifier, QStringLiteral("dev")); // no installed version: always older

    // Valid JSON of the wrong shape, a bare array or an "extensions" that is not a list, is
    // refused and not taken for an empty manifest.
    EXPECT_FALSE(KesExtensionUpdater::manifestListFromData("[1]"));
    EXPECT_FALSE(KesExtensionUpdater::manifestListFromData("{\"extensions\": 3}"));
    // The header name is matched whatever its case: lower case here, "ETag" in the tests below.
    // The quotes belong to the tag and are kept, since it is sent back as it came.
    EXPECT_EQ(KesExtensionUpdater::etagFromHeaders(QVariantMap{{"etag", "\"v1\""}}),
              QStringLiteral("\"v1\""));
}

TEST_F(KesStoredProvenanceTest, UpdaterRecordsOrInstallsWhatTheManifestOffers)
{
    const auto a = signedExtension("com.example.a", {{"shortcode", "a"}, {"version", "1.0"}});
    const auto b = signedExtension("com.example.b", {{"shortcode", "b"}, {"version", "1.0"}});
    KesErrorPtr error;
    const auto unsigned_ = build(store(tsPackage(kStaticModule)), &error);
    ASSERT_TRUE(a && b && unsigned_);
    XVDefaults::defaults().setObject(QStringLiteral("https://updates.test/m.json"),
                                     QStringLiteral("ExtensionUpdateOverrideURL"));

    struct Request {
        QUrl url;
        QVariantMap headers;
    };
    QList<Request> requests;
    QStringList installedZips;
    // Offers a newer version for all three providers. The third, com.example.shout, is the
    // unsigned one, and the counts below show that its entry is ignored even at version 9.
    const QByteArray manifest = R"({"extensions": [
        {"identifier": "com.example.a", "version": "1.1", "download": "a.zip"},
        {"identifier": "com.example.b", "version": "2.0", "download": "b.zip"},
        {"identifier": "com.example.shout", "version": "9", "download": "s.zip"}]})";
    KesExtensionUpdater::Seams seams;
    // Stands in for the network and calls the completion before it returns. It also checks that
    // the manifest and the downloads are each requested with their own size limit.
    seams.fetch = [&](const QUrl &url, const QVariantMap &headers, qint64 maxBytes,
                      KesExtensionUpdater::Completion completion) {
        EXPECT_EQ(maxBytes, url.path() == QLatin1String("/m.json") ? KesExtensionUpdater::kMaxManifestBytes
                                                                   : KesExtensionUpdater::kMaxDownloadBytes);
        requests.append({url, headers});
        // A request that carries the tag gets a 304 with an empty body, so the updater can only go
        // on with the manifest it kept from the first answer.
        if (url.path() == QLatin1String("/m.json"))
            completion(headers.contains("If-None-Match") ? 304 : 200,
                       headers.contains("If-None-Match") ? "" : manifest, QVariantMap{{"ETag", "\"m1\""}});
        else if (url.path() == QLatin1String("/a.zip"))
            completion(500, QByteArray(), std::nullopt); // the first download fails
        else
            completion(200, "zip of " + url.path().toUtf8(), std::nullopt);
    };
    // Reports success without touching the store, so the rows of both signed extensions stay at
    // version 1.0 throughout the test.
    seams.installSigned = [&](const QByteArray &zip, const KesExtensionUpdateEntry &, KesErrorPtr *) {
        installedZips << QString::fromUtf8(zip);
        return true;
    };
    QStringList didInstall;
    const auto updater = std::make_shared<KesExtensionUpdater>(
        nullptr,
        [&] {
            return QList<KesActionProviderPtr>{a, b, unsigned_};
        },
        [&](const QStringList &identifiers) { didInstall = identifiers; }, seams);
    // Until the check has made the requests expected and ended.
    const auto settled = [&](qsizetype expectedRequests) {
        // Both conditions are needed: the updater is also idle before a check has begun, and the
        // last expected request can be counted while its answer is still being handled.
        return kestest::pumpUntil([&] { return requests.size() == expectedRequests && !updater->busy(); },
                                  5000);
    };

    // Policy "off": scheduled checks do nothing; a manual one records without installing.
    XVDefaults::defaults().setObject(QStringLiteral("off"), QStringLiteral("ExtensionUpdatePolicy"));
    updater->checkForUpdatesIfDue();
    // Lets queued work run first, so a request that was merely postponed would be seen by the next
    // check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(requests.isEmpty());
    updater->checkForUpdates();
    ASSERT_TRUE(settled(1));
    EXPECT_EQ(updater->status(), KesExtensionUpdaterStatus::UpdatesAvailable);
    EXPECT_EQ(updater->statusCount(), 2);
    EXPECT_EQ(KesExtensionUpdater::storedAvailableVersions(),
              (QMap<QString, QString>{{"com.example.a", "1.1"}, {"com.example.b", "2.0"}}));
    EXPECT_TRUE(installedZips.isEmpty());
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].url.host(), QStringLiteral("updates.test"));
    EXPECT_TRUE(requests[0].url.query().contains(QStringLiteral("versionNumber=")));
    EXPECT_FALSE(requests[0].headers.contains("If-None-Match")); // nothing cached yet

    // Policy "auto": the cached manifest answers a 304; the failed download does not stop the next one.
    XVDefaults::defaults().removeObjectForKey(QStringLiteral("ExtensionUpdatePolicy"));
    // The manual check above recorded its time. Without removing that, the scheduled check would
    // not be due and no request would follow.
    XVDefaults::defaults().removeObjectForKey(QStringLiteral("ExtensionUpdateLastCheck"));
    requests.clear();
    updater->checkForUpdatesIfDue();
    // Three requests: the manifest, a.zip, which fails, and b.zip. Only the last is installed,
    // hence a status count of 1.
    ASSERT_TRUE(settled(3));
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].headers.value("If-None-Match"), QStringLiteral("\"m1\""));
    EXPECT_EQ(updater->status(), KesExtensionUpdaterStatus::Updated);
    EXPECT_EQ(updater->statusCount(), 1);
    EXPECT_EQ(installedZips, QStringList{"zip of /b.zip"});
    EXPECT_EQ(didInstall, QStringList{"com.example.b"});
    EXPECT_TRUE(KesExtensionUpdater::storedAvailableVersions().isEmpty());

    // Just checked: not due again within the interval (never under an hour).
    XVDefaults::defaults().setObject(60, QStringLiteral("ExtensionUpdateInterval"));
    // An interval of 60 seconds is raised to 3600, and the check a moment ago is well inside that,
    // so this call must not send anything.
    requests.clear();
    updater->checkForUpdatesIfDue();
    QCoreApplication::processEvents();
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_EQ(KesExtensionUpdater::checkInterval(), 3600);
}

TEST_F(KesStoredProvenanceTest, UpdaterWithoutSignedExtensionsAsksNobodyAndAFailedRequestIsAnError)
{
    KesErrorPtr error;
    const auto unsigned_ = build(store(tsPackage(kStaticModule)), &error);
    ASSERT_TRUE(unsigned_);
    int fetches = 0;
    // Captured by reference, so the assignment further down changes what the same fetch answers.
    // The provider list is read in the same way: appending to it is enough for the next check to
    // see the new extension.
    int status = 200;
    KesExtensionUpdater::Seams seams;
    seams.fetch = [&](const QUrl &, const QVariantMap &, qint64, KesExtensionUpdater::Completion completion) {
        ++fetches;
        completion(status, "not json", std::nullopt);
    };
    QList<KesActionProviderPtr> providers{unsigned_};
    const auto updater = std::make_shared<KesExtensionUpdater>(
        nullptr, [&] { return providers; }, nullptr, seams);
    updater->checkForUpdates();
    ASSERT_TRUE(
        kestest::pumpUntil([&] { return updater->status() == KesExtensionUpdaterStatus::UpToDate; }, 5000));
    // Being up to date was decided without a request, as there was no signed extension to ask
    // about.
    EXPECT_EQ(fetches, 0);

    providers << signedExtension("com.example.a", {{"shortcode", "a"}, {"version", "1"}});
    status = 503;
    updater->checkForUpdates();
    ASSERT_TRUE(
        kestest::pumpUntil([&] { return updater->status() == KesExtensionUpdaterStatus::Error; }, 5000));
    EXPECT_EQ(updater->statusMessage(), QStringLiteral("Couldn't reach the update server (status 503)."));
    EXPECT_FALSE(updater->busy());
    // A failed check leaves no time behind, so it does not put off the next scheduled one.
    EXPECT_FALSE(XVDefaults::defaults().dateForKey(QStringLiteral("ExtensionUpdateLastCheck")));
}

// Only the installation is replaced; fetching is left to the updater's own HTTP code, which talks
// to a server on the loopback interface.
TEST_F(KesStoredProvenanceTest, UpdaterReadsTheManifestOverHttpAndReusesItOnNotModified)
{
    const auto a = signedExtension("com.example.a", {{"shortcode", "a"}, {"version", "1.0"}});
    ASSERT_TRUE(a);
    runtimetest::LoopbackHttpServer server;
    server.route("/ext/m.json", {200,
                                 "OK",
                                 {{"Content-Type", "application/json"}, {"ETag", "\"m1\""}},
                                 R"({"extensions": [{"identifier": "com.example.a", "version": "1.1",
                                     "download": "files/a.zip"}]})"});
    server.route("/ext/files/a.zip", {200, "OK", {{"Content-Type", "application/zip"}}, "PK-zip-bytes"});
    // The address already has a query. The updater must append its own parameters with "&" and
    // keep "channel=test", as the first recorded request shows.
    XVDefaults::defaults().setObject(server.url("/ext/m.json?channel=test").toString(),
                                     QStringLiteral("ExtensionUpdateOverrideURL"));
    QStringList installed;
    KesExtensionUpdater::Seams seams;
    seams.installSigned = [&](const QByteArray &zip, const KesExtensionUpdateEntry &entry, KesErrorPtr *) {
        installed << entry.identifier + QLatin1Char('=') + entry.version + QLatin1Char(':') +
                         QString::fromUtf8(zip);
        return true;
    };
    const auto updater = std::make_shared<KesExtensionUpdater>(
        nullptr, [&] { return QList<KesActionProviderPtr>{a}; }, nullptr, seams);
    const auto checked = [&](qsizetype installs) {
        return kestest::pumpUntil([&] { return installed.size() == installs && !updater->busy(); }, 20000);
    };

    updater->checkForUpdates();
    ASSERT_TRUE(checked(1));
    EXPECT_EQ(installed.last(), QStringLiteral("com.example.a=1.1:PK-zip-bytes"));
    EXPECT_EQ(updater->status(), KesExtensionUpdaterStatus::Updated);

    // The server answers "not modified" to the tag it gave: the cached manifest decides again.
    server.route("/ext/m.json", {304, "Not Modified", {{"ETag", "\"m1\""}}, ""});
    // The installer above only notes what it is given, so the stored version is still 1.0 and the
    // cached manifest's 1.1 counts as newer again. That is why a second installation is expected
    // after the 304.
    updater->checkForUpdates();
    ASSERT_TRUE(checked(2));
    const QList<QByteArray> requests = server.requests();
    // Two checks of two requests each, manifest then download, so index 2 is the manifest request
    // of the second check, the first that can carry the tag.
    ASSERT_EQ(requests.size(), 4);
    EXPECT_TRUE(requests[0].startsWith("GET /ext/m.json?channel=test&appInstallId"));
    EXPECT_FALSE(requests[0].toLower().contains("if-none-match"));
    EXPECT_TRUE(requests[2].contains("If-None-Match: \"m1\"")) << requests[2].toStdString();
}

} // namespace
