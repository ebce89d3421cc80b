/*
 * Runs short script bodies against the kestrix object and checks what they cause: clipboard
 * writes, commands sent to the target, events shown by the application, and debug lines of the
 * host. Return values come back as text or JSON. Some effects arrive on the main thread after the
 * run has returned, so several checks pump the event loop before they look. The recordings last
 * for a whole test, which is why steps clear them, count from a mark, or compare only the last
 * entries.
 */
#include "Kes/runtime/api/KesMethodsWrapper.h"

#include "Kes/runtime/api/KesShowActions.h"
#include "Kes/shell/core/KesLogger.h"

#include "MethodsTestSupport.h"

#include <gtest/gtest.h>

using methodstest::s;

namespace {

constexpr quint32 kShift = KesMethodsWrapper::kShift, kOption = KesMethodsWrapper::kOption;

class KesMethodsWrapperTests : public methodstest::MethodsFixture {
protected:
    QStringList calls() const { return hostLines(s("Script called")); }

    /// What a call ended in: "paste" (the target was told to paste), "copy" ("Copied" shown), or the
    /// show ("show", "show pressable").
    QString outcomeOf(const QString &body, quint32 modifiers)
    {
        // Old events would end the wait below at once. The commander's list is not cleared, so
        // pastes are compared with an earlier count instead.
        m_delegate->clear();
        const qsizetype pastesBefore = m_commander->commands().count(s("paste"));
        runHolding(body, modifiers);
        // The paste or the event may come after the run has ended. If neither comes within the
        // limit, the function returns an empty string, which matches no expected outcome.
        kestest::pumpUntil(
            [&] {
                return !m_delegate->events().isEmpty() ||
                       m_commander->commands().count(s("paste")) > pastesBefore;
            },
            5000);
        // A paste is decisive, whatever events came with it, so it is tested first.
        if (m_commander->commands().count(s("paste")) > pastesBefore)
            return s("paste");
        const QStringList events = m_delegate->events();
        // A copy also gives a didCopy event, so the message is searched for in the list and not
        // compared with all of it.
        if (events.contains(s("message Copied")))
            return s("copy");
        // The title stands between the two parts of a show event, so only its start and end are
        // tested: "transient 'x' pressable" gives "show pressable".
        for (const QString &event : events)
            if (event.startsWith(s("transient")))
                return event.endsWith(s("pressable")) ? s("show pressable") : s("show");
        // Anything unexpected is returned as it is, so that a failed comparison shows what
        // happened.
        return events.join(s(", "));
    }
};

} // namespace

TEST_F(KesMethodsWrapperTests, ActingMethodsAreRefusedWhereMethodsAreNotEnabled)
{
    // Population may read the selection but not act; nothing of the refused calls reaches the
    // clipboard, the target or the application.
    const char *const calls[] = {
        "kestrix.pasteText('x')",
        "kestrix.pasteContent({})",
        "kestrix.copyText('x')",
        "kestrix.copyContent({})",
        "kestrix.performCommand('copy')",
        "kestrix.performPaste()",
        "kestrix.showText('x')",
        "kestrix.showContent({})",
        "kestrix.showSuccess()",
        "kestrix.showFailure()",
        "kestrix.showSettings()",
        "kestrix.appear()",
        "kestrix.openUrl('https://example.com/')",
        "kestrix.openTemplateUrl('https://example.com/?q=***', 'x')",
        "kestrix.pressKey('a')",
        "kestrix.pressKeys([])",
        "kestrix.performService('Look Up', 'x')",
    };
    for (const char *call : calls) {
        SCOPED_TRACE(call);
        // The answer starts with typeof kestrix.input, so a single run shows both that the
        // selection can be reached and that the call is refused. The call is not awaited: the
        // refusal has to be thrown at once, because a rejected promise would end in 'no throw'.
        const QString body = s("try { %1; return typeof kestrix.input + ':no throw'; }"
                               " catch (e) { return typeof kestrix.input + ':' + e.message; }")
                                 .arg(s(call));
        EXPECT_EQ(resultText(runBody(body, KesRuntimePhase::Population)),
                  s("object:Method may not be called at this time"));
    }
    // The signal errors pass no guard.
    EXPECT_EQ(resultText(runBody(s("return kestrix.settingsRequiredError('x').message;"),
                                 KesRuntimePhase::Population)),
              s("x"));
    // Work that a refused call had queued would run here, before the lists are checked for being
    // empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_pasteboard->programWrites().isEmpty());
    EXPECT_TRUE(m_commander->commands().isEmpty());
    EXPECT_TRUE(m_delegate->events().isEmpty());

    // The same kind of call goes through in the Harness phase, so the refusals above depend on the
    // phase.
    EXPECT_EQ(resultText(runHolding(s("await kestrix.copyText('x'); return 'copied';"), 0,
                                    KesRuntimePhase::Harness)),
              s("copied"));
    EXPECT_EQ(clipboardText(), s("x"));
}

TEST_F(KesMethodsWrapperTests, TheInvocationWaitsForTheResolveOfWorkItDidNotAwait)
{
    // Not awaited: the external wait holds the run open until the copy's resolve callback has run.
    EXPECT_EQ(resultText(runHolding(s("kestrix.copyText('caf\u00e9').then(() => {"
                                      " pasteboard.text = 'after resolve'; }); return 'started';"),
                                    0)),
              s("started"));
    // The callback's text has replaced the copied one, so the callback ran after the copy and
    // before the run was over, although the body had already returned 'started'.
    EXPECT_EQ(clipboardText(), s("after resolve"));
    // Both events belong to copyText; setting pasteboard.text from the script adds none.
    EXPECT_EQ(m_delegate->events(), (QStringList{s("didCopy"), s("message Copied")}));

    // A failed write rejects the promise with the clipboard's failure text, which reaches the host too.
    m_pasteboard->setWriteFails(true);
    EXPECT_EQ(resultText(runHolding(s("try { await kestrix.copyText('x', {notify: false}); return 'no'; }"
                                      " catch (e) { return e.message; }"),
                                    0)),
              s("Could not write to the pasteboard"));
    // Logged once, with the text the script caught. Switching off the notification does not keep
    // the failure out of the debug output.
    EXPECT_EQ(hostLines(s("copy:")), QStringList{s("copy: Could not write to the pasteboard")});
}

TEST_F(KesMethodsWrapperTests, ModifierKeysTurnPasteCopyAndShowIntoEachOther)
{
    // Needed for the table: without it every paste would turn into a copy, as the end of this test
    // shows.
    setCanPaste(true);
    // Shift alone gives a copy whatever the setting says. Option alone and both keys together
    // change the action only while alternates are enabled: showText then gives a pressable preview
    // for Option and a paste for both. With alternates off, copyText ignores the keys altogether.
    struct Case {
        const char *call;
        bool alternatesEnabled;
        // none, shift, option, shift and option
        const char *outcomes[4];
    } cases[] = {
        {"await kestrix.pasteText('x')", false, {"paste", "copy", "paste", "paste"}},
        {"await kestrix.pasteText('x')", true, {"paste", "copy", "show pressable", "paste"}},
        {"await kestrix.copyText('x')", false, {"copy", "copy", "copy", "copy"}},
        {"await kestrix.copyText('x')", true, {"copy", "copy", "show pressable", "paste"}},
        {"kestrix.showText('x')", false, {"show", "copy", "show", "show"}},
        {"kestrix.showText('x')", true, {"show", "copy", "show pressable", "paste"}},
    };
    // The order must match the columns of outcomes, since one index is used for both.
    const quint32 modifiers[4] = {0, kShift, kOption, kShift | kOption};
    for (const Case &c : cases) {
        // The last case leaves the setting on, and the preview step after the loop relies on that.
        m_defaults->setBool(c.alternatesEnabled, QStringLiteral("EnableAlternateActions"));
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(QStringLiteral("%1, alternates %2, modifiers %3")
                             .arg(s(c.call))
                             .arg(c.alternatesEnabled)
                             .arg(modifiers[i])
                             .toStdString());
            EXPECT_EQ(outcomeOf(s("%1; return 'done';").arg(s(c.call)), modifiers[i]), s(c.outcomes[i]));
        }
    }

    // Pressing the preview pastes, with the keys held at the press (none here).
    EXPECT_EQ(outcomeOf(s("kestrix.showText('x');"), kOption), s("show pressable"));
    const std::function<void()> press = m_delegate->lastPerform();
    // Calling an empty std::function would throw, so a missing action ends the test here.
    ASSERT_TRUE(press);
    // The table has already caused many pastes, so only one beyond this count shows that the press
    // worked.
    const qsizetype pastes = m_commander->commands().count(s("paste"));
    press();
    EXPECT_TRUE(kestest::pumpUntil([&] { return m_commander->commands().count(s("paste")) > pastes; }));

    // Where the target cannot paste, a paste copies instead and still resolves.
    setCanPaste(false);
    // The body awaits the call, so a copy in place of the paste has to settle the promise too.
    EXPECT_EQ(outcomeOf(s("await kestrix.pasteText('y'); return 'done';"), 0), s("copy"));
    EXPECT_EQ(clipboardText(), s("y"));
}

TEST_F(KesMethodsWrapperTests, ShowingAsksTheApplication)
{
    runHolding(s("kestrix.showText('   ');"), 0);
    EXPECT_EQ(eventsAfterMainThreadWork(), QStringList{s("transient ''")}) << "blank text has an empty title";

    m_delegate->clear();
    // The same text is built here and in the script: 15 characters with a double space and a line
    // break, then 200 times 'x'. That is long enough for the title to be cut.
    const QString longText = s("one  two\nthree ") + QString(200, QLatin1Char('x'));
    runHolding(s("kestrix.showText(%1);").arg(s("'one  two\\nthree ' + 'x'.repeat(200)")), 0);
    EXPECT_EQ(
        eventsAfterMainThreadWork(),
        QStringList{QStringLiteral("transient '%1' pressable").arg(KesShowActions::squashString(longText))});
    // The bar shows a cut line: pressing it shows the whole text, large.
    const std::function<void()> press = m_delegate->lastPerform();
    ASSERT_TRUE(press);
    m_delegate->clear();
    press();
    // The large view gets the text with its double space and line break intact; only the title was
    // squashed. Trimming changes nothing here, as this text has no space at either end.
    EXPECT_EQ(m_delegate->events(), QStringList{QStringLiteral("large '%1'").arg(longText.trimmed())});
    m_delegate->clear();
    runHolding(s("kestrix.showText('short enough');"), 0);
    EXPECT_EQ(eventsAfterMainThreadWork(), QStringList{s("transient 'short enough'")}) << "shown whole";
    // Runs of white space become one space and the ends are trimmed, which gives "a b c". The
    // limit of 3 keeps "a b", and the ellipsis comes on top of the limit. A text of exactly 3
    // characters, as in the next line, is not cut.
    EXPECT_EQ(KesShowActions::squashString(s("  a \t b\n\nc  "), 3), s("a b\u2026"));
    EXPECT_EQ(KesShowActions::squashString(s("abc"), 3), s("abc"));

    struct Case {
        const char *call, *event;
    } cases[] = {
        {"kestrix.showText('  big \\n', {style: 'large'})", "large 'big'"},
        {"kestrix.showSuccess()", "success"},
        {"kestrix.showFailure()", "failure"},
        {"kestrix.showSettings()", "settings scripted error"},
        {"kestrix.appear()", "popupAgain"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        // The whole list is compared with a single event, so nothing may be left from the case
        // before.
        m_delegate->clear();
        runHolding(s("%1;").arg(s(c.call)), 0);
        EXPECT_EQ(eventsAfterMainThreadWork(), QStringList{s(c.event)});
    }

    // Refusals go to the debug output; with CopyOnShow the text is copied quietly as well.
    m_delegate->clear();
    // Neither call throws into the script: content without plain text and an unknown style are
    // only reported. Were the first to throw, the second would never run.
    runHolding(s("kestrix.showContent({'public.html': '<b>x</b>'}); kestrix.showText('x', {style: 'huge'});"),
               0);
    // Waits for the line of the second call; by then the first call's line is expected to be there
    // too.
    EXPECT_TRUE(kestest::pumpUntil([&] { return !hostLines(s("Unknown style")).isEmpty(); }));
    EXPECT_EQ(hostLines(s("No plain text")), QStringList{s("No plain text to show")});
    EXPECT_EQ(hostLines(s("Unknown style")), QStringList{s("Unknown style 'huge'")});
    m_defaults->setBool(true, QStringLiteral("CopyOnShow"));
    m_delegate->clear();
    runHolding(s("kestrix.showText('shown');"), 0);
    // The quiet copy gives didCopy without the "Copied" message, so two events are expected in
    // all, the copy before the show.
    EXPECT_EQ(eventsAfterMainThreadWork(2), (QStringList{s("didCopy"), s("transient 'shown'")}));
    EXPECT_EQ(clipboardText(), s("shown"));
}

TEST_F(KesMethodsWrapperTests, BadArgumentsThrowWithoutTouchingTheClipboard)
{
    // A supported type whose value is not a string counts as no content, just like an empty
    // object, an array or a bare string.
    struct Case {
        const char *call, *message;
    } cases[] = {
        {"kestrix.copyText(5)", "copyText: text must be a string"},
        {"kestrix.copyText()", "copyText: text must be a string"},
        {"kestrix.pasteText(null)", "pasteText: text must be a string"},
        {"kestrix.copyContent({'public.rtf': 5})", "copy: no usable string content"},
        {"kestrix.copyContent('text')", "copy: no usable string content"},
        {"kestrix.copyContent({})", "copy: no usable string content"},
        {"kestrix.pasteContent({})", "paste: no usable string content"},
        {"kestrix.pasteContent(['a'])", "paste: no usable string content"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        // The call is not awaited, so the message can only be caught if it is thrown at once. A
        // promise that rejected later would give 'no throw object'.
        const QString body =
            s("try { const p = %1; return 'no throw ' + typeof p; } catch (e) { return e.message; }")
                .arg(s(c.call));
        EXPECT_EQ(resultText(runHolding(body, 0)), s(c.message));
    }
    EXPECT_TRUE(m_pasteboard->programWrites().isEmpty());
}

TEST_F(KesMethodsWrapperTests, CallsAreLoggedWithPrivateArgumentsAsTheirLength)
{
    // The last call is refused for its template but is still expected in the log, so calls are
    // logged before their arguments are checked.
    runHolding(s("await kestrix.copyText('secret'); await kestrix.copyContent({'public.html': 'h'}, {notify: "
                 "false});"
                 "await kestrix.performPaste();"
                 "try { kestrix.openTemplateUrl(5, 'my query'); } catch (e) {}"),
               0);
    // Two calls appear under the name of the method that does the work: copyContent as copyItems
    // and performPaste as performCommand. Content is measured as JSON, so {"public.html":"h"}
    // counts 19 characters. The number 5 is not a string and is printed as it is. Joining the
    // lines makes a failure show the whole log.
    EXPECT_EQ(calls().join(s("\n")).toStdString(),
              (QStringList{s("Script called 'copyText' with arg '<string of length 6>' and arg2 '{}'"),
                           s("Script called 'copyItems' with arg '<string of length 19>' and arg2 "
                             "'{\"notify\":false}'"),
                           s("Script called 'performCommand' with arg 'paste' and arg2 '{}'"),
                           s("Script called 'openTemplateUrl' with arg '5' and arg2 '<string of length 8>'")}
                   .join(s("\n"))
                   .toStdString()));

    // With this setting the strings themselves are logged, but no more than 1024 characters of
    // each: of the 1100 letters the first 1024 remain, followed by an ellipsis.
    m_defaults->setBool(true, KesLogPrivateStringsKey);
    const QString long1100 = QString(1100, QLatin1Char('a'));
    runHolding(s("await kestrix.copyText('a'.repeat(1100));"), 0);
    EXPECT_EQ(calls().last(),
              s("Script called 'copyText' with arg '%1\u2026' and arg2 '{}'").arg(long1100.left(1024)));
}

// The modifier check also passes the bit 0x1, which must not show up: 131072 for shift plus 524288
// for option is 655360, and command and control stay false.
TEST_F(KesMethodsWrapperTests, SignalErrorsAndModifierKeys)
{
    // An empty message is replaced by the default, while a given one is kept. The signal can be
    // read from the error but is missing from Object.keys, so code that lists the error's own keys
    // does not see it.
    EXPECT_EQ(resultJSON(runBody(
                  s("const e = kestrix.signInRequiredError(''), f = kestrix.settingsRequiredError('Set "
                    "a key'); return [e.message, e.__kestrixSignal, Object.keys(e), f.message, "
                    "f.__kestrixSignal, e instanceof Error];"))),
              s("[\"Not signed in\",\"signInRequired\",[],\"Set a key\",\"settingsRequired\",true]"));
    // Leaving the argument out gives the default text, as the empty string does above.
    EXPECT_EQ(resultJSON(runBody(s("return kestrix.settingsRequiredError().message;"))),
              s("\"Settings required\""));

    // The state fixes the modifier keys when it is made; shift and option give 655360.
    EXPECT_EQ(resultJSON(
                  runHolding(s("return [kestrix.modifierKeys, kestrix.modifiers];"), kShift | kOption | 0x1)),
              s("[655360,{\"command\":false,\"control\":false,\"option\":true,\"shift\":true}]"));
}

TEST_F(KesMethodsWrapperTests, OptionsAreGettersOfTheSnapshotAndTheFunctionsArgument)
{
    m_recording->addOption(std::make_shared<runtimetest::TestOption>(s("language"), false), s("de"));
    m_recording->addOption(std::make_shared<runtimetest::TestOption>(s("limit"), false), 2.5);
    // Checks that the function's third argument and kestrix.options are the same object, that
    // option names are listed, and that each value sits behind a getter. The secret must not be
    // listed, so a script that copies or prints all options does not pick it up.
    const QString body = s("const o = kestrix.options; return [o === arguments[2], o.language, o.limit, "
                           "Object.keys(o).filter(k => k === 'language' || k === 'limit'), "
                           "typeof Object.getOwnPropertyDescriptor(o, 'language').get, "
                           "Object.keys(o).includes('authsecret')];");
    EXPECT_EQ(resultJSON(run(callOf(s("f"), s("({ f() { %1 } })").arg(body), KesRuntimePhase::Action))),
              s("[true,\"de\",2.5,[\"language\",\"limit\"],\"function\",false]"));

    // Nobody is signed in: reading the secret throws the sign-in signal.
    EXPECT_EQ(resultJSON(run(callOf(s("f"),
                                    s("({ f() { try { return kestrix.options.authsecret; }"
                                      " catch (e) { return [e.message, e.__kestrixSignal]; } } })"),
                                    KesRuntimePhase::Action))),
              s("[\"Not signed in\",\"signInRequired\"]"));

    // Signed in: the reader's answer for the stored value, read once when the object is made.
    KesMethodsWrapper::setAuthSecretReader([](const QString &stored) { return stored.mid(7); });
    // The reader is set on the class and would stay for later tests, so a destructor clears it
    // however this test ends.
    struct ResetReader {
        ~ResetReader() { KesMethodsWrapper::setAuthSecretReader(nullptr); }
    } resetReader;
    // The reader drops the first seven characters, so 'stored:tok' reaches the script as 'tok'.
    m_recording->addOption(std::make_shared<runtimetest::TestOption>(s("authsecret"), false),
                           s("stored:tok"));
    // Even with a value to give, the secret stays out of the listed keys.
    EXPECT_EQ(resultJSON(run(callOf(s("f"),
                                    s("({ f() { return [kestrix.options.authsecret, "
                                      "Object.keys(kestrix.options).includes('authsecret')]; } })"),
                                    KesRuntimePhase::Action))),
              s("[\"tok\",false]"));
}

TEST_F(KesMethodsWrapperTests, TheEventLivesAsLongAsTheRunThatReceivedIt)
{
    // As an action runs in the program: nobody but the run holds the event once the call has begun, and
    // the script objects hold it weakly. Its timers still find the selection and can act on it.
    KesJSFunctionExecutor::Call call =
        callOf(s("f"),
               s("({ async f() {"
                 "  const later = (work) => new Promise((resolve, reject) =>"
                 "      setTimeout(() => { try { Promise.resolve(work()).then(resolve, reject); }"
                 "                         catch (e) { reject(e); } }, 5));"
                 "  const text = await later(() => kestrix.input.text);"
                 "  await later(() => kestrix.performCommand('copy'));"
                 "  return [text, pasteboard.text].join('|');"
                 "} })"),
               KesRuntimePhase::Action);
    // The cast is not checked at run time, so it relies on callOf having put a KesEvent into the
    // call.
    KesEventPtr event = std::static_pointer_cast<KesEvent>(call.event);
    event->setCommanderInUse(m_commander);
    // One selection serves both halves of the result: kestrix.input.text reads it, and the copy
    // command puts it on the clipboard.
    event->setCapturedData({{KesEvent::plainTextType(), s("picked")}});
    call.frame = KesRuntimeFrame::frameWithHost(m_host, KesRuntimePhase::Action, s("f"), event->methods());
    // The call gets its own frame here instead of going through runHolding, so methods have to be
    // enabled by hand, with no modifier keys held.
    call.frame->setState(KesRuntimeInvocationState::stateWithMethodsEnabled(true, 0));
    // A weak pointer lets the test watch the event without keeping it alive.
    const std::weak_ptr<KesEvent> weakEvent = event;
    // Only the call holds it from here on.
    event.reset();
    // The call is moved in, so the test keeps no owner through it. The first 'picked' was read in
    // a timer after the function had begun, and the second came from the clipboard after the copy
    // in a later timer. An event that died early would spoil either half.
    EXPECT_EQ(resultText(run(std::move(call))), s("picked|picked"));
    // A failed copy is reported under this prefix, and its text is added to the message to show
    // the cause.
    EXPECT_TRUE(hostLines(s("performCommand:")).isEmpty())
        << hostLines(s("performCommand:")).join('\n').toStdString();

    // Once the run has completed, nothing keeps the event.
    EXPECT_TRUE(kestest::pumpUntil([&] { return weakEvent.expired(); }, 5000));
}
