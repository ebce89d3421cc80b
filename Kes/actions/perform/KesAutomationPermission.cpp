#include "Kes/actions/perform/KesAutomationPermission.h"

#include "Kes/actions/perform/KesAutomationPermissionAsk.h"
#include "Kes/actions/perform/KesPerformingDelegate.h"
#include "Kes/shell/core/KesConstants.h"
#include "ScriptRunner/KesAppleEvent.h"
#include "ScriptRunner/protocol/KesScriptRunnerResponse.h"
#include "XVKit/XVDispatch.h"

#include "Platform/dispatch/DispatchQueue.h"
#include "Platform/foundation/StringFormat.h"
#include "Platform/workspace/Workspace.h"

#include <QHash>
#include <QUrl>

#include <condition_variable>
#include <exception>
#include <mutex>

#include <unistd.h>

namespace {

struct PermissionState {
    std::mutex mutex;
    KesAutomationPermissionQuestion question;
    std::optional<double> timeoutOverride;
    QHash<QString, KesAutomationPermissionAskPtr> pending;
};

PermissionState &permissionState()
{
    static auto *state = new PermissionState;
    return *state;
}

double permissionTimeout(const std::optional<double> &override)
{
    return override ? *override
                    : KesConstants::timeIntervalNamed(QStringLiteral("AppleEventsPermissionTimeout"));
}

/// What one in-process run leaves behind; the waiter may have given up by the time it is written.
struct ScriptRun {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::optional<QString> result;
    QString message;
    std::optional<qint64> number;
};

} // namespace

void KesSetAutomationPermissionQuestion(KesAutomationPermissionQuestion question)
{
    PermissionState &state = permissionState();
    std::lock_guard lock(state.mutex);
    state.question = std::move(question);
}

void KesSetAutomationPermissionTimeoutForTesting(std::optional<double> seconds)
{
    PermissionState &state = permissionState();
    std::lock_guard lock(state.mutex);
    state.timeoutOverride = seconds;
}

void KesResetAutomationPermissionAsksForTesting()
{
    PermissionState &state = permissionState();
    std::lock_guard lock(state.mutex);
    state.pending.clear();
}

bool KesCheckAutomationPermission(const QVariant &bundleIdentifier, QString *reason)
{
    const QString key =
        bundleIdentifier.typeId() == QMetaType::QString ? bundleIdentifier.toString() : QString();
    PermissionState &state = permissionState();
    KesAutomationPermissionAskPtr ask;
    double budget = 0;
    {
        std::unique_lock lock(state.mutex);
        if (!state.question) {
            if (reason)
                *reason = QString::fromLatin1(kKesScriptEngineUnavailableMessage);
            return false;
        }
        const double timeout = permissionTimeout(state.timeoutOverride);
        if (const KesAutomationPermissionAskPtr existing = state.pending.value(key)) {
            const double age = existing->age();
            if (age > timeout) {
                if (reason)
                    *reason = QStringLiteral("An earlier permission request never resolved");
                return false;
            }
            ask = existing;
            budget = timeout - age;
        } else {
            ask = std::make_shared<KesAutomationPermissionAsk>();
            state.pending.insert(key, ask);
            budget = timeout;
            platform::DispatchQueue::global(platform::QoS::Default)
                ->async([ask, key, question = state.question] {
                    const bool granted = question(key);
                    {
                        PermissionState &shared = permissionState();
                        std::lock_guard guard(shared.mutex);
                        if (shared.pending.value(key) == ask)
                            shared.pending.remove(key);
                    }
                    ask->finish(granted);
                });
        }
    }
    bool granted = false;
    if (!ask->waitFor(budget, &granted)) {
        if (reason)
            *reason = QStringLiteral("Permission request timed out");
        return false;
    }
    return granted;
}

KesPermissionAlertTexts KesPermissionAlertTextsForPane(const QString &extensionName, qint64 pane)
{
    if (pane == 1) {
        return {
            QStringLiteral("Kestrix needs permission to access your Reminders"),
            platform::format(QStringLiteral("To allow the “%@” extension to work, grant access to “Kestrix” "
                                            "in Reminders settings."),
                             extensionName),
            QStringLiteral("Open Reminders Settings"),
            QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Reminders")};
    }
    return {
        QStringLiteral("Kestrix needs permission to control another app"),
        platform::format(QStringLiteral("To allow the “%@” extension to work, grant access under “Kestrix” "
                                        "in Automation settings."),
                         extensionName),
        QStringLiteral("Open Automation Settings"),
        QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Automation")};
}

void KesShowPermissionAlert(const QString &extensionName, qint64 pane)
{
    XVDispatchMainAsync([texts = KesPermissionAlertTextsForPane(extensionName, pane)] {
        const std::shared_ptr<KesPerformingDelegate> delegate = KesPerformingDelegate::shared();
        if (!delegate || !delegate->confirmAlert(texts.message, texts.informativeText,
                                                 texts.confirmButtonTitle, QStringLiteral("Cancel")))
            return;
        if (const std::shared_ptr<platform::Workspace> workspace = platform::Workspace::shared())
            workspace->openUrl(QUrl(texts.paneUrl));
    });
}

std::optional<KesAppleEventDescriptor>
KesCallAppleScriptHandler(KesScriptEngine &engine, KesScriptEngine::Script &script,
                          const QString &handlerName, const QList<KesAppleEventDescriptor> &parameters,
                          KesScriptEngine::ErrorInfo *errorInfo)
{
    const KesAppleEvent event =
        KesAppleEvent::subroutineCall(handlerName, parameters, static_cast<std::int32_t>(::getpid()));
    KesScriptEngine::RunResult result;
    try {
        result = engine.executeEvent(script, event);
    } catch (const std::exception &exception) {
        result.error.message = QString::fromUtf8(exception.what());
    }
    if (!result.result && errorInfo)
        *errorInfo = result.error;
    return result.result;
}

std::optional<QString> KesRunAppleScriptWithTimeout(
    const KesScriptEnginePtr &engine, const KesScriptEngine::ScriptPtr &script, const QString &handlerName,
    const std::optional<QList<KesAppleEventDescriptor>> &parameters, const QString &targetBundleIdentifier,
    QString *errorMessage, std::optional<qint64> *errorNumber, double timeoutSeconds)
{
    const auto fail = [&](const QString &message, std::optional<qint64> number) -> std::optional<QString> {
        if (errorMessage)
            *errorMessage = message;
        if (errorNumber)
            *errorNumber = number;
        return std::nullopt;
    };
    if (!targetBundleIdentifier.isEmpty()) {
        QString reason;
        if (!KesCheckAutomationPermission(targetBundleIdentifier, &reason))
            return fail(reason, std::nullopt);
    }
    if (!engine || !script)
        return fail(QString::fromLatin1(kKesScriptEngineUnavailableMessage), std::nullopt);

    auto run = std::make_shared<ScriptRun>();
    platform::DispatchQueue::global(platform::QoS::Default)
        ->async([run, engine, script, handlerName, parameters] {
            KesScriptEngine::RunResult outcome;
            try {
                if (!handlerName.isEmpty() && parameters) {
                    KesScriptEngine::ErrorInfo info;
                    outcome.result =
                        KesCallAppleScriptHandler(*engine, *script, handlerName, *parameters, &info);
                    outcome.error = info;
                } else {
                    outcome = engine->run(*script);
                }
            } catch (const std::exception &exception) {
                outcome.error.message = QString::fromUtf8(exception.what());
            }
            {
                std::lock_guard lock(run->mutex);
                if (outcome.result) {
                    run->result = outcome.result->stringValue().value_or(QStringLiteral(""));
                } else {
                    run->message =
                        platform::format(QStringLiteral("AppleScript error code %@ with message: %@"),
                                         outcome.error.number ? QString::number(*outcome.error.number)
                                                              : QStringLiteral("(null)"),
                                         outcome.error.message);
                    run->number = outcome.error.number;
                }
                run->done = true;
            }
            run->finished.notify_all();
        });

    std::unique_lock lock(run->mutex);
    if (timeoutSeconds <= 0)
        run->finished.wait(lock, [&run] { return run->done; });
    else
        run->finished.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                               [&run] { return run->done; });
    if (!run->done)
        return fail(QStringLiteral("Script request timed out"), std::nullopt);
    if (run->result)
        return run->result;
    return fail(run->message, run->number);
}

QString KesEscapeForAppleScriptString(const QString &text)
{
    QString escaped = text;
    escaped.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    escaped.replace(QStringLiteral("\""), QStringLiteral("\\\""));
    return escaped;
}
