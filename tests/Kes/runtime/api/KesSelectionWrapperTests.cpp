#include "Kes/runtime/api/KesSelectionWrapper.h"

#include "Kes/capture/KesEvent.h"
#include "Kes/capture/KesIntel.h"
#include "Kes/runtime/KesJSHelper.h"
#include "Kes/runtime/KesRuntimeFrame.h"
#include "Kes/runtime/KesRuntimeInvocationState.h"
#include "Kes/runtime/api/KesContextWrapper.h"
#include "Kes/runtime/api/KesEventScriptObjects.h"
#include "Kes/shell/core/KesConfig.h"
#include "Platform/pasteboard/Pasteboard.h"

#include "Kes/runtime/JSModuleTestSupport.h"
#include "Kes/runtime/ScriptGlobalsFixture.h"

#include <QFile>

#include <gtest/gtest.h>

using runtimetest::ScriptGlobalsFixture;

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Stand-ins for the conversions of the built-in module, appended to the program's own: each marks its
// output, pads it with white space so that trimming shows, and counts its calls.
const char *const kConversions = R"JS(
;(function () {
    var calls = 0;
    // The bundle's exports are read-only getters: the stand-ins go on a copy that replaces them.
    var target = Object.assign({}, module.exports);
    module.exports = target;
    target.cleanHtml = function (html) { calls++; return '  clean[' + html + ']\n'; };
    target.renderXhtml = function (html) { calls++; return ' x[' + html + ']\n'; };
    target.markdownOfPlainText = function (text, options) {
        calls++;
        return '\n md[' + text + '|' + options.preformatted + ']  ';
    };
    target.htmlToMarkdown = function (html) { calls++; return 'hm[' + html + ']\n'; };
    target.conversionCalls = function () { return String(calls); };
})();
)JS";

// The event's `input` and `context` evaluated inside an action frame.
class SelectionScriptFixture : public ScriptGlobalsFixture {
protected:
    void SetUp() override
    {
        ScriptGlobalsFixture::SetUp();
        KesEventScriptObjects::install();
        m_event = KesEvent::mockEventWithSelectedText(s("hello"), s("org.example.editor"));
        m_frame = KesRuntimeFrame::frameWithHost(m_host, KesRuntimePhase::Action, s("test"));
        m_state = KesRuntimeInvocationState::stateWithMethodsEnabled(true, 0);
        m_frame->setState(m_state);
    }
    void TearDown() override
    {
        KesEventScriptObjects::uninstall();
        ScriptGlobalsFixture::TearDown();
    }

    /// The expression's value as JSON, with `input` and `context` the event's objects, inside the frame.
    QString eval(const QString &expression)
    {
        return KesJSQueues::runSyncOnJSQueue([&] {
            platform::JSContextPtr context = m_global->value().context();
            return KesJSRuntime::sharedInstance().withFrame(m_frame, [&] {
                context->globalObject().setProperty(s("input"),
                                                    m_event->selection()->valueInContext(context));
                context->globalObject().setProperty(s("context"),
                                                    m_event->context()->valueInContext(context));
                const platform::JSValue value =
                    context->evaluateScript(QStringLiteral("JSON.stringify(%1)").arg(expression));
                EXPECT_FALSE(context->hasException()) << context->exception().toString().toStdString();
                context->clearException();
                return value.toString();
            });
        });
    }

    KesEventPtr m_event;
    KesRuntimeFramePtr m_frame;
    KesRuntimeInvocationStatePtr m_state;
};

// With stand-ins for the built-in module's conversions.
class KesSelectionWrapperTests : public SelectionScriptFixture {
protected:
    void SetUp() override
    {
        // Before any script work, so that the module is loaded with the stand-ins; the process may hold
        // the module as an earlier test loaded it, so it is forgotten first (and again at the end, so
        // that no later test meets the stand-ins).
        QFile utils(m_resources.bundlesFolder() + QStringLiteral("/_utils.js"));
        ASSERT_TRUE(utils.open(QIODevice::Append));
        utils.write(kConversions);
        utils.close();
        KesJSHelper::resetForTesting();
        SelectionScriptFixture::SetUp();
    }
    void TearDown() override
    {
        SelectionScriptFixture::TearDown();
        KesJSHelper::resetForTesting();
    }
    QString conversionCalls() { return KesJSHelper::callStringFunction(s("conversionCalls"), {}); }

    jsmodtest::TestResources m_resources;
};

// On the program's own resources: the analysis needs the configuration and the link module.
class KesSelectionAnalysisTests : public SelectionScriptFixture {
protected:
    void SetUp() override
    {
        KesConfig::resetForTesting();
        SelectionScriptFixture::SetUp();
    }
};

} // namespace

TEST_F(KesSelectionWrapperTests, TextRtfAndContentFollowTheCaptureAndTheInvocation)
{
    const QString html = platform::kPasteboardHtmlType, rtf = platform::kPasteboardRtfType;
    m_event->mergeCapturedData({{html, s("<b>hello</b>")}, {rtf, s("{\\rtf1 hello}")}});
    EXPECT_EQ(eval(s("input.text")), s("\"hello\""));
    EXPECT_EQ(eval(s("input.rtf")), s("\"{\\\\rtf1 hello}\""));
    EXPECT_EQ(eval(s("input.matchedText")), s("\"\""));
    // HTML captured for another reason stays out of content unless the invocation asks for it.
    EXPECT_EQ(eval(s("Object.keys(input.content)")), s("[\"public.utf8-plain-text\"]"));

    m_state->setMatchedText(s("ell"));
    m_state->setRequestedContentTypes({html, s("public.png")});
    EXPECT_EQ(eval(s("input.matchedText")), s("\"ell\""));
    EXPECT_EQ(eval(s("input.content")),
              s("{\"public.html\":\"<b>hello</b>\",\"public.utf8-plain-text\":\"hello\"}"));

    // A text that is not a string reads as "".
    m_event->setCapturedData({{KesEvent::plainTextType(), 5}});
    EXPECT_EQ(eval(s("input.text")), s("\"\""));
}

TEST_F(KesSelectionWrapperTests, DerivedFormsComeFromTheirSourceAndAreCachedPerCapture)
{
    const QString generated = KesSelectionWrapper::generatedHtmlType();
    const QString origin = KesSelectionWrapper::generatedHtmlSourceType();
    struct Case {
        const char *name;
        QVariantMap extra;
        const char *html, *markdown;
    } cases[] = {
        {"plain text",
         {{generated, s("<p>hello</p>")}, {origin, KesEvent::plainTextType()}},
         "\"clean[<p>hello</p>]\"",
         "\"md[hello|false]\""},
        {"monospaced rtf",
         {{generated, s("<pre>hello</pre>")},
          {origin, platform::kPasteboardRtfType},
          {KesSelectionWrapper::generatedHtmlMonospacedType(), true}},
         "\"clean[<pre>hello</pre>]\"",
         "\"md[hello|true]\""},
        // Real HTML wins over generated HTML, and its Markdown keeps the trailing newline.
        {"real html",
         {{platform::kPasteboardHtmlType, s("<b>hi</b>")},
          {generated, s("<p>x</p>")},
          {origin, s("public.rtf")}},
         "\"clean[<b>hi</b>]\"",
         "\"hm[clean[<b>hi</b>]]\\n\""},
        {"nothing to convert", {}, "\"\"", "\"\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap data{{KesEvent::plainTextType(), s("hello")}};
        data.insert(c.extra);
        m_event->setCapturedData(data);
        EXPECT_EQ(eval(s("input.html")), s(c.html));
        EXPECT_EQ(eval(s("input.markdown")), s(c.markdown));
    }

    m_event->setCapturedData(
        {{KesEvent::plainTextType(), s("a")}, {platform::kPasteboardHtmlType, s("<i>a</i>")}});
    EXPECT_EQ(eval(s("input.xhtml")), s("\"x[clean[<i>a</i>]]\""));
    const int before = conversionCalls().toInt();
    EXPECT_EQ(
        eval(s("[input.html, input.xhtml, input.markdown, input.html]")),
        s("[\"clean[<i>a</i>]\",\"x[clean[<i>a</i>]]\",\"hm[clean[<i>a</i>]]\\n\",\"clean[<i>a</i>]\"]"));
    EXPECT_EQ(conversionCalls().toInt(), before + 1) << "only the Markdown was new";

    // A rich capture replaces the dictionary: the next read converts again; the text never caches.
    m_event->mergeCapturedData({{platform::kPasteboardHtmlType, s("<u>a</u>")}});
    EXPECT_EQ(eval(s("input.html")), s("\"clean[<u>a</u>]\""));
    EXPECT_EQ(eval(s("input.text")), s("\"a\""));
}

TEST_F(KesSelectionWrapperTests, RegexResultIsTheStoredScriptValue)
{
    EXPECT_EQ(eval(s("input.regexResult === undefined")), s("true"));
    KesJSQueues::runSyncOnJSQueue([&] {
        platform::JSContextPtr context = m_global->value().context();
        m_state->setRegexResult(
            KesJSRef::refWithValue(context->evaluateScript(s("/(?<word>h\\w+)/.exec('say hello')"))));
    });
    EXPECT_EQ(eval(s("input.regexResult.groups.word")), s("\"hello\""));
}

TEST_F(KesSelectionWrapperTests, ContextNamesTheApplicationAndNoPageOutsideBrowsers)
{
    EXPECT_EQ(eval(s("[context.appIdentifier, context.browserUrl, context.browserTitle]")),
              s("[\"org.example.editor\",\"\",\"\"]"));
}

TEST_F(KesSelectionAnalysisTests, FactsAndFoundItemsComeFromTheEventsAnalysis)
{
    // Before the analysis: zero counts, no URL, an object without keys, nothing allowed.
    EXPECT_EQ(eval(s("[input.stats, input.isUrl, Object.keys(input.data), context.canPaste]")),
              s("[{\"characters\":0,\"words\":0},false,[],false]"));

    m_event = KesEvent::mockEventWithSelectedText(s("mail ab@c.de and https://example.com/x"),
                                                  s("org.example.editor"));
    m_event->setIntel(std::make_shared<KesIntel>(m_event));
    EXPECT_EQ(eval(s("[input.stats, input.isUrl, Object.keys(input.data).sort()]")),
              s("[{\"characters\":38,\"words\":4},false,[\"emails\",\"nonHttpUrls\",\"paths\",\"urls\"]]"));
    EXPECT_EQ(
        eval(s("[input.data.emails, input.data.emails.ranges, input.data.urls, input.data.urls.ranges]")),
        s("[[\"ab@c.de\"],[{\"length\":7,\"location\":5}],[\"https://example.com/x\"],"
          "[{\"length\":21,\"location\":17}]]"));
    // Every read is a new object, and its properties stay as they are.
    EXPECT_EQ(
        eval(s("(function () { var d = input.data; d.urls = 1; d.extra = 2;"
               " return [input.data !== d, Array.isArray(d.urls), Object.keys(input.data).length]; })()")),
        s("[true,true,4]"));
    // The mock target allows everything.
    EXPECT_EQ(eval(s("[context.canPaste, context.canCopy, context.canCut, context.hasFormatting]")),
              s("[true,true,true,true]"));

    m_event = KesEvent::mockEventWithSelectedText(s("  https://example.com/a  "), s("org.example.editor"));
    m_event->setIntel(std::make_shared<KesIntel>(m_event));
    EXPECT_EQ(eval(s("input.isUrl")), s("true"));
}

TEST_F(KesSelectionWrapperTests, AGoneEventGivesEmptyValues)
{
    auto selection = std::make_shared<KesSelectionWrapper>(m_event);
    auto context = std::make_shared<KesContextWrapper>(m_event);
    m_event->mergeCapturedData({{platform::kPasteboardHtmlType, s("<b>x</b>")}});
    m_event.reset();
    EXPECT_EQ(selection->text(), s(""));
    EXPECT_EQ(selection->html(), s(""));
    EXPECT_EQ(selection->markdown(), s(""));
    EXPECT_TRUE(selection->content().isEmpty());
    EXPECT_EQ(context->appIdentifier(), s(""));
    EXPECT_EQ(context->browserUrl(), s(""));
}

TEST_F(KesSelectionWrapperTests, FunctionsReceiveTheEventsObjects)
{
    KesJSFunctionExecutor::Call call =
        callOf(s("f"), s("({ f(input) { return input.text + ':' + input.matchedText; } })"),
               KesRuntimePhase::Action);
    call.event = m_event;
    EXPECT_EQ(resultText(run(std::move(call))), s("hello:"));
}
