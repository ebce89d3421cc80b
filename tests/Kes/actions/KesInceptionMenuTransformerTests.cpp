// The offer to install a selected snippet: ordinary text passes through, a snippet over the limit and one
// that does not parse get a button that says why, and a valid one gets an Install button in a section of
// its own in front. Selecting runs nothing of the snippet; pressing Install installs it, which is when
// its top level first runs.

#include "Kes/actions/KesInceptionMenuTransformer.h"

#include "Kes/actions/core/KesMenuAction.h"
#include "Kes/actions/core/KesMenuSection.h"
#include "Kes/capture/KesEvent.h"
#include "Kes/extensions/KesExtensionsInstaller.h"
#include "Kes/extensions/KesPackageVerifier.h"
#include "Kes/extensions/KesRuntimeFolders.h"
#include "Kes/extensions/KesTamberStaticConfigLoader.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/shell/core/KesConfig.h"
#include "Kes/shell/core/KesDeveloperSettings.h"
#include "XVKit/XVDefaults.h"

#include "../extensions/FakeExtensionServices.h"
#include "../runtime/RuntimeTestSupport.h"
#include "../shell/core/KesStoreTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Runs the transformer against an installer and a registry over an in-memory store, and judges it
// by the nodes it returns, the installer's callbacks and the captured log. The fixture builds
// registry, installer and transformer in that order and drops them in reverse. A test sends text
// through transform() and picks the added button out with offered(). The recorder agrees to
// whatever the installer asks, so no install stops at a question, and it keeps successes and
// failures in separate lists for the tests to read.
class InstallRecorder : public KesExtensionsInstallDelegate {
public:
    void extensionsInstallDidInstallExtension(const KesExtensionPtr &extension) override
    {
        installed.append(extension);
    }
    void extensionsInstallDidFailWithError(const KesErrorPtr &error) override { failures.append(error); }
    bool extensionsInstallShouldInstallUnsignedExtension(const KesExtensionDescriptorPtr &) override
    {
        return true;
    }
    bool extensionsInstallShouldInstallExtensionFromSource(const KesExtensionDescriptorPtr &,
                                                           const QString &) override
    {
        return true;
    }
    bool extensionsInstallShouldReplaceExtension(const KesExtensionDescriptorPtr &, const KesExtensionPtr &,
                                                 const QString &) override
    {
        return true;
    }
    QList<KesExtensionPtr> installed;
    QList<KesErrorPtr> failures;
};

class KesInceptionMenuTransformerTest : public KesStoreTest {
protected:
    void SetUp() override
    {
        // The base goes first: m_home, used below for the runtime root, is inherited from it.
        KesStoreTest::SetUp();
        // The snippet limit is a shipped constant; an earlier test of the process may have read the
        // constants under a bundle of its own.
        KesConfig::resetForTesting();
        // Switched before the registry is given the manager, so that the registry works with the
        // in-memory store from its first access.
        m_manager->setInMemory(true);
        XVDefaults::defaults().setBool(true, KesEnableExtensionDebugKey);
        // The loader and the runtime root are set through static calls and outlive the fixture, so
        // TearDown has to put both back.
        KesExtensionStaticConfigLoader::setShared(std::make_shared<KesTamberStaticConfigLoader>());
        KesRuntimeFolders::setRuntimeRootForTesting(m_home + QStringLiteral("/Runtime"));
        m_registry = std::make_shared<KesExtensionsRegistry>(m_manager);
        m_installer = std::make_shared<KesExtensionsInstaller>(m_registry);
        m_installer->setDelegate(m_delegate);
        m_transformer = std::make_shared<KesInceptionMenuTransformer>(m_installer);
    }
    void TearDown() override
    {
        // Each object was constructed with the next one, so the holder goes before what it holds.
        m_transformer.reset();
        m_installer.reset();
        m_registry.reset();
        // Waits for an empty block on the JS queue, so that script work queued earlier is through
        // before the folders and the loader are taken away.
        KesJSQueues::runSyncOnJSQueue([] {});
        KesRuntimeFolders::setRuntimeRootForTesting(QString());
        KesExtensionStaticConfigLoader::setShared(nullptr);
        KesStoreTest::TearDown();
    }

    KesResolvedMenuNodeList transform(const QString &text)
    {
        return m_transformer->transformResolvedMenuNodes(
            m_menu, KesEvent::mockEventWithSelectedText(text, "com.example.app"));
    }
    /// The only button of the section put in front; null when the menu was left as it was.
    static std::shared_ptr<KesMenuAction> offered(const KesResolvedMenuNodeList &nodes)
    {
        // An untouched menu starts with the Copy action, so the cast to a section fails and the
        // result is null. The empty check comes first because first() needs an element.
        if (nodes.isEmpty() || !std::dynamic_pointer_cast<KesMenuSection>(nodes.first()->menuNode()))
            return nullptr;
        const auto children = nodes.first()->menuNode()->children();
        // A section with two buttons also gives null, so asserting on the result checks the count
        // as well as the kind.
        return children.size() == 1 ? std::dynamic_pointer_cast<KesMenuAction>(children.first()) : nullptr;
    }
    bool logged(const QString &fragment) const
    {
        for (const QString &line : m_log.lines())
            if (line.contains(fragment))
                return true;
        return false;
    }

    runtimetest::Watchdog m_watchdog;
    extensiontest::ScopedFakeServices m_services;
    std::shared_ptr<KesCoreDataManager> m_manager = makeManager();
    std::shared_ptr<KesExtensionsRegistry> m_registry;
    std::shared_ptr<KesExtensionsInstaller> m_installer;
    std::shared_ptr<InstallRecorder> m_delegate = std::make_shared<InstallRecorder>();
    std::shared_ptr<KesInceptionMenuTransformer> m_transformer;
    // Built once and passed to each transform() call. List equality compares the node pointers, so
    // a menu equal to this one holds the very same nodes and not copies that look alike.
    const KesResolvedMenuNodeList m_menu = KesResolvedMenuNode::resolvedMenuNodesWithMenuNodes(
        {std::make_shared<KesMenuAction>(QStringLiteral("Copy"), nullptr, nullptr,
                                         KesActionPerformer::Block([] {}))},
        nullptr);
};

TEST_F(KesInceptionMenuTransformerTest, OrdinaryTextIsLeftAloneAndRefusedSnippetsSayWhy)
{
    EXPECT_EQ(m_transformer->identifier(), "app.kestrix.transformer.inception");
    EXPECT_EQ(transform(QStringLiteral("just some words")), m_menu);

    const quint64 limit = KesInceptionMenuTransformer::maximumSnippetLength();
    // Keeps the padding below positive. The header line has 23 characters, so a limit of 101 would
    // give 79 characters of padding and a text of 102, one over the limit.
    ASSERT_GT(limit, 100u);
    QString tooLong = QStringLiteral("// #kestrix.name: Long\n");
    tooLong += QString(qsizetype(limit) + 1 - tooLong.size(), u'x');
    const auto tooLongButton = offered(transform(tooLong));
    ASSERT_TRUE(tooLongButton);
    // The title reports the length of the whole selection, here the limit plus one, followed by
    // the limit itself.
    EXPECT_EQ(tooLongButton->title(),
              QStringLiteral("Snippet is too long (%1 chars; max %2)").arg(limit + 1).arg(limit));
    EXPECT_FALSE(tooLongButton->isPerformable());

    // The name opens a bracketed YAML list that is never closed, so the header cannot be read even
    // though the code after it is valid.
    const KesResolvedMenuNodeList broken = transform(
        QStringLiteral("// #kestrix.name: [unclosed\n// #kestrix.identifier: x\nexport const a = 1;\n"));
    // Exactly one node is added; the old first node must follow it at index 1, unchanged.
    ASSERT_EQ(broken.size(), m_menu.size() + 1);
    const auto brokenButton = offered(broken);
    ASSERT_TRUE(brokenButton);
    EXPECT_FALSE(brokenButton->title().isEmpty());
    // Whatever the parser reports, the button title has to stay on one line and within 61
    // characters.
    EXPECT_LE(brokenButton->title().size(), 61);
    EXPECT_FALSE(brokenButton->title().contains(u'\n'));
    EXPECT_FALSE(brokenButton->isPerformable());
    EXPECT_EQ(broken.at(1), m_menu.first());

    // The message is cut to start at the first name ending in Error: "Invalid configuration: "
    // goes here and "YAMLException: " in the next case, while a text that names no error is kept
    // whole.
    EXPECT_EQ(KesInceptionMenuTransformer::displayMessageForErrorMessage(
                  "Invalid configuration: SyntaxError: bad indent"),
              "SyntaxError: bad indent");
    EXPECT_EQ(KesInceptionMenuTransformer::displayMessageForErrorMessage("YAMLException: TypeError: x"),
              "TypeError: x");
    EXPECT_EQ(KesInceptionMenuTransformer::displayMessageForErrorMessage("nothing named"), "nothing named");
    const auto firstLine = offered(KesInceptionMenuTransformer::resolvedMenuNodesByPrependingMessage(
        QStringLiteral("one\ntwo"), m_menu));
    ASSERT_TRUE(firstLine);
    EXPECT_EQ(firstLine->title(), "one");
}

// The snippet prints a marker at its top level, so the log tells whether it has run: the marker
// must be missing after the selection and present after the install.
TEST_F(KesInceptionMenuTransformerTest, SelectingOffersInstallAndOnlyInstallingRunsTheSnippet)
{
    // The fixture's address makes the marker distinctive, so that a match in the log comes from
    // this snippet.
    const QString marker = QStringLiteral("kes-inception-marker-%1").arg(quintptr(this));
    const QString snippet = QStringLiteral("// #kestrix.name: Marker Maker\n"
                                           "// #kestrix.identifier: com.example.marker\n"
                                           "print('%1');\n"
                                           "export const actions = [{title: 'M', code() { return 'M'; }}];\n")
                                .arg(marker);
    // Blank space around the selection must not hide the header, which here starts only after a
    // newline and two spaces.
    const auto install = offered(transform(QStringLiteral("\n  ") + snippet + QStringLiteral("  \n")));
    ASSERT_TRUE(install);
    EXPECT_EQ(install->title(), "Install \"Marker Maker\"");
    EXPECT_EQ(install->presentationMode(), 3);
    EXPECT_TRUE(install->icon());
    ASSERT_TRUE(install->isPerformable());
    // Lets a run that the selection might have queued finish first; without this wait the next
    // check could pass merely because the script had not started yet.
    KesJSQueues::runSyncOnJSQueue([] {});
    EXPECT_FALSE(logged(marker)) << "selecting must not run the snippet";
    EXPECT_TRUE(m_delegate->installed.isEmpty());

    install->perform();
    // Either outcome ends the wait, so a failed install is reported at once with its own message
    // instead of using up the whole time limit.
    ASSERT_TRUE(kestest::pumpUntil(
        [&] { return !m_delegate->installed.isEmpty() || !m_delegate->failures.isEmpty(); }, 20000));
    ASSERT_EQ(m_delegate->installed.size(), 1)
        << (m_delegate->failures.isEmpty()
                ? std::string()
                : m_delegate->failures.first()->localizedDescription().toStdString());
    EXPECT_EQ(m_delegate->installed.first()->identifier(), "com.example.marker");
    EXPECT_TRUE(logged(marker));
}

} // namespace
