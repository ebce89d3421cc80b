// Script extension actions: the checks of a module's definitions, what loading a module does to the
// descriptor and its configuration, and the menu nodes an extension object's definitions give for an
// event.

#include "ExtensionTestSupport.h"

#include "Kes/extensions/KesExtensionParser.h"
#include "Kes/extensions/KesJSExtensionImplementation.h"
#include "Kes/extensions/KesTransform.h"
#include "Kes/runtime/KesJSContexts.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/runtime/KesJSWatchdog.h"

#include "../runtime/TestHosts.h"

#include <QSet>

namespace {

using namespace extensiontest;

// Both lines end in a newline, so a script or a further "// #kestrix." line can be appended
// directly. The header declares no entitlement, and the title "Alpha" is what untitled top-level
// definitions show in the expectations below.
const QString kJsHeader =
    QStringLiteral("// #kestrix.name: Alpha\n// #kestrix.identifier: com.example.alpha\n");
const QString kDynamicHeader = kJsHeader + QStringLiteral("// #kestrix.entitlements: [dynamic]\n");

// Writes a node list as one string, so a test can compare a whole menu at once. A separator is
// "|", a submenu "Title>[children]", and an action its title, with "!" when it can be performed
// and "[children]" when it has any: "Both![Child!]" is a performable action with one performable
// child. Lazy children appear as "lazy" and are not opened, so building the string runs no submenu
// function. An empty list gives an empty string.
QString nodeTitles(const QList<KesProvidedMenuNodePtr> &nodes)
{
    QStringList titles;
    for (const KesProvidedMenuNodePtr &node : nodes) {
        switch (node->kind) {
        case KesProvidedMenuNode::Kind::Separator:
            titles.append(QStringLiteral("|"));
            break;
        case KesProvidedMenuNode::Kind::Submenu:
            // The two-argument arg() replaces both places in one pass, so a title that itself
            // contains "%2" is not filled in a second time.
            titles.append(QStringLiteral("%1>[%2]").arg(
                node->title, node->hasLazyChildren() ? QStringLiteral("lazy") : nodeTitles(node->children)));
            break;
        case KesProvidedMenuNode::Kind::Action:
            titles.append(
                node->title + (node->isPerformable() ? QStringLiteral("!") : QString()) +
                (node->children.isEmpty() && !node->hasLazyChildren()
                     ? QString()
                     : QStringLiteral("[%1]").arg(node->hasLazyChildren() ? QStringLiteral("lazy")
                                                                          : nodeTitles(node->children))));
            break;
        }
    }
    return titles.join(QStringLiteral(", "));
}

// The helpers share m_host, so order matters: jsExtension() makes it, then nodesFor() asks the
// implementation with it, and perform() runs a node in a frame for it. Loading a second extension
// replaces the host, so finish with the first one's nodes before that.
class KesJSExtensionImplementationTest : public ExtensionFixture {
protected:
    /// The extension of a Config.js module with the header, or null (the error in m_error).
    std::shared_ptr<KesExtension> jsExtension(const QString &header, const QString &script)
    {
        // Cleared first, so an error seen after the call belongs to this load and not to an
        // earlier one in the same test.
        m_error.reset();
        auto made = extension(package({{QStringLiteral("Config.js"), (header + script).toUtf8()}}), &m_error);
        // A refused load leaves m_host and the services' host as the previous successful load set
        // them; both are replaced together, so the two refer to the same item.
        if (made) {
            m_host = std::make_shared<ItemHost>(made);
            m_services.services->host = m_host;
        }
        return made;
    }

    /// The nodes the extension gives for the event, waited for on the main thread.
    QList<KesProvidedMenuNodePtr> nodesFor(const std::shared_ptr<KesExtension> &made,
                                           const KesEventPtr &event)
    {
        const auto implementation =
            std::dynamic_pointer_cast<const KesJSExtensionImplementation>(made->implementation());
        EXPECT_TRUE(implementation);
        // ASSERT_TRUE cannot be used in a function that returns a value, so the failed cast is
        // recorded above and the null pointer is kept from being used here.
        if (!implementation)
            return {};
        // The optional tells "no answer yet" from "answered with no nodes". Several tests expect
        // an empty list, and with a plain list the wait could not tell when that answer had come.
        std::optional<QList<KesProvidedMenuNodePtr>> nodes;
        implementation->providedMenuNodes(
            m_host, nullptr, event, [&](const QList<KesProvidedMenuNodePtr> &answer) { nodes = answer; });
        EXPECT_TRUE(kestest::pumpUntil([&] { return nodes.has_value(); }, 20000));
        return nodes.value_or(QList<KesProvidedMenuNodePtr>());
    }

    // Opens a lazy submenu and waits for its answer in the same way as nodesFor(). The node must
    // have lazy children; the callers establish that first, by the "lazy" in its titles or by
    // hasLazyChildren().
    QList<KesProvidedMenuNodePtr> openLazy(const KesProvidedMenuNodePtr &node)
    {
        std::optional<QList<KesProvidedMenuNodePtr>> children;
        node->lazyChildren([&](const QList<KesProvidedMenuNodePtr> &answer) { children = answer; });
        EXPECT_TRUE(kestest::pumpUntil([&] { return children.has_value(); }, 20000));
        return children.value_or(QList<KesProvidedMenuNodePtr>());
    }

    /// Performs the node as the performer would: inside a frame of phase action for the item.
    KesExecutionResultPtr perform(const KesProvidedMenuNodePtr &node, const KesEventPtr &event)
    {
        // Null stands for "not answered yet", so an action that answered with a null result would
        // look the same as one that never answered.
        KesExecutionResultPtr result;
        const KesRuntimeFramePtr frame =
            KesRuntimeFrame::frameWithHost(m_host, KesRuntimePhase::Action, node->title);
        // Only the start of the action is inside the frame. The answer may come later, so the wait
        // stands outside withFrame() and pumps until the callback has filled result.
        KesJSRuntime::sharedInstance().withFrame(frame, [&] {
            node->execute(event, [&](const KesExecutionResultPtr &answer) { result = answer; });
        });
        EXPECT_TRUE(kestest::pumpUntil([&] { return result != nullptr; }, 20000));
        return result;
    }

    // The error of the last jsExtension() call; null after a load that reported none.
    KesErrorPtr m_error;
    std::shared_ptr<ItemHost> m_host;
};

TEST_F(KesJSExtensionImplementationTest, DefinitionChecksFollowTheDynamicEntitlement)
{
    // nest(n) puts a submenu function at level n: the loop wraps the innermost definition n - 1
    // times, so nest(1) has it at the top and nest(12) has eleven array submenus around it. It is
    // a function declaration, which may be evaluated again in one context, where a let or const of
    // the same name would be a syntax error.
    const QString nest = QStringLiteral(
        "function nest(n) { let d = {title: 'x', submenu() { return []; }};"
        " for (let i = 1; i < n; ++i) d = {title: 'x', submenu: [d]}; return {actions: [d]}; }\n");
    // A null message means the object must pass. The rows show that a null "actions" counts as
    // absent beside "action", that having both is refused even with the entitlement, that numbers
    // and strings in the list are stepped over, and that a lone object as submenu is searched like
    // an array. nest(11) is refused and nest(12) accepted without the entitlement, so the search
    // ends after eleven levels.
    const struct {
        const char *object;
        bool dynamic;
        const char *message;
    } cases[] = {
        {"({action: {title: 'a'}, actions: [{title: 'b'}]})", true, "Define only one of action or actions."},
        {"({action: {title: 'a'}, actions: null})", false, nullptr},
        {"({actions: () => []})", false, "The actions function requires the 'dynamic' entitlement."},
        {"({actions: () => []})", true, nullptr},
        {"({action: {title: 'a', submenu: () => []}})", false,
         "A submenu function requires the 'dynamic' entitlement."},
        {"({actions: [1, 'x', {title: 'a', submenu: {title: 'b', submenu: () => []}}]})", false,
         "A submenu function requires the 'dynamic' entitlement."},
        {"nest(11)", false, "A submenu function requires the 'dynamic' entitlement."},
        {"nest(12)", false, nullptr},
        {"nest(11)", true, nullptr},
    };
    const auto host = std::make_shared<runtimetest::TestHost>(QStringLiteral("validation"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.object);
        KesErrorPtr error;
        // The context, the object and the check stay together on the JS queue; just the verdict
        // and the error come back to the test's thread.
        const bool valid = KesJSQueues::runSyncOnJSQueue([&] {
            const platform::JSContextPtr context = KesJSContexts::contextForHost(host);
            const platform::JSValue object = context->evaluateScript(
                nest + QStringLiteral("(") + QString::fromUtf8(c.object) + QStringLiteral(")"));
            EXPECT_TRUE(object.isObject());
            return KesJSExtensionImplementation::validateActionDefinitionsInExtensionObject(object, c.dynamic,
                                                                                            &error);
        });
        if (c.message) {
            EXPECT_FALSE(valid);
            EXPECT_EQ(text(error), c.message);
        } else {
            EXPECT_TRUE(valid) << text(error);
        }
    }
}

// Goes through the parser directly, since the test looks at the descriptor and not at a finished
// extension. Plain values land in the configuration, a regular expression lands there as a
// reference to the script value, and the action definitions stay out of it.
TEST_F(KesJSExtensionImplementationTest, LoadingMergesWhatTheModuleExports)
{
    KesErrorPtr error;
    auto descriptor = KesExtensionParser::descriptorFromPackage(
        package(
            {{QStringLiteral("Config.js"),
              (kJsHeader + QStringLiteral("module.exports = {description: 'From the module', regex: /a+b/i,"
                                          " action: {title: 'A', code() {}}};"))
                  .toUtf8()}}),
        QString(), KesSignaturePolicyStrict, &error);
    ASSERT_TRUE(descriptor) << text(error);
    EXPECT_TRUE(descriptor->jsObjectRef());
    EXPECT_TRUE(descriptor->jsObjectHost());
    EXPECT_FALSE(descriptor->hasAuthMethod());
    const QVariantMap config = descriptor->config();
    // The module spells the key "description" and the lookup starts from "Description"; passing
    // through KesTransform::std() makes them meet.
    EXPECT_EQ(config.value(KesTransform::std(QStringLiteral("Description"))).toString(),
              QStringLiteral("From the module"));
    EXPECT_FALSE(config.contains(QStringLiteral("action")));
    const QVariant regex = config.value(QStringLiteral("regex"));
    // Must stop the test on a mismatch: value<>() would then return an empty pointer, which the
    // lambda below would dereference.
    ASSERT_EQ(regex.typeId(), qMetaTypeId<std::shared_ptr<KesJSRef>>());
    const std::shared_ptr<KesJSRef> ref = regex.value<std::shared_ptr<KesJSRef>>();
    // The property is read on the JS queue and leaves it as a string. "source" holds the pattern
    // without slashes or flags, so /a+b/i gives "a+b".
    EXPECT_EQ(KesJSQueues::runSyncOnJSQueue(
                  [&] { return ref->value().property(QStringLiteral("source")).toString(); }),
              QStringLiteral("a+b"));

    // An empty object is enough for "auth" to count as an auth method, and an empty "actions"
    // array is a valid module.
    descriptor = KesExtensionParser::descriptorFromPackage(
        package({{QStringLiteral("Config.js"),
                  (kJsHeader + QStringLiteral("module.exports = {auth: {}, actions: []};")).toUtf8()}}),
        QString(), KesSignaturePolicyStrict, &error);
    ASSERT_TRUE(descriptor) << text(error);
    EXPECT_TRUE(descriptor->hasAuthMethod());
}

TEST_F(KesJSExtensionImplementationTest, LoadingRefusesWhatTheModuleMayNotDo)
{
    // The header already fixes name and identifier, so a module may not export them; "Identifier"
    // is caught too and reported in lower case, so the comparison does not depend on case. In the
    // XMLHttpRequest row the call sits inside code(), which loading does not perform, so the
    // refusal cannot come from running it.
    const struct {
        const char *script;
        const char *message;
    } cases[] = {
        {"module.exports = {name: 'Other', actions: []};", "Cannot define 'name' in dynamic config."},
        {"module.exports = {Identifier: 'com.example.other'};",
         "Cannot define 'identifier' in dynamic config."},
        {"module.exports = {action: {title: 'Fetch', code() { new XMLHttpRequest(); }}};",
         "Using XMLHttpRequest requires the 'network' entitlement."},
        {"module.exports = {action: {title: 'a'}, actions: []};", "Define only one of action or actions."},
        {"module.exports = 5;", "Module \"Config.js\" does not export an object."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        KesErrorPtr error;
        EXPECT_FALSE(KesExtensionParser::descriptorFromPackage(
            package({{QStringLiteral("Config.js"), (kJsHeader + QString::fromUtf8(c.script)).toUtf8()}}),
            QString(), KesSignaturePolicyStrict, &error));
        EXPECT_EQ(text(error), c.message);
    }

    // The early check is a diagnosis: entitled extensions, or the setting, skip it.
    const QByteArray fetch = "module.exports = {action: {title: 'Fetch', code() { new XMLHttpRequest(); }}};";
    KesErrorPtr error;
    EXPECT_TRUE(KesExtensionParser::descriptorFromPackage(
        package({{QStringLiteral("Config.js"),
                  (kJsHeader + QStringLiteral("// #kestrix.entitlements: [network]\n")).toUtf8() + fetch}}),
        QString(), KesSignaturePolicyStrict, &error))
        << text(error);
    // Set only after the entitled package has loaded. With the setting on from the start, that
    // first load would pass whether or not its entitlement counted. The package below has the
    // plain header, so the setting alone lets it through.
    m_defaults.defaults().setBool(true, QStringLiteral("DisableEntitlementSniff"));
    EXPECT_TRUE(KesExtensionParser::descriptorFromPackage(
        package({{QStringLiteral("Config.js"), kJsHeader.toUtf8() + fetch}}), QString(),
        KesSignaturePolicyStrict, &error))
        << text(error);
}

TEST_F(KesJSExtensionImplementationTest, ModulesWhoseValuesNeverReturnAreRefused)
{
    // Has to be in place before the first load, as these scripts end only when the time limit
    // stops them. The same number appears in the expected message.
    m_defaults.defaults().setDouble(0.3, KesJSWatchdog::timeLimitKey());
    // Evaluating each module finishes; it is reading the exports that loops. The rows block
    // different ways of reading: a getter on the exports, a getter inside a definition, the "has"
    // trap, the "ownKeys" trap, and the "get" trap of an array proxy, where even asking for the
    // length does not return.
    const char *const scripts[] = {
        "module.exports = {get title() { for (;;) {} }};",
        "module.exports = {action: {title: 'T', get icon() { for (;;) {} }, code() {}}};",
        "module.exports = new Proxy({}, {has() { for (;;) {} }});",
        "module.exports = new Proxy({}, {ownKeys() { for (;;) {} }});",
        "module.exports = {actions: new Proxy([], {get() { for (;;) {} }})};",
    };
    for (const char *script : scripts) {
        SCOPED_TRACE(script);
        // Every row expects the same log line, so without clearing, the first refusal would
        // satisfy the later rows as well.
        m_log.log().clear();
        EXPECT_FALSE(jsExtension(kJsHeader, QString::fromUtf8(script)));
        EXPECT_EQ(text(m_error), "Script stopped: it ran longer than 0.3 s");
        EXPECT_TRUE(logged(
            QStringLiteral("com.example.alpha extension refused: Script stopped: it ran longer than 0.3 s")));
    }
    // The runtime runs on: the next extension loads and gives its nodes.
    const auto made = jsExtension(kJsHeader, QStringLiteral("module.exports = {action: {title: 'After'}};"));
    ASSERT_TRUE(made) << text(m_error);
    // "After" has no "!", because the definition has a title but neither code nor a submenu.
    EXPECT_EQ(nodeTitles(nodesFor(made, KesEvent::mockEventWithSelectedText(QStringLiteral("x"), QString()))),
              QStringLiteral("After"));
}

TEST_F(KesJSExtensionImplementationTest, DefinitionsWhoseValuesNeverReturnGiveNoNodes)
{
    m_defaults.defaults().setDouble(0.3, KesJSWatchdog::timeLimitKey());
    // Each loops only once the menu reads it, after a load that went well.
    const char *const scripts[] = {
        "let reads = 0; module.exports = {action: {get title() { if (++reads > 1) for (;;) {} return 'T'; "
        "}}};",
        "module.exports = {action: new Proxy({title: 'T'}, {get(target, key) {"
        " if (key === 'separator') for (;;) {} return target[key]; }})};",
        // Many definitions, each read short: only together do they run too long.
        "let reads = 0; module.exports = {actions: Array.from({length: 200}, () => ({"
        " get separator() { if (++reads > 200) { const end = Date.now() + 30; while (Date.now() < end) {} }"
        " return false; }, title: 'T'}))};",
    };
    for (const char *script : scripts) {
        SCOPED_TRACE(script);
        const auto made = jsExtension(kJsHeader, QString::fromUtf8(script));
        ASSERT_TRUE(made) << text(m_error);
        // Cleared after the load, so the refusal found below must come from reading the
        // definitions for the menu.
        m_log.log().clear();
        // The answer is empty as a whole: in the last script some definitions have been read
        // before the stop, yet none of them is shown.
        EXPECT_EQ(
            nodeTitles(nodesFor(made, KesEvent::mockEventWithSelectedText(QStringLiteral("x"), QString()))),
            QString());
        EXPECT_TRUE(logged(
            QStringLiteral("com.example.alpha extension refused: Script stopped: it ran longer than 0.3 s")));
    }
    const auto made = jsExtension(kJsHeader, QStringLiteral("module.exports = {action: {title: 'After'}};"));
    ASSERT_TRUE(made) << text(m_error);
    EXPECT_EQ(nodeTitles(nodesFor(made, KesEvent::mockEventWithSelectedText(QStringLiteral("x"), QString()))),
              QStringLiteral("After"));
}

TEST_F(KesJSExtensionImplementationTest, StaticDefinitionsGiveNodesInOrder)
{
    // The string, the number and the null are skipped, while a function is a definition in its own
    // right and can be performed. Only a true "separator" makes a separator here; false and null
    // leave an ordinary action. A definition with both code and submenu becomes an action with
    // children. "Bar only" shows that a regex may be a string, and it is missing from the result
    // because "say fooo" does not match ba+r.
    const auto made = jsExtension(kJsHeader, QStringLiteral(R"(
module.exports = {actions: [
    {title: 'Plain', code() { return 'plain'; }},
    'not a definition', 42, null,
    Object.assign(function () { return 'called'; }, {}),
    {separator: true, title: 'ignored'},
    {separator: false, title: 'Not a separator', code() {}},
    {separator: null, title: 'Inert'},
    {title: 'Folder', submenu: [{title: 'Inside', code() {}}, {code() {}}, {separator: true}]},
    {title: 'Both', code() {}, submenu: {title: 'Child', code() {}}},
    {submenu: [{title: 'x'}]},
    {title: 'Foo only', regex: /fo+/, code() {}},
    {title: 'Bar only', regex: 'ba+r', code() {}},
]};)"));
    ASSERT_TRUE(made) << text(m_error);

    const QList<KesProvidedMenuNodePtr> nodes =
        nodesFor(made, KesEvent::mockEventWithSelectedText(QStringLiteral("say fooo"), QString()));
    // Untitled top-level definitions take the extension's name; inside a submenu they are dropped, and so
    // is a submenu without a title below the top.
    EXPECT_EQ(nodeTitles(nodes),
              QStringLiteral("Plain!, Alpha!, |, Not a separator!, Inert, Folder>[Inside!, |], "
                             "Both![Child!], Alpha>[x], Foo only!"));
    EXPECT_TRUE(logged(QStringLiteral("Ignoring action with no title.")));
    // Counting from zero, "Foo only" is node 8, so nine nodes are needed before it may be indexed.
    ASSERT_GE(nodes.size(), 9);
    const auto flags = std::dynamic_pointer_cast<const FakeFlags>(nodes[8]->flags);
    ASSERT_TRUE(flags);
    // The flags carry the part of the selection that the definition's regex matched: /fo+/ on "say
    // fooo" gives "fooo", not the whole text.
    EXPECT_EQ(flags->matchedText, QStringLiteral("fooo"));

    // No selected text: the default requirement keeps every static definition away; a separator has no
    // conditions.
    EXPECT_EQ(nodeTitles(nodesFor(made, KesEvent::mockEventWithSelectedText(QLatin1String(""), QString()))),
              QStringLiteral("|"));
}

TEST_F(KesJSExtensionImplementationTest, ActionsThatAreNeitherArrayNorFunctionAreIgnored)
{
    // "action" is read instead, and is absent here.
    const auto made =
        jsExtension(kJsHeader, QStringLiteral("module.exports = {actions: {title: 'Ignored', code() {}}};"));
    ASSERT_TRUE(made) << text(m_error);
    // The wrong type is not a load error; the extension is simply left without nodes. The empty
    // module below ends the same way.
    EXPECT_TRUE(
        nodesFor(made, KesEvent::mockEventWithSelectedText(QStringLiteral("x"), QString())).isEmpty());

    const auto empty = jsExtension(kJsHeader, QStringLiteral("module.exports = {};"));
    ASSERT_TRUE(empty) << text(m_error);
    EXPECT_TRUE(
        nodesFor(empty, KesEvent::mockEventWithSelectedText(QStringLiteral("x"), QString())).isEmpty());
}

TEST_F(KesJSExtensionImplementationTest, PopulationFunctionDefinitionsShowWithoutTheirRequirements)
{
    // The dynamic header is required, since a function as "actions" is refused at load without it.
    // The function has already chosen what to show, so "Always" appears with no text selected
    // although it requires text. A regex still filters: "Digits" is absent for the empty selection
    // and present for "a 42".
    const auto made = jsExtension(kDynamicHeader, QStringLiteral(R"(
module.exports = {actions(input) {
    return [
        {title: 'Always', requirements: ['text'], code() { return 'always'; }},
        {title: 'Digits', regex: /\d+/, code() {}},
        {title: 'Lazy', submenu() { return [{title: 'Made late', code() { return 'late'; }}]; }},
    ];
}};)"));
    ASSERT_TRUE(made) << text(m_error);
    const KesEventPtr empty = KesEvent::mockEventWithSelectedText(QLatin1String(""), QString());
    const QList<KesProvidedMenuNodePtr> nodes = nodesFor(made, empty);
    EXPECT_EQ(nodeTitles(nodes), QStringLiteral("Always!, Lazy>[lazy]"));
    EXPECT_EQ(
        nodeTitles(nodesFor(made, KesEvent::mockEventWithSelectedText(QStringLiteral("a 42"), QString()))),
        QStringLiteral("Always!, Digits!, Lazy>[lazy]"));

    // The title comparisons above let the test go on after a failure, so the size is asserted
    // before nodes[1] is used.
    ASSERT_EQ(nodes.size(), 2);
    // The submenu function runs here, not when the menu was built; its nodes can be performed like
    // those that came with the first answer.
    const QList<KesProvidedMenuNodePtr> late = openLazy(nodes[1]);
    ASSERT_EQ(nodeTitles(late), QStringLiteral("Made late!"));
    const KesExecutionResultPtr result = perform(late[0], empty);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status(), KesExecutionStatusSuccess) << result->failureReason().toStdString();
    EXPECT_EQ(result->value().toString(), QStringLiteral("late"));
}

TEST_F(KesJSExtensionImplementationTest, SubmenuFunctionsBeyondTheCheckedDepthStayClosedWithoutDynamic)
{
    // Eleven wraps put the function at level twelve, one below the last level the definition check
    // searches (see nest(12) above). The module therefore loads without the entitlement, and the
    // refusal has to happen when the submenu is opened.
    const auto made = jsExtension(kJsHeader, QStringLiteral(R"(
let d = {title: 'Deep', submenu() { return [{title: 'Never', code() {}}]; }};
for (let i = 1; i < 12; ++i) d = {title: 'Level', submenu: [d]};
module.exports = {actions: [d]};)"));
    ASSERT_TRUE(made) << text(m_error);
    QList<KesProvidedMenuNodePtr> level =
        nodesFor(made, KesEvent::mockEventWithSelectedText(QStringLiteral("x"), QString()));
    // Array submenus are built along with the menu, so their children can be walked without
    // waiting. Eleven steps down from the top lead to "Deep".
    for (int depth = 1; depth < 12; ++depth) {
        ASSERT_EQ(level.size(), 1) << depth;
        ASSERT_EQ(level[0]->kind, KesProvidedMenuNode::Kind::Submenu);
        level = level[0]->children;
    }
    ASSERT_EQ(level.size(), 1);
    // The node still presents itself as lazy. Opening it answers with an empty list instead of
    // leaving the caller waiting, and the reason goes to the log.
    ASSERT_TRUE(level[0]->hasLazyChildren());
    EXPECT_TRUE(openLazy(level[0]).isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("Can't run submenu function without the 'dynamic' entitlement.")));
}

TEST_F(KesJSExtensionImplementationTest, ActionRunsTheDefinitionInTheActionPhase)
{
    // The option lines continue the comment header, so they must come before the script. The
    // script looks for "token" in its second argument and otherwise takes the third, so the test
    // does not depend on which of the two holds the options. "Call" is a function that carries its
    // own title and is itself what runs.
    const auto made =
        jsExtension(kJsHeader + QStringLiteral("// #kestrix.options:\n"
                                               "// #kestrix.  - {identifier: token, type: secret}\n"),
                    QStringLiteral(R"(
module.exports = {actions: [
    {title: 'Code', code(input, a, b) { const options = a && 'token' in a ? a : b; return 'code sees ' + options.token; }},
    Object.assign(function () { return 'called'; }, {title: 'Call'}),
]};)"));
    ASSERT_TRUE(made) << text(m_error);
    // Must follow jsExtension(), which creates the host, and come before perform(), whose frame is
    // made for that same host.
    m_host->setValue(QStringLiteral("token"), QStringLiteral("s3cret"));
    const KesEventPtr event = KesEvent::mockEventWithSelectedText(QStringLiteral("hello"), QString());
    const QList<KesProvidedMenuNodePtr> nodes = nodesFor(made, event);
    ASSERT_EQ(nodeTitles(nodes), QStringLiteral("Code!, Call!"));
    // Secret options reach scripts only when an action is performed.
    const KesExecutionResultPtr code = perform(nodes[0], event);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->value().toString(), QStringLiteral("code sees s3cret"));
    const KesExecutionResultPtr call = perform(nodes[1], event);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->value().toString(), QStringLiteral("called"));
}

TEST_F(KesJSExtensionImplementationTest, ProviderAnswerGoesThroughTheMenuModel)
{
    const auto made =
        jsExtension(kJsHeader, QStringLiteral("module.exports = {action: {title: 'One', code() {}}};"));
    ASSERT_TRUE(made) << text(m_error);
    // Optional for the same reason as in nodesFor(): a count of zero would be an answer, and the
    // wait must end on it.
    std::optional<int> count;
    made->menuNodesForResolvedActionItem(
        nullptr, KesEvent::mockEventWithSelectedText(QStringLiteral("x"), QString()),
        [&](const QList<std::shared_ptr<KesMenuNode>> &nodes) { count = nodes.size(); });
    ASSERT_TRUE(kestest::pumpUntil([&] { return count.has_value(); }, 20000));
    EXPECT_EQ(*count, 1);
    // The count above is of the finished menu nodes; this list is what the services were given to
    // convert. Checking both shows that the one provided node went through the conversion once and
    // was not handed over directly.
    ASSERT_EQ(m_services.services->converted().size(), 1);
    EXPECT_EQ(m_services.services->converted()[0]->title, QStringLiteral("One"));
}

} // namespace
