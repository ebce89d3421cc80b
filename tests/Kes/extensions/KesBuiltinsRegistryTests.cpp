// The eight built-in actions from the program's snippet resources: loaded in manifest order, each with
// menu nodes for a mock event, Copy performed onto the clipboard; resources that name no built-in of the
// default order are left out.

#include "ExtensionTestSupport.h"

#include "Kes/capture/KesEvent.h"
#include "Kes/capture/KesPasteboardHelper.h"
#include "Kes/actions/provider/KesActionProviderIdentifiers.h"
#include "Kes/extensions/KesBuiltinsRegistry.h"
#include "Kes/extensions/KesBundledSnippetExtensionBacking.h"
#include "Kes/extensions/KesJSExtensionImplementation.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/runtime/KesRuntimeFrame.h"
#include "Kes/runtime/api/KesEventScriptObjects.h"
#include "Kes/runtime/api/KesExtensionPasteboard.h"
#include "Platform/pasteboard/fake/FakePasteboard.h"

#include <QFile>
#include <QSet>

namespace {

using namespace extensiontest;

class KesBuiltinsRegistryTest : public ExtensionFixture {
protected:
    void SetUp() override
    {
        ExtensionFixture::SetUp();
        platform::Pasteboard::setShared(m_pasteboard);
        KesExtensionPasteboard::setHelper(KesPasteboardHelper::create(m_pasteboard));
        KesEventScriptObjects::install();
    }
    void TearDown() override
    {
        KesBundledSnippetExtensionBacking::setResourceFolderForTesting(QString());
        KesEventScriptObjects::uninstall();
        KesExtensionPasteboard::setHelper(nullptr);
        platform::Pasteboard::setShared(nullptr);
        ExtensionFixture::TearDown();
    }

    QList<KesProvidedMenuNodePtr> nodesFor(const std::shared_ptr<KesExtension> &builtin,
                                           const KesEventPtr &event)
    {
        const auto implementation =
            std::dynamic_pointer_cast<const KesJSExtensionImplementation>(builtin->implementation());
        EXPECT_TRUE(implementation) << builtin->identifier().toStdString();
        std::optional<QList<KesProvidedMenuNodePtr>> nodes;
        if (implementation)
            implementation->providedMenuNodes(
                builtin, nullptr, event,
                [&](const QList<KesProvidedMenuNodePtr> &answer) { nodes = answer; });
        EXPECT_TRUE(kestest::pumpUntil([&] { return nodes.has_value(); }, 30000));
        return nodes.value_or(QList<KesProvidedMenuNodePtr>());
    }
    void perform(const std::shared_ptr<KesExtension> &host, const KesProvidedMenuNodePtr &node,
                 const KesEventPtr &event)
    {
        ASSERT_TRUE(node && node->isPerformable());
        KesExecutionResultPtr result;
        const KesRuntimeFramePtr frame =
            KesRuntimeFrame::frameWithHost(host, KesRuntimePhase::Action, node->title);
        KesJSRuntime::sharedInstance().withFrame(frame, [&] {
            node->execute(event, [&](const KesExecutionResultPtr &answer) { result = answer; });
        });
        EXPECT_TRUE(kestest::pumpUntil([&] { return result != nullptr; }, 30000));
    }
    void writeResource(const QString &folder, const QString &name, const QString &text)
    {
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    std::shared_ptr<platform::FakePasteboard> m_pasteboard = std::make_shared<platform::FakePasteboard>();
};

TEST_F(KesBuiltinsRegistryTest, LoadsTheEightBuiltInsWithMenuNodesAndCopyCopies)
{
    const KesBuiltinsRegistry registry;
    ASSERT_EQ(registry.builtins().size(), 8) << m_log.lines().join(u'\n').toStdString();
    QStringList names;
    for (const auto &builtin : registry.builtins())
        names.append(KesActionProviderIdentifiers::builtInNameForIdentifier(builtin->identifier()));
    // Manifest order: Spelling, Cut, Copy, Paste, Search, Dictionary, OpenLink, RevealFile.
    EXPECT_EQ(names, (QStringList{"spelling", "cut", "copy", "paste", "search", "lookup", "openlink",
                                  "revealfile"}));

    const KesEventPtr event =
        KesEvent::mockEventWithSelectedText(QStringLiteral("see https://example.com/x"), QString());
    for (const QString &name : KesBuiltinsRegistry::defaultProviderOrder()) {
        SCOPED_TRACE(name.toStdString());
        const auto provider =
            registry.providerWithIdentifier(KesActionProviderIdentifiers::builtInIdentifierForName(name));
        const auto builtin = std::dynamic_pointer_cast<const KesBundledBuiltinExtension>(provider);
        ASSERT_TRUE(builtin);
        EXPECT_TRUE(builtin->trustedForSharedJSContext());
        EXPECT_TRUE(builtin->contentDigest().isNull());
        EXPECT_FALSE(builtin->packageEntity());
        EXPECT_EQ(builtin->identifierForMigration(), QStringLiteral("com.harrowind.kestrix.builtin-") + name);
        const QList<KesProvidedMenuNodePtr> nodes =
            nodesFor(std::const_pointer_cast<KesBundledBuiltinExtension>(builtin), event);
        // Spelling offers itself for one misspelt word only, never for a phrase.
        if (name == QLatin1String("spelling")) {
            EXPECT_TRUE(nodes.isEmpty());
            const QList<KesProvidedMenuNodePtr> misspelt =
                nodesFor(std::const_pointer_cast<KesBundledBuiltinExtension>(builtin),
                         KesEvent::mockEventWithSelectedText(QStringLiteral("helo"), QString()));
            ASSERT_EQ(misspelt.size(), 1);
            EXPECT_EQ(misspelt.first()->title, QStringLiteral("Spelling"));
            continue;
        }
        ASSERT_EQ(nodes.size(), 1);
        EXPECT_FALSE(nodes.first()->title.isEmpty());
    }
    EXPECT_FALSE(registry.providerWithIdentifier(QStringLiteral("app.kestrix.builtin.nothing")));

    const auto copy = std::const_pointer_cast<KesBundledBuiltinExtension>(registry.builtins().at(2));
    perform(copy, nodesFor(copy, event).value(0), event);
    EXPECT_TRUE(kestest::pumpUntil([&] { return KesExtensionPasteboard::text() == event->selectedText(); }));
}

// The program's own actions are trusted with the shared context: their modules load into it rather than
// each keeping a context (global object, script globals, shims) of its own for the program's life.
TEST_F(KesBuiltinsRegistryTest, BuiltInModulesShareTheExtensionsContext)
{
    const KesBuiltinsRegistry registry;
    ASSERT_EQ(registry.builtins().size(), 8) << m_log.lines().join(u'\n').toStdString();
    QSet<const platform::JSContext *> contexts;
    for (const auto &builtin : registry.builtins()) {
        SCOPED_TRACE(builtin->identifier().toStdString());
        const auto implementation =
            std::dynamic_pointer_cast<const KesJSExtensionImplementation>(builtin->implementation());
        ASSERT_TRUE(implementation && implementation->extensionObjectRef());
        const QString name = KesJSQueues::runSyncOnJSQueue([&] {
            const platform::JSContextPtr context = implementation->extensionObjectRef()->value().context();
            contexts.insert(context.get());
            return context ? context->name() : QString();
        });
        EXPECT_EQ(name, QStringLiteral("Extensions Shared Context"));
    }
    EXPECT_EQ(contexts.size(), 1);
}

TEST_F(KesBuiltinsRegistryTest, LeavesOutResourcesThatNameNoBuiltInOfTheOrder)
{
    const QString folder = kestest::makeTempDir();
    KesBundledSnippetExtensionBacking::setResourceFolderForTesting(folder);
    const QString body = QStringLiteral("\nexport const actions = [{title: 'T', code(): void {}}];\n");
    writeResource(folder, "Good.ts",
                  "// #kestrix.name: Good\n// #kestrix.identifier: app.kestrix.builtin.copy" + body);
    writeResource(folder, "Unknown.ts",
                  "// #kestrix.name: Unknown\n// #kestrix.identifier: app.kestrix.builtin.shout" + body);
    writeResource(folder, "Foreign.ts",
                  "// #kestrix.name: Foreign\n// #kestrix.identifier: com.example.copy" + body);
    writeResource(folder, "Empty.ts", QString());

    const KesBuiltinsRegistry registry({"Good.ts", "Unknown.ts", "Foreign.ts", "Empty.ts", "Missing.ts"});
    ASSERT_EQ(registry.allProviders().size(), 1);
    EXPECT_EQ(registry.allProviders().first()->identifier(), QStringLiteral("app.kestrix.builtin.copy"));
    EXPECT_TRUE(logged("Bundled built-in Unknown.ts declares identifier 'app.kestrix.builtin.shout'"));
    EXPECT_TRUE(logged("Bundled built-in Foreign.ts declares identifier 'com.example.copy'"));
    EXPECT_TRUE(logged(
        "Failed to load bundled built-in Empty.ts: Could not read bundled extension resource 'Empty.ts'."));
    EXPECT_TRUE(
        logged("Failed to load bundled built-in Missing.ts: No bundled extension resource 'Missing.ts'."));
}

} // namespace
