// Runs every example of docs/EXTENSIONS.md, so that the guide cannot drift from the program: each ```js
// block starts with "// run: NAME -> JSON", the function it calls and the value it must give.

#include "Kes/capture/KesEvent.h"
#include "Kes/capture/KesPasteboardHelper.h"
#include "Kes/runtime/api/KesEventScriptObjects.h"
#include "Platform/pasteboard/fake/FakePasteboard.h"

#include "Kes/runtime/ScriptGlobalsFixture.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// One block of the guide: the function to call, the JSON text it must give, and the code that
// defines it.
struct Example {
    QString function, expected, source;
};

QList<Example> guideExamples()
{
    QFile file(QStringLiteral(KES_SOURCE_DIR "/docs/EXTENSIONS.md"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The captures are the name, the rest of the run line, and the code up to the nearest closing
    // fence. The dot has to match newlines for the code to span lines, and the lazy quantifier
    // keeps one match from swallowing the next block. A js block without the run line does not
    // match.
    static const QRegularExpression block(QStringLiteral("```js\\n// run: (\\w+) -> ([^\\n]+)\\n(.*?)```"),
                                          QRegularExpression::DotMatchesEverythingOption);
    QList<Example> examples;
    for (auto it = block.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        examples.append({match.captured(1), match.captured(2), match.captured(3)});
    }
    return examples;
}

class KesExtensionsGuideTests : public runtimetest::ScriptGlobalsFixture {
protected:
    void SetUp() override
    {
        ScriptGlobalsFixture::SetUp();
        platform::Pasteboard::setShared(m_pasteboard);
        KesExtensionPasteboard::setHelper(KesPasteboardHelper::create(m_pasteboard));
        KesEventScriptObjects::install();
    }
    void TearDown() override
    {
        KesEventScriptObjects::uninstall();
        KesExtensionPasteboard::setHelper(nullptr);
        platform::Pasteboard::setShared(nullptr);
        ScriptGlobalsFixture::TearDown();
    }

    std::shared_ptr<platform::FakePasteboard> m_pasteboard = std::make_shared<platform::FakePasteboard>();
};

} // namespace

TEST_F(KesExtensionsGuideTests, EveryExampleGivesItsStatedValue)
{
    const QList<Example> examples = guideExamples();
    // With an empty list the loop below would pass without checking anything.
    ASSERT_GE(examples.size(), 4) << "the guide's examples were not found";
    for (const Example &example : examples) {
        SCOPED_TRACE(example.function.toStdString());
        // The example is wrapped in a function that hands it an empty exports object and returns
        // it, so its code must put the named function on exports.
        KesJSFunctionExecutor::Call call = callOf(
            example.function,
            QStringLiteral("(() => { const exports = {}; %1; return exports; })()").arg(example.source),
            KesRuntimePhase::Action);
        // The guide's stated values depend on this selection: an example that reads the selected
        // text gets "hello".
        call.event =
            KesEvent::mockEventWithSelectedText(QStringLiteral("hello"), QStringLiteral("org.example"));
        const KesExecutionResultPtr result = run(std::move(call));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status(), KesExecutionStatusSuccess) << result->failureReason().toStdString();
        // Compared as text, so the guide must write the JSON exactly as resultJSON does, spacing
        // included.
        EXPECT_EQ(resultJSON(result), example.expected);
    }
}
