#pragma once

// AppleScripts and shortcuts run from scripts (`kestrix.runAppleScript`, `runAppleScriptFile`,
// `runShortcut`): the arguments are checked and the request is built on the runtime queue in the
// caller's frame (a refusal throws), then the request goes to the script runner (KesScriptRunnerClient)
// while an outside wait holds the invocation open, and the promise settles as a continuation of the frame.
// A stopped request resolves with no value. Requests that need the Reminders permission ask for it first
// (platform::RemindersAccess; Linux has no reminders, so they are refused with the permission signal).
//
// Linux has no engine for these scripts: the runner answers "AppleScript is not available on this
// system", which reaches the script as the rejection's message.

#include "ScriptRunner/protocol/KesAppleEventDescriptor.h"
#include "ScriptRunner/protocol/KesScriptRunnerRequest.h"
#include "Platform/javascript/JSContext.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

/// The only permission a script may ask for.
enum class KesScriptPermission { Reminders };

/// Source text or a package file path (exactly one). The promise, or the empty value after throwing.
platform::JSValue KesRunAppleScript(const std::optional<QString> &source, const std::optional<QString> &path,
                                    const platform::JSValue &options);
platform::JSValue KesRunShortcut(const QString &name, const platform::JSValue &options);
/// Sends the request once every permission is granted; the promise of its result.
platform::JSValue KesRunScriptRunnerRequest(const KesScriptRunnerRequestPtr &request,
                                            const QList<KesScriptPermission> &permissions,
                                            const QString &debugName);
/// Booleans ('bool', 'true', 'fals'), numbers ('doub', 'long' as 32 bits), lists (items that give nothing
/// are null) and anything else as its text; the empty value when it gives nothing.
platform::JSValue KesScriptValueFromDescriptor(const KesAppleEventDescriptor &descriptor,
                                               const platform::JSContextPtr &context);
/// Strings as text, booleans as booleans; anything else is left out.
QList<KesAppleEventDescriptor> KesAppleEventDescriptorsForParameters(const QVariantList &parameters);
/// The entries equal to "reminders", in order.
QStringList KesFilterScriptPermissions(const QVariantList &list);
/// Sending an Apple event was not permitted (-1743).
bool KesIsAppleEventNotPermittedError(qint64 number);
