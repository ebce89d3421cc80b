#pragma once

// The working functions behind the clipboard methods of `kestrix` (paste, copy and the cut/copy/paste
// commands), and the pieces the script API shares: the external-wait promise that keeps an invocation
// open until outside work has settled, an already resolved promise, the content check, and the copy step
// every copy ends in. They check their arguments on the calling thread and throw there; the clipboard
// work runs on the main thread and the clipboard helper's queue.

#include "Platform/javascript/JSValue.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class KesEvent;
class KesMethodsWrapper;
class XVCommander;

class KesClipboardActions {
public:
    KesClipboardActions() = delete;

    /// Called once, from any thread: nothing for success, else the error text.
    using Completion = std::function<void(const std::optional<QString> &error)>;
    /// The debug-output line of a failure, from the error text.
    using ErrorLine = std::function<QString(const QString &error)>;

    /// A promise of the current script context whose settling the invocation waits for under the name;
    /// the empty value without a script context (the completion then only writes failures to the host's
    /// debug output). The completion is always set: it writes a failure as "<name>: <error>" (or the given
    /// line), schedules the reject or resolve function in the frame under "<name> reject" or
    /// "<name> resolve", and only then ends the wait.
    static platform::JSValue beginExternalWait(const QString &name, Completion *completion,
                                               ErrorLine errorLine = {});
    /// A promise of the current script context, already resolved; the empty value without one.
    static platform::JSValue resolvedPromise();
    /// The same, rejected with an Error of the message.
    static platform::JSValue rejectedPromise(const QString &message);
    /// A dictionary with at least one string value.
    static bool hasUsableStringContent(const QVariant &content);
    /// Writes the content to the clipboard and tells the delegate (notify: show "Copied"). Main thread.
    static bool copyToClipboard(const QVariantMap &content, bool notify);
    /// The commander that performs the event's clipboard commands: the one in use, else its key presser.
    static std::shared_ptr<XVCommander> commanderOf(const std::shared_ptr<KesEvent> &event);
    static void prepareCommander(const std::shared_ptr<XVCommander> &commander, const QString &command);

    /// `pasteText`/`pasteContent`: throws on unusable content; copies instead where the target cannot
    /// paste or shift alone is held; shows a preview for the preview alternate.
    static platform::JSValue pasteContent(const KesMethodsWrapper &methods, const QVariant &content,
                                          const QVariantMap &options);
    /// `copyText`/`copyContent`: throws on unusable content, else a promise of the copy.
    static platform::JSValue copyContent(const KesMethodsWrapper &methods, const QVariant &content,
                                         const QVariantMap &options);
    /// `performCommand`: "cut", "copy" or "paste" in the target, optionally reduced to plain text.
    static platform::JSValue performCommand(const std::shared_ptr<KesEvent> &event, const QString &command,
                                            const QVariantMap &options);
};
