#pragma once

// The object the script global `kestrix` denotes during an event's script work: the selection (`input`),
// the target (`context`), the invocation's options and modifier keys, and the acting methods. Made with
// the event and holding it weakly; everything else is read from the current invocation state on each
// access, so one object serves every invocation of the event.
//
// Every acting method writes one line to the extension's debug output, then passes the guard (the
// invocation state must have methods enabled: the action and harness phases) and then does its work.
// Text, content and address arguments are logged as their length unless LogPrivateStrings is on, like the
// program's own log.

#include "Kes/runtime/KesOptionsSnapshot.h"
#include "Platform/javascript/JSContext.h"
#include "Platform/javascript/JSNativeClass.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class KesEvent;

class KesMethodsWrapper {
public:
    explicit KesMethodsWrapper(const std::shared_ptr<KesEvent> &event);

    static platform::JSNativeClassPtr nativeClass();

    std::shared_ptr<KesEvent> event() const { return m_event.lock(); }
    void setEvent(const std::shared_ptr<KesEvent> &event) { m_event = event; }

    /// Runs the block when the current invocation state has methods enabled; otherwise logs "Methods call
    /// made while not enabled" and throws "Method may not be called at this time" into the script.
    static bool guard(const std::function<void()> &block);

    /// The debug-output line of a call, only when a script called: "Script called 'name' with arg '…' and
    /// arg2 '…'". A private argument is shown as its length unless LogPrivateStrings is on.
    static void logCall(const QString &name, const std::optional<platform::JSValue> &arg,
                        const std::optional<platform::JSValue> &arg2, bool argIsPrivate);
    /// The value's text form, cut to 1024 UTF-16 units with "…" when it was cut.
    static QString describe(const platform::JSValue &value, bool isPrivate);

    /// A script Error with the message (or the default) carrying the signal name, not enumerable.
    static platform::JSValue signalError(const platform::JSContextPtr &context, const QString &signal,
                                         const QString &message, const QString &defaultMessage);

    /// The script `options` object of a state: an enumerable getter per option the snapshot exposes at
    /// the exposure, returning the value it held when the object was made. The sign-in secret
    /// "authsecret" is never among them.
    static platform::JSValue optionsValueWithSnapshot(const KesOptionsSnapshotPtr &snapshot,
                                                      KesOptionsExposure exposure,
                                                      const platform::JSContextPtr &context);

private:
    std::weak_ptr<KesEvent> m_event;
};
