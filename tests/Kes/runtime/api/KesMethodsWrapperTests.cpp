#include "Kes/runtime/api/KesMethodsWrapper.h"

#include "Kes/capture/KesEvent.h"
#include "Kes/capture/KesPasteboardHelper.h"
#include "Kes/runtime/KesRuntimeInvocationState.h"
#include "Kes/runtime/api/KesClipboardActions.h"
#include "Kes/runtime/api/KesEventScriptObjects.h"
#include "Kes/shell/core/KesLogger.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/pasteboard/fake/FakePasteboard.h"
#include "XVKit/XVDefaults.h"

#include "Kes/runtime/ScriptGlobalsFixture.h"

#include <gtest/gtest.h>

using runtimetest::ScriptGlobalsFixture;

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

class KesMethodsWrapperTests : public ScriptGlobalsFixture {
protected:
    void SetUp() override
    {
        ScriptGlobalsFixture::SetUp();
        XVDefaults::setDefaultsForTesting(m_defaults);
        platform::Pasteboard::setShared(m_pasteboard);
        KesExtensionPasteboard::setHelper(KesPasteboardHelper::create(m_pasteboard));
        KesClipboardActions::setCopyObserver([this](bool notify) { m_notified.append(notify); });
        KesEventScriptObjects::install();
    }
    void TearDown() override
    {
        KesEvent::setScriptObjectsMaker(nullptr);
        KesClipboardActions::setCopyObserver(nullptr);
        KesExtensionPasteboard::setHelper(nullptr);
        platform::Pasteboard::setShared(nullptr);
        XVDefaults::setDefaultsForTesting(nullptr);
        ScriptGlobalsFixture::TearDown();
    }

    QString clipboardText() { return KesExtensionPasteboard::text(); }
    QStringList calls() const
    {
        QStringList lines;
        for (const QString &line : m_recording->messages())
            if (line.startsWith(s("Script called")))
                lines.append(line);
        return lines;
    }

    std::shared_ptr<platform::UserDefaults> m_defaults = std::make_shared<platform::UserDefaults>(
        std::make_shared<platform::MemoryDefaultsPersistence>(QStringLiteral("test"), QVariantMap()));
    std::shared_ptr<platform::FakePasteboard> m_pasteboard = std::make_shared<platform::FakePasteboard>();
    QList<bool> m_notified;
};

} // namespace

TEST_F(KesMethodsWrapperTests, ActingMethodsAreRefusedWhereMethodsAreNotEnabled)
{
    // Population may read the selection but not act; the harness and action phases may act.
    const QString body = s("try { kestrix.copyText('x'); return typeof kestrix.input + ':no throw'; }"
                           " catch (e) { return typeof kestrix.input + ':' + e.message; }");
    EXPECT_EQ(resultText(runBody(body, KesRuntimePhase::Population)),
              s("object:Method may not be called at this time"));
    EXPECT_EQ(clipboardText(), s(""));
    EXPECT_EQ(resultText(runBody(body, KesRuntimePhase::Harness)), s("object:no throw"));
    EXPECT_EQ(clipboardText(), s("x"));
}

TEST_F(KesMethodsWrapperTests, CopyWritesTheClipboardAndTheInvocationWaitsForIt)
{
    // Not awaited: the external wait still holds the run open until the copy has settled.
    EXPECT_EQ(resultText(runBody(s("kestrix.copyText('caf\u00e9'); return 'started';"))), s("started"));
    EXPECT_EQ(clipboardText(), s("caf\u00e9"));
    EXPECT_EQ(m_notified, QList<bool>{true});

    EXPECT_EQ(resultText(runBody(s("return kestrix.copyText('quiet', {notify: false})"
                                   ".then(v => String(v) + ':' + pasteboard.text);"))),
              s("undefined:quiet"));
    EXPECT_EQ(m_notified, (QList<bool>{true, false}));

    // Content with only an HTML string is usable and copied under that type.
    runBody(s("return kestrix.copyContent({'public.html': '<b>x</b>'});"));
    EXPECT_EQ(KesExtensionPasteboard::content(), (QVariantMap{{s("public.html"), s("<b>x</b>")}}));
}

TEST_F(KesMethodsWrapperTests, BadArgumentsThrowWithoutTouchingTheClipboard)
{
    struct Case {
        const char *call, *message;
    } cases[] = {
        {"kestrix.copyText(5)", "copyText: text must be a string"},
        {"kestrix.copyText()", "copyText: text must be a string"},
        {"kestrix.copyContent({'public.rtf': 5})", "copy: no usable string content"},
        {"kestrix.copyContent('text')", "copy: no usable string content"},
        {"kestrix.copyContent({})", "copy: no usable string content"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        const QString body =
            s("try { const p = %1; return 'no throw ' + typeof p; } catch (e) { return e.message; }")
                .arg(s(c.call));
        EXPECT_EQ(resultText(runBody(body)), s(c.message));
    }
    EXPECT_TRUE(m_pasteboard->programWrites().isEmpty());
}

TEST_F(KesMethodsWrapperTests, CallsAreLoggedWithPrivateTextAsItsLength)
{
    runBody(s("kestrix.copyText('secret'); kestrix.copyContent({'public.html': 'h'}, {notify: false});"));
    EXPECT_EQ(calls().join(s("\n")).toStdString(),
              (QStringList{s("Script called 'copyText' with arg '<string of length 6>' and arg2 '{}'"),
                           s("Script called 'copyItems' with arg '<string of length 19>' and arg2 "
                             "'{\"notify\":false}'")}
                   .join(s("\n"))
                   .toStdString()));

    m_defaults->setBool(true, KesLogPrivateStringsKey);
    const QString long1100 = QString(1100, QLatin1Char('a'));
    runBody(s("kestrix.copyText('a'.repeat(1100));"));
    EXPECT_EQ(calls().last(),
              s("Script called 'copyText' with arg '%1\u2026' and arg2 '{}'").arg(long1100.left(1024)));
}

TEST_F(KesMethodsWrapperTests, SignalErrorsAndModifierKeys)
{
    EXPECT_EQ(resultJSON(runBody(
                  s("const e = kestrix.signInRequiredError(''), f = kestrix.settingsRequiredError('Set "
                    "a key'); return [e.message, e.__kestrixSignal, Object.keys(e), f.message, "
                    "f.__kestrixSignal, e instanceof Error];"))),
              s("[\"Not signed in\",\"signInRequired\",[],\"Set a key\",\"settingsRequired\",true]"));
    EXPECT_EQ(resultJSON(runBody(s("return kestrix.settingsRequiredError().message;"))),
              s("\"Settings required\""));

    // The state fixes the modifier keys when it is made; shift and option give 655360.
    KesJSFunctionExecutor::Call call =
        callOf(s("f"), s("({ f() { return [kestrix.modifierKeys, kestrix.modifiers]; } })"));
    call.frame =
        KesRuntimeFrame::frameWithHost(m_host, KesRuntimePhase::Action, s("f"), call.event->methods());
    call.frame->setState(KesRuntimeInvocationState::stateWithMethodsEnabled(true, 0x20000 | 0x80000 | 0x1));
    EXPECT_EQ(resultJSON(run(std::move(call))),
              s("[655360,{\"command\":false,\"control\":false,\"option\":true,\"shift\":true}]"));
}

TEST_F(KesMethodsWrapperTests, OptionsAreGettersOfTheSnapshotAndTheFunctionsArgument)
{
    m_recording->addOption(std::make_shared<runtimetest::TestOption>(s("language"), false), s("de"));
    m_recording->addOption(std::make_shared<runtimetest::TestOption>(s("limit"), false), 2.5);
    const QString body = s("const o = kestrix.options; return [o === arguments[2], o.language, o.limit, "
                           "Object.keys(o).filter(k => k === 'language' || k === 'limit'), "
                           "typeof Object.getOwnPropertyDescriptor(o, 'language').get];");
    EXPECT_EQ(resultJSON(run(callOf(s("f"), s("({ f() { %1 } })").arg(body), KesRuntimePhase::Action))),
              s("[true,\"de\",2.5,[\"language\",\"limit\"],\"function\"]"));
}
