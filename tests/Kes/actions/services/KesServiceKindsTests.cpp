// The config-declared kinds other than shell scripts: key combos, URL templates (and the schemes they may
// open), system Services and shortcuts (Linux has neither: their messages, and fakes for the success
// paths), AppleScripts through a fake runner (escaping, handler parameters, error 502, a compiled file on a
// system without an engine), and JavaScript snippets (the table, the entitlement check and its evasion
// stopped at the call, the installer's root-script check running nothing).

#include "Kes/actions/services/KesAppleScriptService.h"
#include "Kes/actions/services/KesJavaScriptService.h"
#include "Kes/actions/services/KesKeyComboService.h"
#include "Kes/actions/services/KesServiceService.h"
#include "Kes/actions/services/KesShortcutService.h"
#include "Kes/actions/services/KesURLService.h"
#include "Kes/extensions/KesExtensionParser.h"
#include "Kes/runtime/KesJSHelper.h"
#include "Kes/runtime/api/KesScriptRunnerClient.h"
#include "Platform/services/SystemServices.h"
#include "Platform/services/fake/FakeSystemServices.h"

#include "ServiceKindFixture.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

using servicetest::File;

// The action may be several objects joined by commas, as the compiled script test does. A root is
// given as bare JSON members without a trailing comma, which is added here. Both placeholders are
// filled by one arg call, so a "%2" inside the root text would not be replaced by the action.
QByteArray config(const QString &action, const QString &root = QString())
{
    return QStringLiteral(R"({"Name": "Kinds", "Identifier": "com.example.kinds", %1 "Actions": [%2]})")
        .arg(root.isEmpty() ? QString() : root + QLatin1Char(','), action)
        .toUtf8();
}

/// The script runner as tests script it: records each request and answers from a block.
class FakeRunner {
public:
    using Answer = std::function<KesScriptRunnerResponsePtr(const KesScriptRunnerRequestPtr &)>;
    // The executor is process-wide and captures this object, so just one runner can be in use at a
    // time and it must outlive the requests it serves. The completion is called before the
    // executor returns.
    explicit FakeRunner(Answer answer)
    {
        KesScriptRunnerClient::setExecutor([this, answer](const KesScriptRunnerRequestPtr &request,
                                                          const KesCancellationTokenPtr &,
                                                          KesScriptRunnerClient::Completion completion) {
            {
                // The lock covers the append alone. requests() takes the same non-recursive mutex,
                // so an answer or a completion that called it would deadlock if it ran under the
                // lock.
                std::lock_guard lock(m_mutex);
                m_requests.append(request);
            }
            completion(answer(request), KesScriptRunnerClient::Status::Answered, QString());
        });
    }
    // Without this a later request would call into a destroyed object.
    ~FakeRunner() { KesScriptRunnerClient::setExecutor(nullptr); }
    QList<KesScriptRunnerRequestPtr> requests() const
    {
        std::lock_guard lock(m_mutex);
        // A copy made under the lock, so the caller can read it while further requests are added.
        return m_requests;
    }

private:
    mutable std::mutex m_mutex;
    QList<KesScriptRunnerRequestPtr> m_requests;
};

class KesServiceKindsTest : public servicetest::ServiceKindFixture {
protected:
    // Loads an extension with the given action and casts its first service to the kind expected.
    // ASSERT cannot be used in a function that returns a value, so a failed load or cast is
    // recorded by EXPECT and the result may be null. Callers that go on to use the service assert
    // it first.
    template <typename Kind>
    std::shared_ptr<Kind> service(const QString &action, const QString &root = QString(),
                                  const QList<File> &files = {})
    {
        KesErrorPtr error;
        const auto made = declared(config(action, root), files, &error);
        EXPECT_TRUE(made) << text(error);
        auto typed = std::dynamic_pointer_cast<Kind>(firstService(made));
        EXPECT_TRUE(typed);
        return typed;
    }
    // The text of the load error. When the action loads after all, the result equals QString(),
    // which the entitlement test relies on.
    QString failureOf(const QString &action, const QString &root = QString(), const QList<File> &files = {})
    {
        return loadFailure(config(action, root), files);
    }
    void SetUp() override
    {
        ServiceKindFixture::SetUp();
        // After the script objects are installed, so that the event has its `kestrix`.
        m_event = KesEvent::mockEventWithSelectedText("say \"hi\" \\ there", "com.example.app");
    }
    // The default event. Its selection holds quotes and a backslash, so that a script which
    // inserts it without escaping would be visibly wrong, while services and shortcuts must
    // receive it unchanged.
    KesEventPtr m_event;
};

TEST_F(KesServiceKindsTest, KeyCombosUrlsServicesAndShortcutsReadTheirKeys)
{
    const auto keys =
        service<KesKeyComboService>(R"({"Title": "K", "Key Combo": "cmd c", "Key Combos": ["cmd a", 100]})");
    ASSERT_TRUE(keys);
    // With both keys present the list wins and "cmd c" is dropped. A number in the list stays a
    // number, and since it comes from JSON it is expected as a double.
    EXPECT_EQ(keys->entries(), (QVariantList{"cmd a", 100.0}));
    // The target used when the config names none.
    EXPECT_EQ(keys->target(), "session");
    const auto one =
        service<KesKeyComboService>(R"({"Title": "K", "Key Combo": "cmd v", "Key Combo Target": "hid"})");
    ASSERT_TRUE(one);
    // A single combo becomes a list of one, so both spellings are read through entries().
    EXPECT_EQ(one->entries(), QVariantList{"cmd v"});
    EXPECT_EQ(one->target(), "hid");
    // An empty list and an unknown key name are refused when the extension loads, not when the
    // action is pressed.
    EXPECT_FALSE(failureOf(R"({"Title": "K", "Key Combos": []})").isEmpty());
    EXPECT_FALSE(failureOf(R"({"Title": "K", "Key Combo": "cmd nosuchkey"})").isEmpty());

    const auto url =
        service<KesURLService>(R"({"Title": "U", "URL": "https://s.example/?q=***", "Clean Query": true})");
    ASSERT_TRUE(url);
    // The template is kept as written; it is filled when the action is performed, because the text
    // differs from event to event.
    EXPECT_EQ(url->urlString(), "https://s.example/?q=***");
    EXPECT_TRUE(url->cleanWhitespace());
    // Cleaning whitespace does not switch on plus signs for spaces; the two are separate settings.
    EXPECT_FALSE(url->spacesAsPlus());
    EXPECT_FALSE(failureOf(R"({"Title": "U", "URL": ""})").isEmpty());

    EXPECT_EQ(service<KesServiceService>(R"({"Title": "S", "Service Name": "Look Up"})")->serviceName(),
              "Look Up");
    EXPECT_FALSE(failureOf(R"({"Title": "S", "Service Name": ""})").isEmpty());
    EXPECT_EQ(service<KesShortcutService>(R"({"Title": "C", "Shortcut Name": "Tidy"})")->shortcutName(),
              "Tidy");
}

TEST_F(KesServiceKindsTest, UrlTemplatesOpenOnlyWebAndMailAddresses)
{
    // With both flags on, "  a  b " is trimmed and its inner run of spaces collapsed to give "a
    // b", which is then written "a+b". The option value "de fr" is treated alike and becomes
    // "de+fr". The "***" form and the named placeholder work side by side.
    EXPECT_EQ(KesURLService::filledTemplate("https://s.example/?q=***&l={kestrix option lang}", "  a  b ",
                                            true, true, {{"lang", "de fr"}}),
              "https://s.example/?q=a+b&l=de+fr");
    // Flags off still means percent-encoding: the "@" of the inserted text becomes "%40", while
    // the template's own "mailto:" is left alone.
    EXPECT_EQ(KesURLService::filledTemplate("mailto:{kestrix text}", "x@y.org", false, false, {}),
              "mailto:x%40y.org");

    // An address made from the selection has no scheme of its own; a template's own "file:" is refused
    // too. Both fail before anything opens.
    const KesEventPtr file = KesEvent::mockEventWithSelectedText("file:///etc/passwd", "com.example.app");
    for (const char *urlTemplate :
         {"{kestrix text}", "***", "file:///{kestrix text}", "javascript:alert(1)//***"}) {
        SCOPED_TRACE(urlTemplate);
        // Each of these templates must load. The address exists only once the template is filled,
        // so the refusal is expected from perform and not from the parser.
        const auto url = service<KesURLService>(
            QStringLiteral(R"({"Title": "U", "URL": "%1"})").arg(QString::fromLatin1(urlTemplate)));
        ASSERT_TRUE(url);
        const KesExecutionResultPtr result = perform(url, file);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status(), KesExecutionStatusError) << describe(result).toStdString();
    }
    // The complete list, so allowing a further scheme must be a deliberate change here too.
    EXPECT_EQ(KesURLService::allowedSchemes(), (QStringList{"http", "https", "mailto"}));
}

TEST_F(KesServiceKindsTest, ServicesAndShortcutsSayTheyAreMissingAndWorkWithFakes)
{
    const auto services =
        service<KesServiceService>(R"({"Title": "S", "Service Name": "Speak {kestrix option lang}"})");
    ASSERT_TRUE(services);
    // The action has loaded although the system has no such services; the reason appears when it
    // is performed.
    const KesExecutionResultPtr missing = perform(services, m_event, {{"lang", "de"}});
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->failureReason().contains("System Services are not available on this system"))
        << describe(missing).toStdString();

    const auto fake = std::make_shared<platform::FakeSystemServices>();
    fake->addService(QStringLiteral("Speak de"));
    // The fake is in place for this one perform and is taken out before the next assertion. ASSERT
    // returns from the test on failure, which would otherwise leave the fake to later tests.
    platform::SystemServices::setShared(fake);
    const KesExecutionResultPtr spoken = perform(services, m_event, {{"lang", "de"}});
    platform::SystemServices::setShared(nullptr);
    ASSERT_TRUE(spoken);
    EXPECT_EQ(spoken->status(), KesExecutionStatusSuccess) << describe(spoken).toStdString();
    ASSERT_EQ(fake->requests().size(), 1);
    // The option fills the name before the lookup: "Speak {kestrix option lang}" with lang "de"
    // gives "Speak de", the name added to the fake.
    EXPECT_EQ(fake->requests().first().first, "Speak de");
    // The whole selection's content (no expression matched a part of it).
    EXPECT_TRUE(fake->requests().first().second.values().contains(m_event->selectedText()))
        << fake->requests().first().second.values().value(0).toString().toStdString();

    const auto shortcut = service<KesShortcutService>(R"({"Title": "C", "Shortcut Name": "Tidy"})");
    ASSERT_TRUE(shortcut);
    const KesExecutionResultPtr none = perform(shortcut, m_event);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->failureReason().contains("Shortcuts are not available on this system"))
        << describe(none).toStdString();
    // Created here and not earlier, because the perform above must find no executor. Shortcuts go
    // through the script runner, so a fake runner is enough to let one succeed.
    FakeRunner runner([](const KesScriptRunnerRequestPtr &) {
        return KesScriptRunnerResponse::responseWithResultString(QStringLiteral("tidied"));
    });
    const KesExecutionResultPtr ran = perform(shortcut, m_event);
    ASSERT_TRUE(ran);
    EXPECT_EQ(ran->text(), "tidied") << describe(ran).toStdString();
    ASSERT_EQ(runner.requests().size(), 1);
    // The request's parameters are optional. A missing list becomes an empty one, so the size
    // check below fails cleanly where a direct access would be undefined.
    const auto parameters =
        runner.requests().first()->parameters().value_or(QList<KesAppleEventDescriptor>());
    ASSERT_EQ(parameters.size(), 2);
    // The order is a contract with the script that receives them: the shortcut's name, then its
    // input.
    EXPECT_EQ(parameters.at(0).stringValue(), "Tidy");
    EXPECT_EQ(parameters.at(1).stringValue(), m_event->selectedText());
}

TEST_F(KesServiceKindsTest, AppleScriptsAreFilledEscapedAndMapErrors)
{
    // The file really is in the package, so the error can come only from giving both keys and not
    // from a missing file.
    EXPECT_EQ(failureOf(R"({"Title": "A", "AppleScript": "x", "AppleScript File": "s.applescript"})", "",
                        {{"s.applescript", "y", false}}),
              "Action \"A\": Only one of 'applescript' or 'applescript file' can be specified, not both.");
    // Again the file exists; what is refused is its extension.
    EXPECT_EQ(failureOf(R"({"Title": "A", "AppleScript File": "s.txt"})", "", {{"s.txt", "y", false}}),
              "Action \"A\": AppleScript file must have 'applescript' or 'scpt' extension.");
    EXPECT_FALSE(
        failureOf(R"({"Title": "A", "AppleScript Call": {"Parameters": ["text"]}, "AppleScript": "x"})")
            .isEmpty());
    EXPECT_EQ(failureOf(R"({"Title": "A", "AppleScript": ""})"), "Action \"A\": Empty script");

    // The answer block reads this by reference at each request, so assigning it later changes the
    // next answer: "502" becomes an error response, other text a result. It is declared before the
    // runner and so outlives it.
    QString answerWith = QStringLiteral("ok");
    FakeRunner runner([&answerWith](const KesScriptRunnerRequestPtr &) {
        return answerWith == u"502"
                   ? KesScriptRunnerResponse::responseWithErrorNumber(502, QStringLiteral("Set a key"))
                   : KesScriptRunnerResponse::responseWithResultString(answerWith);
    });
    const auto filled = service<KesAppleScriptService>(
        R"({"Title": "A", "AppleScript": "return \"{kestrix text}\" & \"{kestrix option lang}\""})");
    ASSERT_TRUE(filled);
    // A script with placeholders differs from one press to the next and must not be treated as
    // fixed.
    EXPECT_FALSE(filled->hasFixedScript());
    const KesExecutionResultPtr result = perform(filled, m_event, {{"lang", "\"de\""}});
    ASSERT_TRUE(result);
    ASSERT_FALSE(runner.requests().isEmpty()) << describe(result).toStdString();
    EXPECT_EQ(runner.requests().last()->source(), R"(return "say \"hi\" \\ there" & "\"de\"")");

    const auto fixed = service<KesAppleScriptService>(R"({"Title": "A", "AppleScript": "return {1, 2}"})");
    ASSERT_TRUE(fixed);
    // Braces alone do not make a placeholder: {1, 2} is an AppleScript list and must come through
    // untouched, even when there is input to insert.
    EXPECT_TRUE(fixed->hasFixedScript());
    EXPECT_EQ(fixed->scriptForInput({{"text", "x"}}, {}), "return {1, 2}");

    const auto call = service<KesAppleScriptService>(
        R"({"Title": "A", "AppleScript File": "h.applescript", "AppleScript Call": {"Handler": "go", "Parameters": ["text", "option lang", "option loud"]}})",
        "", {{"h.applescript", "on go(a, b, c)\nreturn a\nend go\n", false}});
    ASSERT_TRUE(call);
    // Values follow the declared order, "text" from the input and "option ..." from the options.
    // They keep their types, so loud arrives as the boolean true and not as text.
    EXPECT_EQ(call->parametersForInput({{"text", "hi"}}, {{"lang", "de"}, {"loud", true}}),
              (QVariantList{"hi", "de", true}));
    answerWith = QStringLiteral("502");
    const KesExecutionResultPtr settings = perform(call, m_event, {{"lang", "de"}, {"loud", true}});
    ASSERT_TRUE(settings);
    // Error number 502 from a script is reported as a settings error instead of a plain one, so
    // the program can tell the two apart.
    EXPECT_EQ(settings->status(), KesExecutionStatusSettingsError) << describe(settings).toStdString();
    // The runner still holds the request of the first script, hence last().
    EXPECT_EQ(runner.requests().last()->handlerName(), "go");
}

TEST_F(KesServiceKindsTest, ACompiledScriptWithoutAnEngineLoadsAndOnlyItsActionFails)
{
    // Linux has no engine: the extension and its other actions load; pressing the AppleScript says why.
    KesErrorPtr error;
    // Two actions go in as one comma-separated string. The script's length is passed explicitly
    // because its content ends in a zero byte, where a C string would stop: 16 readable characters
    // and two more bytes make 18.
    const auto made = declared(config(R"({"Title": "Compiled", "AppleScript File": "c.scpt"},
                                         {"Title": "Shell", "Shell Script": "echo", "Interpreter": "/bin/sh"})"),
                               {{"c.scpt", QByteArray("FasdUAS 1.101.10\x0e\x00", 18), false}}, &error);
    ASSERT_TRUE(made) << text(error);
    // The compiled script is declared first, so it is the service that firstService returns.
    const auto compiled = std::dynamic_pointer_cast<KesAppleScriptService>(firstService(made));
    ASSERT_TRUE(compiled);
    EXPECT_TRUE(compiled->usesCompiledScriptFile());
    // No fake runner is installed here, so the request meets a system that has no engine.
    const KesExecutionResultPtr result = perform(compiled, m_event);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status(), KesExecutionStatusError);
    EXPECT_TRUE(result->failureReason().contains("not available on this system"))
        << describe(result).toStdString();
}

TEST_F(KesServiceKindsTest, JavaScriptSnippetsTable)
{
    EXPECT_EQ(failureOf(R"({"Title": "J", "JavaScript": "return 1", "JavaScript File": "a.js"})", "",
                        {{"a.js", "return 2", false}}),
              "Action \"J\": Only one of 'javascript' or 'javascript file' can be specified, not both.");
    // The content would be acceptable; the extension alone is the reason for the refusal, and the
    // message names it.
    EXPECT_EQ(failureOf(R"({"Title": "J", "JavaScript File": "a.mjs"})", "", {{"a.mjs", "return 2", false}}),
              "Action \"J\": Unsupported JavaScript file extension 'mjs' (expected 'js' or 'ts').");
    EXPECT_EQ(failureOf(R"({"Title": "J", "JavaScript": ""})"), "Action \"J\": Empty script");
    // The type after the colon is missing. TypeScript is translated at load time, so the syntax
    // error shows up there, with its line number.
    const QString typescript =
        failureOf(R"({"Title": "J", "JavaScript File": "a.ts"})", "", {{"a.ts", "const x: = 1;\n", false}});
    EXPECT_TRUE(typescript.contains("(line 1")) << typescript.toStdString();
    // The config declares no entitlement and the source names XMLHttpRequest, which the source
    // check finds at load time.
    const QString network = failureOf(R"({"Title": "J", "JavaScript": "new XMLHttpRequest(); return 1"})");
    EXPECT_TRUE(network.endsWith("requires the 'network' entitlement.")) << network.toStdString();
    // With the source check switched off by this default, the same snippet loads and there is no
    // error text. It is switched on again for the rest of the test.
    m_defaults.defaults().setBool(true, QStringLiteral("DisableEntitlementSniff"));
    EXPECT_EQ(failureOf(R"({"Title": "J", "JavaScript": "new XMLHttpRequest(); return 1"})"), QString());
    m_defaults.defaults().setBool(false, QStringLiteral("DisableEntitlementSniff"));
    // The line break before the closing brace matters: a snippet ending in a comment, such as
    // "return 1 // done", would otherwise comment out the brace.
    EXPECT_EQ(KesJavaScriptService::wrappedMainFunctionWithScript("return 1"),
              "exports.main = async () => {return 1\n}");

    // The async wrapper is what allows await directly in a snippet. The promise it returns must be
    // resolved before the result is read: 'wa' plus 'ited' gives "waited".
    const auto awaiting = service<KesJavaScriptService>(
        R"({"Title": "J", "JavaScript": "const t = await Promise.resolve('wa'); return t + 'ited';"})");
    ASSERT_TRUE(awaiting);
    const KesExecutionResultPtr result = perform(awaiting, m_event);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text(), "waited") << describe(result).toStdString();
}

TEST_F(KesServiceKindsTest, UsesSpeltInPiecesPassTheCheckButTheRuntimeRefusesThemAtTheCall)
{
    // The class name is joined while the snippet runs, so its source never holds the whole word
    // and loading succeeds. The entitlement therefore has to be enforced again at the call.
    const auto network = service<KesJavaScriptService>(
        R"({"Title": "J", "JavaScript": "const R = globalThis['XMLHttp' + 'Request']; const r = new R(); r.onload = () => {}; r.open('GET', 'http://127.0.0.1:9/'); r.send(); return 'sent';"})");
    ASSERT_TRUE(network) << "the source check cannot see it";
    const KesExecutionResultPtr sent = perform(network, m_event, {}, false);
    ASSERT_TRUE(sent);
    // Left alone, the snippet would return 'sent'; an error status shows that the refusal became
    // the action's outcome.
    EXPECT_EQ(sent->status(), KesExecutionStatusError);
    EXPECT_TRUE(sent->failureReason().contains("requires the 'network' entitlement"))
        << describe(sent).toStdString();

    // The same for running a shell script: the method name is put together at run time, and the
    // call must be refused for want of the 'script' entitlement.
    const auto script = service<KesJavaScriptService>(
        R"({"Title": "J", "JavaScript": "return await kestrix['runShell' + 'Script']('echo hi', {interpreter: '/bin/sh'});"})");
    ASSERT_TRUE(script);
    const KesExecutionResultPtr ran = perform(script, m_event, {}, false);
    ASSERT_TRUE(ran);
    EXPECT_EQ(ran->status(), KesExecutionStatusError);
    EXPECT_TRUE(ran->failureReason().contains("requires the 'script' entitlement"))
        << describe(ran).toStdString();
}

TEST_F(KesServiceKindsTest, TheRootScriptCheckCompilesWithoutRunning)
{
    // Builds a package holding just the config, parses it and runs the root script check, with
    // both steps reporting through the same error. A descriptor that could not be made gives false
    // without being passed on.
    const auto check = [](const QByteArray &json, KesErrorPtr *error) {
        auto package = std::make_shared<KesPackage>();
        EXPECT_TRUE(package->addEntryWithPath(QStringLiteral("Config.json"), json, false));
        const KesExtensionDescriptorPtr descriptor = KesExtensionParser::staticDescriptorFromPackage(
            package, QString(), KesSignaturePolicyStrict, error);
        EXPECT_TRUE(descriptor);
        return descriptor && KesJavaScriptService::checkRootScriptInDescriptor(descriptor, package, error);
    };
    KesErrorPtr error;
    // A config without a root script passes, since there is nothing to compile.
    EXPECT_TRUE(check(R"({"Name": "No script", "URL": "https://x.example/"})", &error)) << text(error);
    EXPECT_TRUE(
        check(R"({"Name": "Runs later", "JavaScript": "globalThis.__kesRootRan = true; return 1;"})", &error))
        << text(error);
    // Looks for the trace a run would have left: had the script been executed, typeof would answer
    // "boolean" for the value true.
    const QVariant ran = KesJSHelper::callCachedScriptFunction(
        QStringLiteral("define([], () => () => typeof globalThis.__kesRootRan)"), {});
    EXPECT_EQ(ran.toString(), "undefined");
    // Cleared so that an error found below must come from the broken script.
    error.reset();
    // "return (;" does not parse, so compiling is enough to find it.
    EXPECT_FALSE(check(R"({"Name": "Broken", "JavaScript": "return (;"})", &error));
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->localizedDescription().isEmpty());
}

} // namespace
