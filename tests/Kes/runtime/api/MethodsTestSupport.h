#pragma once

// A script-run fixture for the `kestrix` methods: a fake clipboard behind the clipboard helper, a
// recording application delegate, a target whose abilities and commander the test sets, defaults of the
// test's own, and runs of action functions with the modifier keys held.

#include "Kes/capture/KesEvent.h"
#include "Kes/capture/KesPasteboardHelper.h"
#include "Kes/runtime/KesExtensionUtils.h"
#include "Kes/runtime/KesRuntimeInvocationState.h"
#include "Kes/runtime/api/KesContextWrapper.h"
#include "Kes/runtime/api/KesEventScriptObjects.h"
#include "Kes/runtime/api/KesExtensionPasteboard.h"
#include "Kes/runtime/api/KesMethodsDelegate.h"
#include "Kes/runtime/api/KesMethodsWrapper.h"
#include "Kes/shell/core/KesConfig.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/pasteboard/fake/FakePasteboard.h"
#include "XVKit/XVCommander.h"
#include "XVKit/XVDefaults.h"

#include "Kes/runtime/ScriptGlobalsFixture.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QStringList>

#include <mutex>

namespace methodstest {

inline QString s(const char *text)
{
    return QString::fromUtf8(text);
}

/// What the application was asked to do, one line each: "didCopy", "message Copied", "success",
/// "failure", "settings <host>[ error]", "popupAgain", "transient '<title>'[ pressable]", "large '<text>'".
class RecordingDelegate : public KesMethodsDelegate {
public:
    void methodsDidCopy() override { add(s("didCopy")); }
    void methodsShowMessage(const QString &text) override { add(s("message ") + text); }
    void methodsShowSuccess() override { add(s("success")); }
    void methodsShowFailure() override { add(s("failure")); }
    void methodsShowSettings(const KesRuntimeHostPtr &host, bool indicateError) override
    {
        add(s("settings ") + (host ? host->identifier() : s("none")) + (indicateError ? s(" error") : s("")));
    }
    void methodsPopupAgain() override { add(s("popupAgain")); }
    void methodsPresentTransientAction(const QString &title, std::function<void()> perform) override
    {
        std::lock_guard lock(m_mutex);
        m_events.append(QStringLiteral("transient '%1'%2").arg(title, perform ? s(" pressable") : s("")));
        m_lastPerform = std::move(perform);
    }
    void methodsShowLargeText(const QString &text) override { add(QStringLiteral("large '%1'").arg(text)); }

    QStringList events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_events.clear();
    }
    std::function<void()> lastPerform() const
    {
        std::lock_guard lock(m_mutex);
        return m_lastPerform;
    }

private:
    void add(const QString &line)
    {
        std::lock_guard lock(m_mutex);
        m_events.append(line);
    }
    mutable std::mutex m_mutex;
    QStringList m_events;
    std::function<void()> m_lastPerform;
};

/// The target's clipboard commands, recorded.
class RecordingCommander : public XVCommander {
public:
    void performCommand(const QString &command) override
    {
        std::lock_guard lock(m_mutex);
        m_commands.append(command);
        if (onCommand)
            onCommand(command);
    }
    QStringList commands() const
    {
        std::lock_guard lock(m_mutex);
        return m_commands;
    }
    std::function<void(const QString &)> onCommand;

private:
    mutable std::mutex m_mutex;
    QStringList m_commands;
};

class MethodsFixture : public runtimetest::ScriptGlobalsFixture {
protected:
    void SetUp() override
    {
        // The shipped configuration (preview length, alternates), whatever an earlier test loaded.
        KesConfig::resetForTesting();
        ScriptGlobalsFixture::SetUp();
        XVDefaults::setDefaultsForTesting(m_defaults);
        platform::Pasteboard::setShared(m_pasteboard);
        KesPasteboardHelperPtr helper = KesPasteboardHelper::create(m_pasteboard);
        helper->setArchivePolicy([](const QString &, bool) { return false; });
        KesExtensionPasteboard::setHelper(helper);
        KesMethodsWrapper::setDelegate(m_delegate);
        KesContextWrapper::setAbilitiesReader([this](const KesEvent &) {
            std::lock_guard lock(m_mutex);
            return m_abilities;
        });
        KesRuntimeInvocationState::setLiveModifierFlagsProvider([] { return quint32(0); });
        KesEventScriptObjects::install();
    }
    void TearDown() override
    {
        KesEventScriptObjects::uninstall();
        KesRuntimeInvocationState::setLiveModifierFlagsProvider(nullptr);
        KesContextWrapper::setAbilitiesReader(nullptr);
        KesMethodsWrapper::setDelegate({});
        KesExtensionPasteboard::setHelper(nullptr);
        platform::Pasteboard::setShared(nullptr);
        XVDefaults::setDefaultsForTesting(nullptr);
        ScriptGlobalsFixture::TearDown();
    }

    void setCanPaste(bool canPaste)
    {
        std::lock_guard lock(m_mutex);
        m_abilities.paste = canPaste;
    }

    /// Runs the body as the action function "f" with the modifier keys held; the event's commander is
    /// the recording one.
    KesExecutionResultPtr runHolding(const QString &body, quint32 modifiers,
                                     KesRuntimePhase phase = KesRuntimePhase::Action,
                                     const std::function<void(KesRuntimeFrame &frame)> &adjustFrame = {})
    {
        KesJSFunctionExecutor::Call call =
            callOf(s("f"), QStringLiteral("({ async f() { %1 } })").arg(body), phase);
        m_event = std::static_pointer_cast<KesEvent>(call.event);
        m_event->setCommanderInUse(m_commander);
        if (!m_captured.isEmpty())
            m_event->setCapturedData(m_captured);
        call.frame = KesRuntimeFrame::frameWithHost(m_host, phase, s("f"), call.event->methods());
        call.frame->setState(KesRuntimeInvocationState::stateWithMethodsEnabled(true, modifiers));
        if (adjustFrame)
            adjustFrame(*call.frame);
        return run(std::move(call));
    }

    /// Waits for main-thread work the run did not wait for (the show family) to reach the delegate.
    QStringList eventsAfterMainThreadWork(qsizetype count = 1)
    {
        kestest::pumpUntil([&] { return m_delegate->events().size() >= count; }, 5000);
        return m_delegate->events();
    }

    /// The host's debug lines that start with the prefix.
    QStringList hostLines(const QString &prefix) const
    {
        QStringList lines;
        for (const QString &line : m_recording->messages())
            if (line.startsWith(prefix))
                lines.append(line);
        return lines;
    }

    QString clipboardText() { return KesExtensionPasteboard::text(); }

    std::shared_ptr<platform::UserDefaults> m_defaults = std::make_shared<platform::UserDefaults>(
        std::make_shared<platform::MemoryDefaultsPersistence>(QStringLiteral("test"), QVariantMap()));
    std::shared_ptr<platform::FakePasteboard> m_pasteboard = std::make_shared<platform::FakePasteboard>();
    std::shared_ptr<RecordingDelegate> m_delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<RecordingCommander> m_commander = std::make_shared<RecordingCommander>();
    KesEventPtr m_event;
    /// What the events of runHolding captured.
    QVariantMap m_captured;
    std::mutex m_mutex;
    KesContextWrapper::Abilities m_abilities;
};

} // namespace methodstest
