// Config-declared actions: the configuration table (root fields, implicit actions, submenus, titles,
// kinds and their order), title placeholders, the generated module source, and with the runtime a
// declared extension's menu for a matching and a non-matching event, performed through its module, with
// a secret option never reaching the log.

#include "Kes/actions/KesMenuBuilder.h"
#include "Kes/actions/KesMenuDump.h"
#include "Kes/actions/core/KesMenuAction.h"
#include "Kes/actions/core/KesMenuSubmenu.h"
#include "Kes/actions/services/KesService.h"
#include "Kes/actions/services/KesServiceKind.h"
#include "Kes/actions/services/KesServicesExtensionImplementation.h"
#include "Kes/extensions/KesResolvedActionItem.h"
#include "Kes/runtime/KesJSCore.h"
#include "Kes/runtime/api/KesEventScriptObjects.h"
#include "Kes/shell/KesProgramExtensionServices.h"
#include "Kes/shell/core/KesConfig.h"

#include "../perform/PerformTestSupport.h"
#include "../../extensions/ExtensionTestSupport.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// The tests write keys as a user would, such as "Key Combo", while the code looks them up in
// standardized form, as KesTransform::std("URL") does below.
QVariantMap standardized(const QVariantMap &displayKeys)
{
    return KesTransform::dictionaryWithStandardizedKeys(displayKeys);
}

/// A kind for the tests in the URL slot: its module answers its settings' prefix, the text it was called
/// with and the length of the option "token".
class EchoService : public KesService {
public:
    // Set by make() once the module has been compiled; performing depends on it.
    std::shared_ptr<KesJSRef> module;
    // A plain service belongs to an action of no kind, which cannot be performed, so the echo must
    // say it is not one.
    bool isPlainService() const override { return false; }
    bool background() const override { return true; }
    void performWithInput(const QVariantMap &input, const QVariantMap &options,
                          const std::shared_ptr<KesEvent> &event, const KesCancellationTokenPtr &,
                          Completion completion) override
    {
        // The list holds the arguments of the module's main function in order: input, then
        // options.
        performScriptModule(module, {input, options}, event, QStringLiteral("echo"),
                            QStringLiteral("No runtime host for the echo"), std::move(completion));
    }
    // Has the signature a kind's maker needs, so it can be put in the table of kinds. Returns null
    // when the base cannot read the settings, with the reason in error.
    static std::shared_ptr<KesService> make(const QVariantMap &dictionary,
                                            const std::optional<QVariantMap> &fallback,
                                            const std::shared_ptr<const KesExtension> &extension,
                                            KesErrorPtr *error)
    {
        auto service = std::make_shared<EchoService>();
        if (!service->initWithPlist(dictionary, fallback, extension, error))
            return nullptr;
        const QString prefix = dictionary.value(KesTransform::std("URL")).toString();
        // The prefix is built into the module's source as spec.prefix, while text and options
        // arrive with each call. Prefix "p", text "hello" and a 16-character token answer
        // "p|hello|16"; without a token the last part is -1. Returning the length proves that the
        // token arrived without repeating it.
        service->module = KesJSCore::requireServiceShim(
            moduleSourceWithSpec({{"prefix", prefix}}, "exports.main = function (input, options) {"
                                                       "  return spec.prefix + '|' + input['text'] + '|' + "
                                                       "(options.token ? options.token.length : -1); };"));
        return service;
    }
};

class KesServicesTest : public extensiontest::ExtensionFixture {
protected:
    void SetUp() override
    {
        ExtensionFixture::SetUp();
        // The table of makers belongs to the process and not to the fixture, so the change has to
        // be undone in TearDown.
        KesServiceKind::setMaker(QStringLiteral("KesURLService"), &EchoService::make);
    }
    void TearDown() override
    {
        // Takes the echo out of the URL slot before the base fixture is torn down, so later tests
        // cannot get it.
        KesServiceKind::setMaker(QStringLiteral("KesURLService"), {});
        ExtensionFixture::TearDown();
    }

    // Standardizes the keys and builds the implementation with no extension behind it. It returns
    // null on failure, with the reason in error.
    static std::shared_ptr<KesServicesExtensionImplementation> implementation(const QVariantMap &config,
                                                                              KesErrorPtr *error = nullptr)
    {
        return KesServicesExtensionImplementation::implementationWithConfig(standardized(config), nullptr,
                                                                            error);
    }
    // Expects the config to be refused and returns the reason. A refusal that set no error gives a
    // marker text, so the comparison fails readably instead of following a null pointer.
    static QString failure(const QVariantMap &config)
    {
        KesErrorPtr error;
        EXPECT_FALSE(implementation(config, &error));
        return error ? error->localizedDescription() : QStringLiteral("(no error)");
    }
};

TEST_F(KesServicesTest, ConfigurationTable)
{
    // A config either lists its actions or is itself one action. Mixing the two is refused, as it
    // would be unclear what the root's fields apply to.
    EXPECT_EQ(failure({{"Actions", QVariantList{QVariantMap{{"Title", "A"}}}}, {"Shell Script", "echo"}}),
              "Root-level action fields must not be combined with action/actions.");
    // The presence of a field counts, not its content: an empty submenu at the root is already a
    // conflict.
    EXPECT_EQ(failure({{"Action", QVariantMap{{"Title", "A"}}}, {"submenu", QVariantList{}}}),
              "Root-level action fields must not be combined with action/actions.");
    EXPECT_EQ(failure({{"Name", "Nothing"}}), "No actions defined.");
    // A mistake in a nested item refuses the whole config, although the item above it is complete.
    EXPECT_EQ(
        failure({{"Actions", QVariantList{QVariantMap{
                                 {"Title", "Top"}, {"submenu", QVariantList{QVariantMap{{"URL", "x"}}}}}}}}),
        "Submenu items must define a title.");
    EXPECT_TRUE(failure({{"Actions", "not a list"}}).contains("must be an array"));
    // This fixture supplies a maker for the URL kind alone. A key combo is still recognised as a
    // kind, and refused because nothing can make it.
    EXPECT_EQ(failure({{"Actions", QVariantList{QVariantMap{{"Title", "Keys"}, {"Key Combo", "cmd+c"}}}}}),
              "Key combo actions are not available.");

    // Non-dictionary entries are skipped; an action of no kind shows but cannot be performed; with a
    // submenu and no kind it only opens the submenu; a kind and a submenu make an action with children.
    const auto made = implementation(
        {{"Actions",
          QVariantList{"skip me", QVariantMap{{"Title", "Plain"}},
                       QVariantMap{{"Title", "Folder"}, {"submenu", QVariantMap{{"Title", "Child"}}}},
                       QVariantMap{{"separator", true}, {"Title", "ignored"}},
                       QVariantMap{{"Title", "Both"},
                                   {"URL", "u"},
                                   {"Key Combo", "k"},
                                   {"submenu", QVariantList{QVariantMap{{"Title", "Kid"}}}}}}}});
    ASSERT_TRUE(made);
    const QList<KesServicesMenuItemPtr> &items = made->menuItems();
    // Five entries were given and the string is skipped, so the indexes below are one lower than
    // the positions in the config.
    ASSERT_EQ(items.size(), 4);
    EXPECT_TRUE(items.at(0)->service()->isPlainService());
    EXPECT_FALSE(items.at(0)->submenuOnly());
    EXPECT_TRUE(items.at(1)->submenuOnly());
    // A submenu given as a single dictionary is read as a list of one.
    EXPECT_EQ(items.at(1)->submenu().size(), 1);
    EXPECT_TRUE(items.at(2)->separator());
    // URL is tried first and settles the kind. Had the key combo been tried, the config would have
    // been refused as above, because it has no maker here.
    EXPECT_TRUE(std::dynamic_pointer_cast<EchoService>(items.at(3)->service()))
        << "URL comes before Key Combo";
    EXPECT_FALSE(items.at(3)->submenuOnly());

    const KesEventPtr event = KesEvent::mockEventWithSelectedText("one two three", "a");
    const auto plain =
        std::dynamic_pointer_cast<KesMenuAction>(made->menuNodeForMenuItem(items.at(0), event, nullptr));
    ASSERT_TRUE(plain);
    // The action is listed but cannot be performed, because its service is the plain one.
    EXPECT_FALSE(plain->isPerformable());
    EXPECT_TRUE(
        std::dynamic_pointer_cast<KesMenuSubmenu>(made->menuNodeForMenuItem(items.at(1), event, nullptr)));
    const auto both =
        std::dynamic_pointer_cast<KesMenuAction>(made->menuNodeForMenuItem(items.at(3), event, nullptr));
    ASSERT_TRUE(both);
    EXPECT_TRUE(both->isPerformable());
    // An action with a kind and a submenu stays performable and carries the submenu as its
    // children.
    EXPECT_EQ(both->children().size(), 1);

    // The root itself as one implicit action.
    const auto implicit = implementation({{"Name", "Solo"}, {"Title", "Only"}, {"URL", "https://solo/"}});
    ASSERT_TRUE(implicit);
    ASSERT_EQ(implicit->menuItems().size(), 1);
    EXPECT_EQ(implicit->menuItems().first()->service()->localizedTitle(), "Only");
}

TEST_F(KesServicesTest, TitlesAndTheirPlaceholders)
{
    const auto made =
        implementation({{"Actions", QVariantList{
                                        QVariantMap{{"Title", "Count {kestrix wordcount} words"}},
                                        QVariantMap{{"Title", QString(70, u'x')}},
                                        QVariantMap{{"Title", "{kestrix charcount}"}},
                                    }}});
    ASSERT_TRUE(made);
    const KesEventPtr event = KesEvent::mockEventWithSelectedText("one two three", "a");
    // Works out the shown title for this event, so placeholders are counted over "one two three".
    const auto title = [&](int index) {
        return KesServicesExtensionImplementation::actualDisplayNameForService(
            *made->menuItems().at(index)->service(), event, nullptr);
    };
    EXPECT_EQ(title(0), "Count 3 words");
    // A title of 70 characters is cut to 64 and an ellipsis is added, 65 in all.
    EXPECT_EQ(title(1), QString(64, u'x') + QStringLiteral("…"));
    // Spaces count as characters: 3 + 1 + 3 + 1 + 5 makes 13, while the same text has 3 words.
    EXPECT_EQ(title(2), "13");

    // Option placeholders: the identifier as it is, longest first, values in their text form; an option
    // missing from the values (a secret, which public values never hold) stays as written.
    const QVariantMap values{{"mode", "fast"}, {"mode2", true}, {"count", 3}};
    // The boolean true has the text form "1", and the number 3 becomes "3". The unknown "key"
    // keeps its placeholder, so a missing value is visible instead of vanishing.
    EXPECT_EQ(KesServicesExtensionImplementation::replaceOptionPlaceholders(
                  values,
                  "{kestrix option mode}/{kestrix option mode2}/{kestrix option count}/{kestrix option key}"),
              "fast/1/3/{kestrix option key}");
    // The function is applied to the inserted value alone: "a b" becomes "A B", while the
    // surrounding "?q=" stays in lower case.
    EXPECT_EQ(
        KesServicesExtensionImplementation::replaceOptionPlaceholders(
            {{"q", "a b"}}, "?q={kestrix option q}", [](const QString &text) { return text.toUpper(); }),
        "?q=A B");
}

TEST_F(KesServicesTest, GeneratedModulesEmbedSettingsAsJson)
{
    // Pasted into the source unescaped, this text would close the string and the object, and then
    // throw. It also holds U+2028, which older JavaScript treats as a line end inside a string
    // literal.
    const QString hostile = QStringLiteral("\"});\u2028throw 1;//…");
    const QString source = KesService::moduleSourceWithSpec(
        {{"keyCombo", hostile}, {"n", 2}}, "exports.main = function () { return spec.keyCombo; };");
    EXPECT_TRUE(source.startsWith("const spec = {"));
    const std::shared_ptr<KesJSRef> module = KesJSCore::requireServiceShim(source);
    ASSERT_TRUE(module);
    // The module's value is touched on the JavaScript queue and turned into a QString there, so no
    // engine value leaves the queue.
    const QString back =
        KesJSQueues::runSyncOnJSQueue([&] { return module->value().property("main").call().toString(); });
    // The text must come back character for character, which shows that it was data throughout and
    // never ran as code.
    EXPECT_EQ(back, hostile);
    KesJSCore::cleanUpForExtensionObject(module);
}

TEST_F(KesServicesTest, SecretOptionValuesNeverReachTheLog)
{
    const auto made =
        implementation({{"Actions", QVariantList{QVariantMap{{"Title", "Echo"}, {"URL", "p"}}}}});
    ASSERT_TRUE(made);
    const auto service = made->menuItems().first()->service();
    const auto host = std::make_shared<performtest::RecordingHost>();
    const QString secret = QStringLiteral("s3cr3t-value-xyz");
    const KesEventPtr event = KesEvent::mockEventWithSelectedText("hello", "a");
    // The optional tells a completion that has not come yet from one that came with a null result;
    // the first is waited for, the second fails the assertion below.
    std::optional<KesExecutionResultPtr> result;
    // Performing needs a runtime host, which this frame supplies; without one the service has its
    // "No runtime host" message to give. The host also records the output that is searched at the
    // end.
    KesJSRuntime::sharedInstance().withFrame(performtest::actionFrame(host), [&] {
        service->performWithInput({{"text", "hello"}}, {{"token", secret}}, event, nullptr,
                                  [&](const KesExecutionResultPtr &r) { result = r; });
    });
    ASSERT_TRUE(kestest::pumpUntil([&] { return result.has_value(); }, 20000));
    ASSERT_TRUE(*result);
    // The length, 16, proves that the secret reached the module. Without that, its absence from
    // the log would prove nothing.
    EXPECT_EQ((*result)->text(), "p|hello|" + QString::number(secret.size()))
        << (*result)->description().toStdString();
    // Both places are searched: the program's log and what the host was given to write.
    for (const QString &line : m_log.lines() + host->output())
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();
}

// Adds what a real menu needs to the echo kind: the program's extension services, the script
// objects of events and a menu builder. Tests here go from a packaged config to a finished menu.
class KesDeclaredExtensionMenuTest : public KesServicesTest {
protected:
    void SetUp() override
    {
        KesServicesTest::SetUp();
        // The after step's preview length is a shipped constant; an earlier test of the process may have
        // read the constants under a bundle of its own.
        KesConfig::resetForTesting();
        m_program->useMenuModel();
        KesExtensionServices::setShared(m_program);
        // Comes before the tests make their events, so that those events get their script objects.
        KesEventScriptObjects::install();
    }
    void TearDown() override
    {
        // The maker is static and would otherwise stay set for later tests that expect events
        // without script objects.
        KesEvent::setScriptObjectsMaker(nullptr);
        KesServicesTest::TearDown();
    }
    // Puts the provider into a layout of one item, builds its menu for the event and waits for the
    // builder's completion. If that does not come in time, the failure is recorded and an empty
    // list returned, so a caller should check for the content it expects.
    KesResolvedMenuNodeList build(const KesActionProviderPtr &provider, const KesEventPtr &event)
    {
        const auto item = std::make_shared<KesResolvedActionItem>(
            "A1", provider->identifier(), provider, nullptr, provider->localizedName(), provider->icon(),
            QString(), QString(), QString(), 1, true);
        m_item = item;
        // Set by the completion, so a menu that was built but has no nodes still ends the wait.
        std::optional<KesResolvedMenuNodeList> nodes;
        m_builder->buildResolvedMenuNodesForLayoutItems(
            {item}, event, [&](const KesResolvedMenuNodeList &built) { nodes = built; });
        EXPECT_TRUE(kestest::pumpUntil([&] { return nodes.has_value(); }, 20000));
        return nodes.value_or(KesResolvedMenuNodeList());
    }

    std::shared_ptr<KesProgramExtensionServices> m_program = std::make_shared<KesProgramExtensionServices>();
    std::shared_ptr<KesMenuBuilder> m_builder = std::make_shared<KesMenuBuilder>(nullptr);
    std::shared_ptr<KesResolvedActionItem> m_item;
};

TEST_F(KesDeclaredExtensionMenuTest, DeclaredActionsAppearForMatchingEventsAndPerformThroughTheirModule)
{
    // The "Regex" stands at the root and so applies to both actions below it, the submenu
    // included.
    const QByteArray config = R"({
        "Name": "Declared", "Identifier": "com.example.declared", "Regex": "hello",
        "Actions": [
            {"Title": "Echo {kestrix wordcount}", "URL": "https://e.example/", "After": "show-result"},
            {"Title": "More", "submenu": [{"Title": "Inner", "URL": "https://i.example/"}]}
        ]})";
    KesErrorPtr error;
    const std::shared_ptr<KesExtension> extension =
        this->extension(package({{"Config.json", config}}), &error);
    ASSERT_TRUE(extension) << text(error);

    const KesEventPtr matching = KesEvent::mockEventWithSelectedText("hello world", "com.example.app");
    const KesResolvedMenuNodeList nodes = build(extension, matching);
    const QString dump = KesMenuDump::textForResolvedMenuNodes(nodes);
    // The placeholder counts the words of the whole selection, "hello world", and not of the
    // matched part.
    EXPECT_TRUE(dump.contains("action \"Echo 2\"")) << dump.toStdString();
    EXPECT_TRUE(dump.contains("submenu \"More\"")) << dump.toStdString();
    EXPECT_TRUE(dump.contains("action \"Inner\"")) << dump.toStdString();

    // "goodbye" does not match the expression, so neither the action nor the submenu may appear.
    const QString other = KesMenuDump::textForResolvedMenuNodes(
        build(extension, KesEvent::mockEventWithSelectedText("goodbye", "com.example.app")));
    EXPECT_FALSE(other.contains("Echo")) << other.toStdString();
    EXPECT_FALSE(other.contains("More")) << other.toStdString();

    // Pressing Echo runs its module in the action phase; the after step shows what it answered.
    std::shared_ptr<KesMenuAction> echo;
    // The action may sit at the top level or one level down, so both are searched in menu order.
    // Keeping the first match matters: "Inner" is also an action, but it is declared after Echo.
    for (const KesResolvedMenuNodePtr &node : nodes) {
        if (auto action = std::dynamic_pointer_cast<KesMenuAction>(node->menuNode()); action && !echo)
            echo = action;
        for (const KesResolvedMenuNodePtr &child : node->children()) {
            if (auto action = std::dynamic_pointer_cast<KesMenuAction>(child->menuNode()); action && !echo)
                echo = action;
        }
    }
    ASSERT_TRUE(echo) << dump.toStdString();
    ASSERT_TRUE(echo->isPerformable());
    // Installed before the press, so that the calls made during and after it are recorded.
    performtest::ScopedDelegates delegates;
    echo->perform();
    // perform() does not wait for the module, so the test waits until the end of the action has
    // been reported once.
    ASSERT_TRUE(kestest::pumpUntil([&] { return delegates.performing->count("end") == 1; }, 20000));
    EXPECT_TRUE(delegates.performing->calls().contains("cancel"))
        << delegates.performing->calls().join(' ').toStdString();
    // The after step may show its result later than the end of the action, which is why this is a
    // second wait.
    ASSERT_TRUE(kestest::pumpUntil([&] { return !delegates.methods->calls().isEmpty(); }));
    // The module received "hello", the part the expression matched, and not the whole "hello
    // world". The URL is the echo's prefix, and -1 stands for the absent token.
    EXPECT_TRUE(delegates.methods->calls().first().contains("https://e.example/|hello|-1"))
        << delegates.methods->calls().join(' ').toStdString();
}

} // namespace
