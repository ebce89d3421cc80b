// The program's installer between the shell and the extensions installer: installs that arrive before
// start-up made the installer fail, and the installer's questions reach the user naming the extension
// (a link install always asks, a declined one stores nothing and shows no error).

#include "../extensions/ExtensionTestSupport.h"
#include "../extensions/ZipFixture.h"
#include "../shell/core/KesStoreTestSupport.h"
#include "KesShellFakes.h"

#include "Kes/extensions/KesExtensionsInstaller.h"
#include "Kes/extensions/KesPackageVerifier.h"
#include "Kes/extensions/KesRuntimeFolders.h"
#include "Kes/extensions/KesTamberStaticConfigLoader.h"
#include "Kes/shell/KesProgramExtensionsInstaller.h"
#include "Kes/shell/core/KesdPackage.h"

#include <QFile>

namespace {

using namespace extensiontest;

// Every test gets its own store, registry and m_program, wired to a FakeAlerts that records what
// the user would see. The extensions installer is not part of SetUp(): a test calls
// makeInstaller() when it wants one, and a test that doesn't sees m_program as it is before
// start-up.
class KesProgramExtensionsInstallerTest : public KesStoreTest {
protected:
    void SetUp() override
    {
        KesStoreTest::SetUp();
        // Set before the registry below is built on the manager, so the registry starts on a store
        // kept in memory.
        m_manager->setInMemory(true);
        KesExtensionStaticConfigLoader::setShared(std::make_shared<KesTamberStaticConfigLoader>());
        KesRuntimeFolders::setRuntimeRootForTesting(m_home + QStringLiteral("/Runtime"));
        m_registry = std::make_shared<KesExtensionsRegistry>(m_manager);
        // Only the alerts and the callback that takes an identifier are supplied; the other
        // services stay null. The callback notes the identifier and reports success, so `ensured`
        // shows which installs got as far as the results step and in what order.
        m_results = std::make_shared<KesInstallResults>(KesInstallResults::Services{
            m_alerts, nullptr, nullptr,
            [this](const QString &identifier) {
                ensured.append(identifier);
                return KesLayoutEnsureResult{true, true, QStringLiteral("row"), nullptr};
            },
            nullptr, nullptr, nullptr});
        m_program = std::make_shared<KesProgramExtensionsInstaller>(m_alerts, m_results);
    }
    void TearDown() override
    {
        // m_program goes first, as it leads to the installer built on the registry. The empty
        // block then runs synchronously on the JS queue before the runtime root and the shared
        // loader are put back, while both still have this test's values.
        m_program.reset();
        m_registry.reset();
        KesJSQueues::runSyncOnJSQueue([] {});
        // The runtime root and the shared loader are static settings that outlive the fixture.
        // Left alone, they would point the next test in this process at this test's home folder.
        KesRuntimeFolders::setRuntimeRootForTesting(QString());
        KesExtensionStaticConfigLoader::setShared(nullptr);
        KesStoreTest::TearDown();
    }
    // Ties the two objects both ways: the extensions installer brings its questions to m_program
    // as its delegate, and m_program hands installs to the extensions installer. Without this call
    // m_program refuses installs, as the first test shows.
    void makeInstaller()
    {
        auto installer = std::make_shared<KesExtensionsInstaller>(m_registry);
        installer->setDelegate(m_program);
        m_program->setInstaller(installer);
    }
    /// A link's package straight to the extensions installer, as no install of the program's goes.
    bool installFromLinkBypassingTheProgram(const QString &name, const QString &identifier)
    {
        auto package = std::make_shared<KesPackage>();
        EXPECT_TRUE(
            package->addEntryWithPath(QStringLiteral("Config.json"), configOf(name, identifier), false));
        // Needs makeInstaller() first, because the installer is fetched from m_program. The
        // delegate is still m_program, so it receives a question while none of its own installs is
        // under way.
        return m_program->installer()->installExtensionFromPackage(
            package, KesPackageInstallContext::contextWithInstallMethod(qint32(KesInstallMethod::UrlZip),
                                                                        QString(), QString()));
    }

    /// The same package as an install of the program's; the question is answered through the alerts.
    void installFromLink(const QString &name, const QString &identifier)
    {
        auto package = std::make_shared<KesPackage>();
        EXPECT_TRUE(
            package->addEntryWithPath(QStringLiteral("Config.json"), configOf(name, identifier), false));
        // The return value is dropped here, because false can also mean that a question is still
        // open. Tests read the outcome from the registry, `ensured` and the recorded alerts.
        m_program->installExtensionFromPackage(
            package, KesPackageInstallContext::contextWithInstallMethod(qint32(KesInstallMethod::UrlZip),
                                                                        QString(), QString()));
    }
    static QByteArray configOf(const QString &name, const QString &identifier)
    {
        // Both values go in with one arg() call, so a "%2" inside a name would not be replaced in
        // turn. They are not escaped for JSON: a name with a quote or a backslash would give a
        // broken Config.json. The {text} in the URL is left as it is, since arg() only touches
        // %-markers.
        return QStringLiteral(
                   R"({"Name": "%1", "Identifier": "%2", "Actions": [{"Title": "T", "URL": "https://example.com/{text}"}]})")
            .arg(name, identifier)
            .toUtf8();
    }
    static QByteArray zipOf(const QString &name, const QString &identifier)
    {
        kestest::ZipEntry config;
        // The config sits inside a .kestrixext folder here, while the packages built with
        // addEntryWithPath() have it at the top. Installs from zip data therefore also cover
        // finding the package in its folder.
        config.name = "Link.kestrixext/Config.json";
        config.data = configOf(name, identifier);
        return kestest::makeZip({config});
    }
    // Tells which install the stored extension came from, or -1 when nothing is installed under
    // the identifier or it has no package row. Two packages with the same name and identifier can
    // be told apart only this way.
    qint32 installedMethod(const QString &identifier) const
    {
        const KesExtensionPtr installed = m_registry->installedExtensionWithIdentifier(identifier);
        const auto row = installed ? installed->packageEntity() : nullptr;
        return row ? row->installMethod() : -1;
    }
    // The order is title, text, confirming button, declining button, as FakeAlerts records a
    // question. Tests compare the whole list, so a change to the program's wording or to the
    // signature and access summary has to be made here too.
    static QStringList linkQuestion(const QString &name)
    {
        return {
            QStringLiteral("Install Extension?"),
            QStringLiteral("A web page or another program asks Kestrix to install \"%1\". Install it only "
                           "if you trust where it came from.\n\nNot signed. It asks for no special access.")
                .arg(name),
            QStringLiteral("Install"), QStringLiteral("Don't Install")};
    }

    // Members are built from top to bottom and destroyed in reverse. The log recorder and the fake
    // services are thus in place before makeManager() runs, and they outlive the objects declared
    // after them.
    runtimetest::Watchdog m_watchdog;
    platform::ScopedRecordingSystemLog m_log;
    ScopedFakeServices m_services;
    std::shared_ptr<KesCoreDataManager> m_manager = makeManager();
    std::shared_ptr<KesExtensionsRegistry> m_registry;
    std::shared_ptr<kestest::FakeAlerts> m_alerts = std::make_shared<kestest::FakeAlerts>();
    std::shared_ptr<KesInstallResults> m_results;
    std::shared_ptr<KesProgramExtensionsInstaller> m_program;
    // Filled by the callback from SetUp(), which captures the fixture itself. A declined install
    // must leave no entry here.
    QStringList ensured;
};

TEST_F(KesProgramExtensionsInstallerTest, AnInstallBeforeStartUpMadeTheInstallerFails)
{
    // makeInstaller() has not run. Neither input is a whole package, which doesn't matter: the
    // refusal has to come from the absent installer, with a log line and without a question.
    EXPECT_FALSE(m_program->installExtensionFromZipData(QByteArray("PK\x03\x04", 4)));
    EXPECT_FALSE(m_program->installExtensionFromSnippetText(QStringLiteral("// #kestrix.name: T")));
    EXPECT_TRUE(m_log.lines().join("\n").contains(QStringLiteral("before the installer was made")));
    EXPECT_TRUE(m_alerts->questions.isEmpty());
}

TEST_F(KesProgramExtensionsInstallerTest, AQuestionOutsideAnInstallOfTheProgramsIsDeclinedWithoutWaiting)
{
    makeInstaller();
    EXPECT_FALSE(installFromLinkBypassingTheProgram(QStringLiteral("Lookup Helper"),
                                                    QStringLiteral("org.example.lookup")));
    // A modal call would mean the delegate blocked for an answer. With no install of its own to
    // resume later, it has to answer "no" on the spot.
    EXPECT_EQ(m_alerts->modalCalls, 0) << "nothing waited in a nested loop";
    EXPECT_TRUE(m_alerts->questions.isEmpty());
    // The log line ends with the title of the question, so a maintainer can tell from the log what
    // was declined.
    EXPECT_TRUE(m_log.lines().join("\n").contains(
        QStringLiteral("An install question came outside an install of the program's; declined: Install "
                       "Extension?")))
        << m_log.lines().join("\n").toStdString();
    EXPECT_FALSE(m_registry->installedExtensionWithIdentifier(QStringLiteral("org.example.lookup")));
    EXPECT_TRUE(m_alerts->shown.isEmpty());
}

TEST_F(KesProgramExtensionsInstallerTest, ALinkInstallAsksNamingTheExtensionAndADeclineStoresNothing)
{
    makeInstaller();
    // answerAtOnce is left alone, so the fake answers within the call and the results can be
    // checked straight afterwards without turning the event loop.
    m_alerts->answer = false;
    installFromLink(QStringLiteral("Lookup Helper"), QStringLiteral("org.example.lookup"));
    EXPECT_EQ(m_alerts->modalCalls, 0);
    // An ASSERT, because the next lines index questions[0].
    ASSERT_EQ(m_alerts->questions.size(), 1);
    EXPECT_EQ(m_alerts->questions[0].value(0), "Install Extension?");
    EXPECT_TRUE(m_alerts->questions[0].value(1).contains("\"Lookup Helper\""))
        << m_alerts->questions[0].value(1).toStdString();
    EXPECT_TRUE(m_alerts->shown.isEmpty()) << "a declined install is no error";
    EXPECT_FALSE(m_registry->installedExtensionWithIdentifier(QStringLiteral("org.example.lookup")));
    EXPECT_TRUE(ensured.isEmpty());

    m_alerts->answer = true;
    // The earlier "no" is not remembered: the same package asks again, which makes two questions
    // in total, and this time one identifier reaches `ensured`.
    installFromLink(QStringLiteral("Lookup Helper"), QStringLiteral("org.example.lookup"));
    EXPECT_EQ(m_alerts->questions.size(), 2);
    EXPECT_EQ(m_alerts->modalCalls, 0);
    EXPECT_TRUE(m_registry->installedExtensionWithIdentifier(QStringLiteral("org.example.lookup")));
    EXPECT_EQ(ensured, QStringList{QStringLiteral("org.example.lookup")});
}

// Installs of opened files and links ask without waiting (the request that brought them has long
// returned when the user answers); the answer finishes the install, and a second install waits behind
// the open question instead of asking on top of it.
TEST_F(KesProgramExtensionsInstallerTest, ALinkInstallFinishesWhenTheUserAnswersAndTheNextWaitsItsTurn)
{
    makeInstaller();
    m_alerts->answerAtOnce = false;
    // False means "not installed yet" here, not "failed". The question stays open, and the install
    // is finished later by the answer.
    EXPECT_FALSE(m_program->installExtensionFromZipData(zipOf("Lookup Helper", "org.example.lookup")));
    EXPECT_FALSE(m_program->installExtensionFromZipData(zipOf("Other Helper", "org.example.other")));
    EXPECT_EQ(m_alerts->questions, QList<QStringList>{linkQuestion("Lookup Helper")});
    EXPECT_EQ(m_alerts->modalCalls, 0) << "nothing waited in a nested loop";
    EXPECT_FALSE(m_registry->installedExtensionWithIdentifier("org.example.lookup"));
    // The count covers the install whose question is open as well as the one queued behind it: 1 +
    // 1 = 2.
    EXPECT_EQ(m_program->pendingInstallCount(), 2);

    m_alerts->answerNext(true);
    // Checked without pumping: the first install is finished inside answerNext(). The second
    // question is only reached through the event loop, hence the pumpUntil() below.
    EXPECT_EQ(installedMethod("org.example.lookup"), qint32(KesInstallMethod::UrlZip));
    EXPECT_EQ(ensured, QStringList{"org.example.lookup"});
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_alerts->questions.size() == 2; }));
    EXPECT_EQ(m_alerts->questions[1], linkQuestion("Other Helper"));

    m_alerts->answerNext(false);
    // A declined install has to leave the queue as well. If it stayed counted, this wait would
    // time out, and later installs would have nothing to move them on.
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_program->pendingInstallCount() == 0; }));
    EXPECT_FALSE(m_registry->installedExtensionWithIdentifier("org.example.other"));
    EXPECT_TRUE(m_alerts->shown.isEmpty()) << "a declined install is no error";
    EXPECT_EQ(ensured, QStringList{"org.example.lookup"});
    EXPECT_EQ(m_alerts->modalCalls, 0);
}

// A link package that would take over an extension installed another way asks twice, one question
// after the other; each answer is kept for the attempt after it, and a "no" anywhere keeps what is there.
TEST_F(KesProgramExtensionsInstallerTest, ReplacingThroughALinkAsksEachQuestionInTurn)
{
    // "old.kestrixext" in the text is the name given to the install context when the File version
    // is put in place below. The two spellings must stay equal.
    const QStringList replaceQuestion{"Replace Extension?",
                                      "\"Lookup Helper\" is already installed (a file (old.kestrixext)). The "
                                      "new package would take over its "
                                      "actions, options and secrets.\n\n"
                                      "Installed: Not signed, no version. It asks for no special access.\n"
                                      "New: Not signed, no version. It asks for no special access.",
                                      "Replace", "Don't Replace"};
    // `answers` are given in order, and the expected `questions` match them one for one. Old and
    // new package share name and identifier, so methodAfter tells which one is stored: File means
    // the old one stayed, UrlZip that the link's took over.
    struct Case {
        const char *name;
        QList<bool> answers;
        QList<QStringList> questions;
        qint32 methodAfter;
    };
    const QList<Case> cases{
        {"replace declined", {false}, {replaceQuestion}, qint32(KesInstallMethod::File)},
        {"install declined",
         {true, false},
         {replaceQuestion, linkQuestion("Lookup Helper")},
         qint32(KesInstallMethod::File)},
        {"both confirmed",
         {true, true},
         {replaceQuestion, linkQuestion("Lookup Helper")},
         qint32(KesInstallMethod::UrlZip)},
    };
    makeInstaller();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto package = std::make_shared<KesPackage>();
        ASSERT_TRUE(
            package->addEntryWithPath("Config.json", configOf("Lookup Helper", "org.example.lookup"), false));
        // Putting the file's version back over the previous case's is a replacement too: confirmed.
        m_alerts->answer = true;
        // This part only prepares the case, so its questions are answered "yes" during the call.
        // Answering by hand starts again after the recorded questions have been cleared.
        m_alerts->answerAtOnce = true;
        m_program->installExtensionFromPackage(
            package, KesPackageInstallContext::contextWithInstallMethod(qint32(KesInstallMethod::File),
                                                                        "old.kestrixext", QString()));
        ASSERT_TRUE(kestest::pumpUntil([&] { return m_program->pendingInstallCount() == 0; }));
        ASSERT_EQ(installedMethod("org.example.lookup"), qint32(KesInstallMethod::File));
        // Preparing a case may ask questions too. Without clearing them here, the comparison with
        // c.questions would count them.
        m_alerts->modalCalls = 0;
        m_alerts->questions.clear();
        m_alerts->answerAtOnce = false;

        EXPECT_FALSE(m_program->installExtensionFromZipData(zipOf("Lookup Helper", "org.example.lookup")));
        for (const bool answer : c.answers) {
            // Each question appears only once the answer before it has been worked through, so the
            // loop waits for one to be pending before answering. With {true, false}, the first
            // round confirms the replacement and the second declines the install.
            ASSERT_TRUE(kestest::pumpUntil([&] { return !m_alerts->pending.isEmpty(); }));
            m_alerts->answerNext(answer);
        }
        // Also catches a question too many: it would stay unanswered, the install would remain
        // pending and the wait would fail.
        ASSERT_TRUE(kestest::pumpUntil([&] { return m_program->pendingInstallCount() == 0; }));
        EXPECT_EQ(m_alerts->questions, c.questions);
        EXPECT_TRUE(m_alerts->pending.isEmpty());
        EXPECT_EQ(installedMethod("org.example.lookup"), c.methodAfter);
        EXPECT_TRUE(m_alerts->shown.isEmpty());
        EXPECT_EQ(m_alerts->modalCalls, 0);
        m_alerts->answerAtOnce = true;
    }
}

// A zipped package opened as a file reports its end to the caller (who removes the file then), after the
// call returned.
TEST_F(KesProgramExtensionsInstallerTest, AZippedFileReportsTheInstallAfterTheCall)
{
    makeInstaller();
    const QString path = m_home + "/Lookup.kestrixextz";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(zipOf("Lookup Helper", "org.example.lookup"));
    // Closing writes out the buffered bytes; the installer opens the path on its own.
    file.close();
    // The optional keeps "not reported yet" apart from "reported false". The completion holds a
    // reference to it, so the test has to wait for the report before the variable goes out of
    // scope.
    std::optional<bool> reported;
    // True comes back before the completion has run, so it does not say that the extension is
    // installed; only the completion's argument does.
    EXPECT_TRUE(m_program->installExtensionFromZipURL(QUrl::fromLocalFile(path),
                                                      [&](bool installed) { reported = installed; }));
    EXPECT_FALSE(reported.has_value());
    ASSERT_TRUE(kestest::pumpUntil([&] { return reported.has_value(); }));
    EXPECT_TRUE(*reported);
    // The same zip bytes count as File when they come from a path and as UrlZip when they come
    // through installExtensionFromZipData().
    EXPECT_EQ(installedMethod("org.example.lookup"), qint32(KesInstallMethod::File));
}

// The snippet offer's Install button hands over a loaded package: its question is asked with a completion
// too, never in a nested loop, and "yes" installs it.
TEST_F(KesProgramExtensionsInstallerTest, ALoadedSnippetPackageAsksWithACompletion)
{
    makeInstaller();
    m_alerts->answerAtOnce = false;
    auto package = std::make_shared<KesPackage>();
    // Name, identifier and entitlements are read from the comment lines at the head of the script;
    // there is no Config.json. The identifier in that header is the one looked up at the end.
    ASSERT_TRUE(package->addEntryWithPath(
        "Config.ts",
        "// #kestrix.name: Shell Helper\n// #kestrix.identifier: org.example.shellhelper\n"
        "// #kestrix.entitlements: [script]\n"
        "export const actions = [{title: 'T', code(): string { return 'T'; }}];\n",
        false));
    EXPECT_FALSE(m_program->installExtensionFromPackage(
        package, KesPackageInstallContext::contextWithInstallMethod(qint32(KesInstallMethod::Snippet),
                                                                    QString(), QString())));
    ASSERT_TRUE(kestest::pumpUntil([&] { return !m_alerts->pending.isEmpty(); }));
    // value(0) yields an empty list or string when nothing was recorded, so a wrong count fails
    // the comparison instead of ending the test program.
    EXPECT_EQ(m_alerts->questions.value(0).value(0), "Unsigned Extension");
    EXPECT_EQ(m_alerts->modalCalls, 0) << "nothing waited in a nested loop";
    m_alerts->answerNext(true);
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_program->pendingInstallCount() == 0; }));
    // The method passed in the context survives the wait for the answer and ends up in the stored
    // row.
    EXPECT_EQ(installedMethod("org.example.shellhelper"), qint32(KesInstallMethod::Snippet));
    EXPECT_EQ(m_alerts->modalCalls, 0);
}

} // namespace
