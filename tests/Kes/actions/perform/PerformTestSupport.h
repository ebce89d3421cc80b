/*
 * Replaces what the user would see with ordered lists of short words that tests can compare.
 * ScopedDelegates installs a performing and a methods delegate for a scope; code under test then
 * calls them, and the test reads back snapshots. Calls may come from other threads, so each
 * recorder guards its lists with its own mutex and hands out copies. The mutexes are not
 * recursive: a method must not hold the lock while it calls record(), logMessage() or a stored
 * block. RecordingHost and actionFrame supply the host and the frame that steps need to run.
 */
#pragma once

// Shared by the tests of action flags, performers and config-declared actions: a runtime host that
// records its debug output, a performing delegate and a methods delegate that record what the user would
// see, and a frame of the action phase to run steps in.

#include "Kes/actions/perform/KesPerformingDelegate.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/runtime/KesRuntimeFrame.h"
#include "Kes/runtime/KesRuntimeHost.h"
#include "Kes/runtime/KesRuntimeInvocationState.h"
#include "Kes/runtime/api/KesMethodsDelegate.h"
#include "Kes/runtime/api/KesMethodsWrapper.h"

#include "Platform/foundation/StringFormat.h"

#include <QStringList>

#include <memory>
#include <mutex>

namespace performtest {

// A host with fixed answers: no package, no options, no entitlements. Only its name can be chosen,
// and whatever is printed or logged ends up in output().
class RecordingHost : public KesRuntimeHost {
public:
    explicit RecordingHost(QString name = QStringLiteral("Tester")) : m_name(std::move(name)) {}
    QString identifier() const override { return QStringLiteral("com.example.tester"); }
    QString localizedName() const override { return m_name; }
    qint64 requiredSoftwareVersion() const override { return 5000; }
    bool trustedForSharedJSContext() const override { return true; }
    bool hasNetworkEntitlement() const override { return false; }
    bool hasScriptEntitlement() const override { return false; }
    KesPackageReadingPtr packageReader() const override { return nullptr; }
    QList<KesRuntimeOptionPtr> runtimeOptions() const override { return {}; }
    QVariant currentValueForOption(const KesRuntimeOptionPtr &) const override { return {}; }
    void printMessage(const QString &message) const override { logMessage(message); }
    void logMessage(const QString &message) const override
    {
        std::lock_guard lock(m_mutex);
        m_output.append(message);
    }
    void logMessageFormat(const QString &format, const QVariantList &arguments) const override
    {
        // Formats first and then goes through logMessage, which takes the lock itself; locking
        // here as well would deadlock.
        logMessage(platform::formatString(format, arguments));
    }
    QStringList output() const
    {
        std::lock_guard lock(m_mutex);
        return m_output;
    }

private:
    QString m_name;
    mutable std::mutex m_mutex;
    // Mutable because the host interface logs through const methods.
    mutable QStringList m_output;
};

/// Every call as one word ("begin", "spinner", "cancel", "now", "error", "message:Canceled", "end",
/// "settings", "alert:<message>"), in order.
class RecordingPerformingDelegate : public KesPerformingDelegate {
public:
    void beginServicesWorkInBackground() override { record(QStringLiteral("begin")); }
    void endServicesWorkInBackground() override { record(QStringLiteral("end")); }
    void startSpinnerWithDelay(bool) override { record(QStringLiteral("spinner")); }
    void setOnSpinnerClickBlock(std::function<void()> block) override
    {
        // Only the latest block is kept, so with overlapping runs a click reaches the run that
        // registered last.
        std::lock_guard lock(m_mutex);
        m_click = std::move(block);
    }
    void cancelSpinner() override { record(QStringLiteral("cancel")); }
    void cancelSpinnerNow() override { record(QStringLiteral("now")); }
    void cancelSpinnerWithError() override { record(QStringLiteral("error")); }
    void cancelSpinnerWithMessage(const QString &text) override { record(QStringLiteral("message:") + text); }
    void showSettingsForRuntimeHost(const KesRuntimeHostPtr &, bool indicateError) override
    {
        // The two words let a test tell settings opened because of an error from settings opened
        // normally.
        record(indicateError ? QStringLiteral("settings!") : QStringLiteral("settings"));
    }
    bool confirmAlert(const QString &message, const QString &informativeText, const QString &confirm,
                      const QString &cancel) override
    {
        // Recorded before the lock is taken, because record() locks the same mutex.
        record(QStringLiteral("alert:") + message);
        std::lock_guard lock(m_mutex);
        // Holds only the most recent alert; earlier ones survive just as "alert:" entries in
        // calls().
        m_alertTexts = {message, informativeText, confirm, cancel};
        return m_confirm;
    }

    // Copies the block under the lock and calls it after release, since the block may call back
    // into this delegate and would otherwise deadlock. Without a registered block a click does
    // nothing.
    void clickSpinner()
    {
        std::function<void()> click;
        {
            std::lock_guard lock(m_mutex);
            click = m_click;
        }
        if (click)
            click();
    }
    QStringList calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // Compares whole entries, so "message:Canceled" must be given in full and "settings" does not
    // count "settings!".
    qsizetype count(const QString &call) const { return calls().count(call); }
    QStringList alertTexts() const
    {
        std::lock_guard lock(m_mutex);
        return m_alertTexts;
    }
    void setConfirm(bool confirm)
    {
        std::lock_guard lock(m_mutex);
        m_confirm = confirm;
    }

private:
    void record(const QString &call)
    {
        std::lock_guard lock(m_mutex);
        m_calls.append(call);
    }
    mutable std::mutex m_mutex;
    QStringList m_calls;
    QStringList m_alertTexts;
    std::function<void()> m_click;
    // By default an alert is answered as if the user cancelled it; setConfirm(true) changes that
    // for later alerts.
    bool m_confirm = false;
};

// Notes only the kind of call and its text. The callback of a transient action is dropped, so it
// never runs.
class RecordingMethodsDelegate : public KesMethodsDelegate {
public:
    void methodsDidCopy() override { record(QStringLiteral("copied")); }
    void methodsShowMessage(const QString &text) override { record(QStringLiteral("message:") + text); }
    void methodsShowSuccess() override { record(QStringLiteral("success")); }
    void methodsShowFailure() override { record(QStringLiteral("failure")); }
    // The error flag is ignored here, unlike in the performing delegate, so a test cannot tell the
    // two cases apart by this word.
    void methodsShowSettings(const KesRuntimeHostPtr &, bool) override { record(QStringLiteral("settings")); }
    void methodsPopupAgain() override { record(QStringLiteral("appear")); }
    void methodsPresentTransientAction(const QString &title, std::function<void()>) override
    {
        record(QStringLiteral("transient:") + title);
    }
    void methodsShowLargeText(const QString &text) override { record(QStringLiteral("large:") + text); }
    QStringList calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    void record(const QString &call)
    {
        std::lock_guard lock(m_mutex);
        m_calls.append(call);
    }
    mutable std::mutex m_mutex;
    QStringList m_calls;
};

/// Installs both delegates for the scope.
class ScopedDelegates {
public:
    // Both recorders already exist here, as member initializers run before the constructor body.
    ScopedDelegates()
    {
        KesPerformingDelegate::setShared(performing);
        KesMethodsWrapper::setDelegate(methods);
    }
    // Installs nothing in place of the recorders and does not restore earlier ones, so after a
    // nested scope the outer pair is no longer in use.
    ~ScopedDelegates()
    {
        KesPerformingDelegate::setShared(nullptr);
        KesMethodsWrapper::setDelegate({});
    }
    std::shared_ptr<RecordingPerformingDelegate> performing = std::make_shared<RecordingPerformingDelegate>();
    std::shared_ptr<RecordingMethodsDelegate> methods = std::make_shared<RecordingMethodsDelegate>();
};

/// A frame of the action phase with methods enabled, for running steps outside a performer.
inline KesRuntimeFramePtr actionFrame(const KesRuntimeHostPtr &host)
{
    KesRuntimeFramePtr frame =
        KesRuntimeFrame::frameWithHost(host, KesRuntimePhase::Action, QStringLiteral("test"));
    // The frame is created first and given its state afterwards, so a caller must not use it
    // before both steps are done.
    frame->setState(KesRuntimeInvocationState::stateWithMethodsEnabled(true, 0));
    return frame;
}

} // namespace performtest
