// The installer over a temporary store: the unsigned-install rules in their order (with the questions a
// link install and a replacement not signed by the same key always ask), code 201 for a declined or
// unsigned update, and one failure report per failed interactive install with nothing stored.

#include "../shell/core/KesStoreTestSupport.h"

#include "ExtensionTestSupport.h"
#include "PackageSigning.h"
#include "ZipFixture.h"

#include "Kes/extensions/KesExtensionsInstaller.h"
#include "Kes/extensions/KesPackageVerifier.h"
#include "Kes/extensions/KesRuntimeFolders.h"
#include "Kes/shell/core/KesDeveloperSettings.h"
#include "Kes/shell/core/KesdPackage.h"
#include "XVKit/XVDefaults.h"

#include <QFile>

namespace {

using namespace extensiontest;

// Builds the source of a one-file extension from header comments and a small action. The
// entitlements text is put between the brackets as it is, and an empty one leaves the line out
// altogether, which is how the tests get an extension that asks for nothing.
QString snippet(const QString &identifier, const QString &entitlements = QString())
{
    QString text = QStringLiteral("// #kestrix.name: T\n// #kestrix.identifier: %1\n").arg(identifier);
    if (!entitlements.isEmpty())
        text += QStringLiteral("// #kestrix.entitlements: [%1]\n").arg(entitlements);
    // The return type on code makes this TypeScript and not plain JavaScript, in keeping with the
    // Config.ts it is stored as.
    return text + QStringLiteral("export const actions = [{title: 'T', code(): string { return 'T'; }}];\n");
}

// Gives the same prepared answer to every question and notes each one in order, so a test can
// check what was asked, how often, and that nothing was asked at all.
class RecordingDelegate : public KesExtensionsInstallDelegate {
public:
    void extensionsInstallDidInstallExtension(const KesExtensionPtr &extension) override
    {
        installed.append(extension);
    }
    void extensionsInstallDidFailWithError(const KesErrorPtr &error) override { failures.append(error); }
    bool extensionsInstallShouldInstallUnsignedExtension(const KesExtensionDescriptorPtr &) override
    {
        questions.append(QStringLiteral("unsigned"));
        return answer;
    }
    bool extensionsInstallShouldInstallExtensionFromSource(const KesExtensionDescriptorPtr &,
                                                           const QString &source) override
    {
        questions.append(QStringLiteral("source:") + source);
        return answer;
    }
    // The origin is that of the extension already installed, not of the one coming in. For one
    // installed from U.ts the note reads "replace:a file (U.ts)", whatever is about to replace it.
    bool extensionsInstallShouldReplaceExtension(const KesExtensionDescriptorPtr &,
                                                 const KesExtensionPtr &installed,
                                                 const QString &installedOrigin) override
    {
        questions.append(QStringLiteral("replace:") + installedOrigin);
        EXPECT_TRUE(installed);
        return answer;
    }

    bool answer = true;
    QStringList questions;
    QList<KesExtensionPtr> installed;
    QList<KesErrorPtr> failures;
};

// Puts a real registry and installer over an in-memory store, with fake extension services and a
// key pair made for tests, so signatures are really checked but no actual signing key is needed.
class KesExtensionsInstallerTest : public KesStoreTest {
protected:
    void SetUp() override
    {
        KesStoreTest::SetUp();
        // The store is switched to memory before the registry is built on it.
        m_manager->setInMemory(true);
        KesExtensionStaticConfigLoader::setShared(std::make_shared<KesTamberStaticConfigLoader>());
        KesRuntimeFolders::setRuntimeRootForTesting(m_home + QStringLiteral("/Runtime"));
        // From here on the verifier knows the test signer's keys, so the packages made by
        // signedPackage count as validly signed.
        KesPackageVerifier::setUpKeys(signingtest::signer().keys());
        m_registry = std::make_shared<KesExtensionsRegistry>(m_manager);
        m_installer = std::make_shared<KesExtensionsInstaller>(m_registry);
        m_installer->setDelegate(m_delegate);
    }
    void TearDown() override
    {
        // The installer goes first because it was made from the registry. Set-up is undone roughly
        // in reverse.
        m_installer.reset();
        m_registry.reset();
        // An empty job run synchronously on the JS queue holds the teardown until the queue has
        // got to it, before the keys, the runtime folder and the loader are changed back.
        KesJSQueues::runSyncOnJSQueue([] {});
        // The keys, the runtime root and the loader are shared by the whole process, so leaving
        // the test's values in place would affect tests that run afterwards.
        KesPackageVerifier::setUpKeys(KesPackageVerifier::keyDictionaryFromResource());
        KesRuntimeFolders::setRuntimeRootForTesting(QString());
        KesExtensionStaticConfigLoader::setShared(nullptr);
        KesStoreTest::TearDown();
    }
    // A package with no signature, holding just the one source file.
    static KesPackageListingPtr tsPackage(const QString &source)
    {
        auto package = std::make_shared<KesPackage>();
        EXPECT_TRUE(package->addEntryWithPath(QStringLiteral("Config.ts"), source.toUtf8(), false));
        return package;
    }
    // The version given here is what the update test relies on: an update offered as version 1
    // matches it, and one offered as version 2 does not.
    static KesPackageListingPtr signedPackage(const QString &identifier)
    {
        return signingtest::signedPackage(
            {{"Config.json",
              QStringLiteral(R"({"Name": "Signed", "Identifier": "%1"})").arg(identifier).toUtf8()}},
            {{"version", "1"}}, true, false);
    }
    // Goes through the same entry point for all methods. The file name matters beyond the install
    // itself, because it comes back in the origin text of a later question about replacing.
    bool install(const KesPackageListingPtr &package, KesInstallMethod method,
                 const QString &fileName = QString())
    {
        return m_installer->installExtensionFromPackage(
            package, KesPackageInstallContext::contextWithInstallMethod(qint32(method), fileName, QString()));
    }
    // Gives 0 when nothing has failed, so a row that expects an install can state code 0 and be
    // checked in the same way as a row that expects a failure.
    qint64 lastCode() const
    {
        return m_delegate->failures.isEmpty() ? 0 : m_delegate->failures.last()->code();
    }
    QString lastMessage() const
    {
        return m_delegate->failures.isEmpty() ? QString()
                                              : m_delegate->failures.last()->localizedDescription();
    }

    // Members are built in the order written and destroyed in the opposite one, so the watchdog,
    // the log and the fake services are there before the manager and outlast it.
    runtimetest::Watchdog m_watchdog;
    platform::ScopedRecordingSystemLog m_log;
    ScopedFakeServices m_services;
    std::shared_ptr<KesCoreDataManager> m_manager = makeManager();
    std::shared_ptr<KesExtensionsRegistry> m_registry;
    std::shared_ptr<KesExtensionsInstaller> m_installer;
    std::shared_ptr<RecordingDelegate> m_delegate = std::make_shared<RecordingDelegate>();
};

// Every row uses an identifier of its own, so nothing is ever replaced and the question about
// replacing cannot mix with the ones tested here.
TEST_F(KesExtensionsInstallerTest, TheUnsignedRulesDecideInOrderAndAskWhereTheyMust)
{
    // The answer is set against the outcome wherever no question is expected: rows that install
    // unasked would answer no, and the row refused unasked would answer yes. A question that
    // slipped in and was obeyed would therefore change the result as well as the list.
    struct Case {
        const char *name;
        QString source;
        KesInstallMethod method;
        bool developerMode;
        bool answer;
        bool installs;
        QStringList questions;
        qint64 code;
    };
    // Asked for a link whether or not the extension has entitlements, and in place of the unsigned
    // question: the row with script from a link expects this one entry only.
    const QString link = QStringLiteral("source:a link");
    // Two kinds of refusal can be told apart by code. A question answered with no gives 201, while
    // the reserved prefix gives -1 and is never put to the user. Developer mode lifts the prefix
    // rule and the unsigned question but leaves the link question in place.
    const QList<Case> cases = {
        {"no entitlements installs unasked",
         snippet("com.example.plain"),
         KesInstallMethod::File,
         false,
         false,
         true,
         {},
         0},
        {"a script entitlement asks",
         snippet("com.example.s", "script"),
         KesInstallMethod::File,
         false,
         true,
         true,
         {"unsigned"},
         0},
        {"declined is code 201",
         snippet("com.example.n", "network"),
         KesInstallMethod::Snippet,
         false,
         false,
         false,
         {"unsigned"},
         201},
        {"the reserved prefix is refused unasked",
         snippet("com.harrowind.x", "dynamic"),
         KesInstallMethod::File,
         false,
         true,
         false,
         {},
         -1},
        {"developer mode accepts the reserved prefix",
         snippet("com.harrowind.y", "dynamic"),
         KesInstallMethod::File,
         true,
         false,
         true,
         {},
         0},
        {"a link always asks, even without entitlements",
         snippet("com.example.l"),
         KesInstallMethod::UrlZip,
         false,
         true,
         true,
         {link},
         0},
        {"a link asks once for an unsigned entitlement",
         snippet("com.example.l2", "script"),
         KesInstallMethod::UrlZip,
         false,
         true,
         true,
         {link},
         0},
        {"a declined link is code 201",
         snippet("com.example.l3"),
         KesInstallMethod::UrlZip,
         false,
         false,
         false,
         {link},
         201},
        {"developer mode does not silence a link",
         snippet("com.example.l4"),
         KesInstallMethod::UrlZip,
         true,
         false,
         false,
         {link},
         201},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each row, so developer mode from one row does not carry over into the next.
        XVDefaults::defaults().setBool(c.developerMode, KesDeveloperModeKey);
        m_delegate->answer = c.answer;
        m_delegate->questions.clear();
        // Without this a row that installs would still see the code of an earlier failure instead
        // of 0.
        m_delegate->failures.clear();
        EXPECT_EQ(install(tsPackage(c.source), c.method), c.installs);
        EXPECT_EQ(m_delegate->questions, c.questions);
        EXPECT_EQ(lastCode(), c.code) << lastMessage().toStdString();
        // Exactly one report for each failed install, the declined ones included, and none for a
        // successful one.
        EXPECT_EQ(m_delegate->failures.size(), c.installs ? 0 : 1);
    }
    EXPECT_TRUE(lastMessage().isEmpty() || lastCode() == 201);
    // The two identifiers with the reserved prefix differ in developer mode, and the registry
    // confirms what the return values said.
    EXPECT_FALSE(m_registry->installedExtensionWithIdentifier("com.harrowind.x"));
    EXPECT_TRUE(m_registry->installedExtensionWithIdentifier("com.harrowind.y"));
}

// Two extensions are followed through the test: com.example.signed starts out signed and
// com.example.u unsigned. Each step builds on what the one before left installed, so their order
// matters.
TEST_F(KesExtensionsInstallerTest, ReplacingAsksUnlessTheSameKeySignedBoth)
{
    ASSERT_TRUE(install(signedPackage("com.example.signed"), KesInstallMethod::File, "Signed.kestrixextz"))
        << lastMessage().toStdString();
    // Outside developer mode this is refused outright, without a question. The check on the empty
    // question list further down covers this call too.
    EXPECT_FALSE(install(tsPackage(snippet("com.example.signed")), KesInstallMethod::File));
    EXPECT_EQ(lastMessage(), QStringLiteral("Can't replace signed extension with unsigned"));
    EXPECT_TRUE(m_registry->installedExtensionWithIdentifier("com.example.signed")->hasValidSignature());
    // Signed again by the same key: an update of the same extension, unasked.
    EXPECT_TRUE(install(signedPackage("com.example.signed"), KesInstallMethod::File, "Signed.kestrixextz"));
    EXPECT_TRUE(m_delegate->questions.isEmpty());

    // Unsigned over unsigned asks, even from a file of the same name; a "no" keeps the installed one.
    ASSERT_TRUE(install(tsPackage(snippet("com.example.u")), KesInstallMethod::File, "U.ts"));
    // Kept so that the same object can be looked for after a refused replacement: an equal pointer
    // means that the installed extension was not touched or loaded again.
    const KesExtensionPtr first = m_registry->installedExtensionWithIdentifier("com.example.u");
    const struct {
        KesInstallMethod method;
        const char *fileName;
    } origins[] = {{KesInstallMethod::File, "U.ts"}, {KesInstallMethod::Snippet, ""}};
    // The second round comes from a snippet and yet the question names U.ts, because it tells
    // where the installed extension came from.
    for (const auto &origin : origins) {
        SCOPED_TRACE(origin.fileName);
        m_delegate->answer = false;
        m_delegate->questions.clear();
        EXPECT_FALSE(install(tsPackage(snippet("com.example.u")), origin.method, origin.fileName));
        EXPECT_EQ(m_delegate->questions, QStringList{"replace:a file (U.ts)"});
        EXPECT_EQ(lastCode(), 201);
        EXPECT_EQ(m_registry->installedExtensionWithIdentifier("com.example.u"), first);
    }
    // The replacement's answer stands for the unsigned question: one question, not two.
    m_delegate->answer = true;
    m_delegate->questions.clear();
    // On a first install the network entitlement would bring up the unsigned question by itself,
    // so this is the case where two questions could be asked.
    EXPECT_TRUE(install(tsPackage(snippet("com.example.u", "network")), KesInstallMethod::File, "U.ts"));
    EXPECT_EQ(m_delegate->questions, QStringList{"replace:a file (U.ts)"});
    // Another object than before, so the new package really took the place of the old one.
    EXPECT_NE(m_registry->installedExtensionWithIdentifier("com.example.u"), first);

    // A signed package over an unsigned one asks too: the unsigned one's secrets would go to it.
    m_delegate->answer = false;
    m_delegate->questions.clear();
    EXPECT_FALSE(install(signedPackage("com.example.u"), KesInstallMethod::File, "U.kestrixextz"));
    EXPECT_EQ(m_delegate->questions, QStringList{"replace:a file (U.ts)"});
    // The declined package has left the unsigned extension in place, signature state included.
    EXPECT_FALSE(m_registry->installedExtensionWithIdentifier("com.example.u")->hasValidSignature());
    m_delegate->answer = true;
    // The same identifier and the same key as in the declined try, so only the answer makes the
    // difference.
    EXPECT_TRUE(install(signedPackage("com.example.u"), KesInstallMethod::File, "U.kestrixextz"));
    EXPECT_TRUE(m_registry->installedExtensionWithIdentifier("com.example.u")->hasValidSignature());

    // Developer mode installs unsigned packages unasked, but not over another one's secrets.
    XVDefaults::defaults().setBool(true, KesDeveloperModeKey);
    m_delegate->answer = false;
    m_delegate->questions.clear();
    // Outside developer mode the same attempt ended in an error without a question. In developer
    // mode it turns into a question, and the answer no keeps the signed extension.
    EXPECT_FALSE(install(tsPackage(snippet("com.example.signed")), KesInstallMethod::File, "S.ts"));
    EXPECT_EQ(m_delegate->questions, QStringList{"replace:a file (Signed.kestrixextz)"});
    EXPECT_TRUE(m_registry->installedExtensionWithIdentifier("com.example.signed")->hasValidSignature());
    // Switched off again so that the setting does not stay behind in the shared defaults.
    XVDefaults::defaults().setBool(false, KesDeveloperModeKey);
}

// Interactive installs report their failures to the delegate, while updates hand theirs back
// through the error argument. The delegate's count stays at 2 from the second failed install to
// the last check of it.
TEST_F(KesExtensionsInstallerTest, FailedSourcesAreReportedOnceAndUpdatesMustBeSigned)
{
    // Not UTF-8 and no byte-order mark.
    const QString path = kestest::makeTempDir() + QStringLiteral("/Bad.ts");
    {
        // The inner block closes the file, and so writes it out, before the installer reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The bytes FF FE would be a byte-order mark at the very start of a file. Here "// " comes
        // first, so they are just invalid UTF-8.
        file.write(QByteArray("// \xff\xfe\xfd broken"));
    }
    EXPECT_FALSE(m_installer->installExtensionFromTextURL(QUrl::fromLocalFile(path)));
    ASSERT_EQ(m_delegate->failures.size(), 1);
    EXPECT_EQ(lastMessage(), QStringLiteral("Could not read file '%1'.").arg(path));
    // The message names the file, and the cause found while reading it is kept underneath.
    EXPECT_TRUE(m_delegate->failures.last()->underlyingError());
    EXPECT_FALSE(m_installer->installExtensionFromZipData(QByteArray("not a zip")));
    EXPECT_EQ(m_delegate->failures.size(), 2);
    EXPECT_EQ(m_registry->numberOfInstalledExtensions(), 0);

    // An update never asks: an unsigned download is refused with 201 whatever developer mode says.
    XVDefaults::defaults().setBool(true, KesDeveloperModeKey);
    // Updates fill this in instead of calling the delegate.
    KesErrorPtr error;
    EXPECT_FALSE(m_installer->installSignedUpdateFromZipData(QByteArray("not a zip"), &error));
    EXPECT_TRUE(error);
    kestest::ZipEntry config;
    // The files of a zipped extension lie inside a folder with the extension's name, so the
    // entry's path begins with it.
    config.name = "Demo.kestrixext/Config.json";
    config.data = R"({"Name": "U", "Identifier": "com.example.update"})";
    const QByteArray unsignedZip = kestest::makeZip({config});
    EXPECT_FALSE(m_installer->installSignedUpdateFromZipData(unsignedZip, &error));
    ASSERT_TRUE(error);
    // The code is the one a declined install gives, although nobody was asked, as the empty
    // question list below confirms.
    EXPECT_EQ(error->code(), 201) << error->localizedDescription().toStdString();
    EXPECT_FALSE(m_registry->installedExtensionWithIdentifier("com.example.update"));
    EXPECT_TRUE(m_delegate->questions.isEmpty());
    // Still the two from the interactive installs above: neither refused update was reported to
    // the delegate.
    EXPECT_EQ(m_delegate->failures.size(), 2);

    // A signed download must be the extension and the version the manifest offered.
    QList<kestest::ZipEntry> entries;
    // The signed package's files are copied into a zip one by one, each moved below the folder.
    // The signature still holds at the end of the test, so the added folder does not count as part
    // of the signed paths.
    for (const KesPackageFilePtr &file : signedPackage("com.example.update")->sortedPackageFiles()) {
        kestest::ZipEntry entry;
        entry.name = "Demo.kestrixext/" + file->path().toUtf8();
        entry.data = file->data();
        entries << entry;
    }
    const QByteArray signedZip = kestest::makeZip(entries);
    // The package is validly signed but is not the extension that was asked for. The signature
    // alone does not let it through, and the message names both identifiers.
    EXPECT_FALSE(m_installer->installSignedUpdateFromZipData(signedZip, &error, "com.example.other", "1"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("The update for com.example.other contains com.example.update instead."));
    // The identifier fits now, but the signed version is 1 and the offer said 2. The error still
    // holds the previous failure at this point, so it is the exact text below that shows this call
    // set its own.
    EXPECT_FALSE(m_installer->installSignedUpdateFromZipData(signedZip, &error, "com.example.update", "2"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("The update for com.example.update is signed as version 1, not 2."));
    EXPECT_FALSE(m_registry->installedExtensionWithIdentifier("com.example.update"));
    // Cleared so that a message printed by the next check could only come from that call.
    error.reset();
    // The same bytes as in the two refused calls, so the zip was in order all along and only the
    // expected identifier and version decide.
    EXPECT_TRUE(m_installer->installSignedUpdateFromZipData(signedZip, &error, "com.example.update", "1"))
        << (error ? error->localizedDescription().toStdString() : std::string());
    EXPECT_TRUE(m_registry->installedExtensionWithIdentifier("com.example.update"));
}

} // namespace
