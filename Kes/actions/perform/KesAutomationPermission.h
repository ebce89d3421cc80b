#pragma once

// Automation permission and the script helpers around it: asking whether the program may send scripting
// events to an application (a bounded wait that joins concurrent asks for the same application), the
// missing-permission alert, calling one handler of a loaded script and running a script in process with a
// time-out. Parameters become descriptors and the not-permitted error is recognised by the script API
// (KesAppleEventDescriptorsForParameters, KesIsAppleEventNotPermittedError in KesRunAppleScript).
//
// This system has no scripting-event permission and no engine for these scripts: without an installed
// permission question every check refuses with kKesScriptEngineUnavailableMessage ("AppleScript is not
// available on this system"), never with a permission error that would send the user to settings that do
// not exist. Tests install a question (and an engine) to drive the other paths.
//
// The checks and the in-process run block their caller while they wait: call them from background
// queues only. The question and the run happen on the default global queue; their late outcomes land in
// shared state, never in the caller's frame.

#include "ScriptRunner/KesScriptEngine.h"
#include "ScriptRunner/protocol/KesAppleEventDescriptor.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <optional>

/// The system's answer for one application (blocking; called on the default global queue).
using KesAutomationPermissionQuestion = std::function<bool(const QString &bundleIdentifier)>;
/// Installs the question; an empty one means this system has none (the default).
void KesSetAutomationPermissionQuestion(KesAutomationPermissionQuestion question);
/// Replaces the constant AppleEventsPermissionTimeout (tests); none reads the constant again.
void KesSetAutomationPermissionTimeoutForTesting(std::optional<double> seconds);
/// Forgets the pending asks (tests whose questions never answer).
void KesResetAutomationPermissionAsksForTesting();

/// True when scripting events to the application are permitted. The reason is set when the answer is
/// false for a reason other than the user's: "Permission request timed out", "An earlier permission
/// request never resolved", or, without a question, kKesScriptEngineUnavailableMessage.
bool KesCheckAutomationPermission(const QVariant &bundleIdentifier, QString *reason);

/// The texts of the missing-permission alert for a privacy pane (1 Reminders, anything else Automation).
struct KesPermissionAlertTexts {
    QString message;
    QString informativeText;
    QString confirmButtonTitle;
    QString paneUrl;
};
KesPermissionAlertTexts KesPermissionAlertTextsForPane(const QString &extensionName, qint64 pane);
/// Shows the alert on the main queue and returns at once; its first button opens the pane's address.
void KesShowPermissionAlert(const QString &extensionName, qint64 pane);

/// Calls the handler of the script in this process (a subroutine event aimed at our own process id, the
/// parameters as the direct object when there are any). None with the error information on failure.
std::optional<KesAppleEventDescriptor>
KesCallAppleScriptHandler(KesScriptEngine &engine, KesScriptEngine::Script &script,
                          const QString &handlerName, const QList<KesAppleEventDescriptor> &parameters,
                          KesScriptEngine::ErrorInfo *errorInfo);
/// Runs the script (or one handler with parameters), after a permission check when a target is given,
/// waiting at most the time-out (without limit for 0 or less). The result text, or none with the error
/// message ("AppleScript error code %@ with message: %@", "Script request timed out", the check's
/// reason) and number.
std::optional<QString> KesRunAppleScriptWithTimeout(
    const KesScriptEnginePtr &engine, const KesScriptEngine::ScriptPtr &script, const QString &handlerName,
    const std::optional<QList<KesAppleEventDescriptor>> &parameters, const QString &targetBundleIdentifier,
    QString *errorMessage, std::optional<qint64> *errorNumber, double timeoutSeconds);
/// Each backslash doubled, then each double quote escaped: text for inside a script string literal.
QString KesEscapeForAppleScriptString(const QString &text);
