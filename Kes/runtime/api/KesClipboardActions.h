#pragma once

// The working functions behind the clipboard methods of `kestrix`, and the pieces they share: the
// external-wait promise that keeps an invocation open until the clipboard work has settled, the content
// check, and the copy step every copy ends in. They run on the calling thread up to the promise; the
// clipboard work runs on the main thread and the clipboard helper's queue.

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

#include "Platform/javascript/JSValue.h"

class KesEvent;
class KesMethodsWrapper;

class KesClipboardActions {
public:
    KesClipboardActions() = delete;

    /// Called once: nothing for success, else the error text.
    using Completion = std::function<void(const std::optional<QString> &error)>;

    /// A promise of the current script context whose settling the invocation waits for under the name;
    /// the empty value without a script context (the completion then only writes failures to the host's
    /// debug output). The completion is always set.
    static platform::JSValue beginExternalWait(const QString &name, Completion *completion);
    /// At least one entry holds a string.
    static bool hasUsableStringContent(const QVariant &content);
    /// Writes the content to the clipboard and tells the observer (notify: show "Copied"). Main thread.
    static bool copyToClipboard(const QVariantMap &content, bool notify);
    /// `copyText`/`copyContent`: throws on unusable content, else a promise of the copy.
    static platform::JSValue copyContent(const QVariant &content, const QVariantMap &options);

    /// What the application does after a script copied (the feedback window's "Copied" when notify).
    using CopyObserver = std::function<void(bool notify)>;
    static void setCopyObserver(CopyObserver observer);
};
