#pragma once

// The object the script global `kestrix` denotes during an event's script work: the selection (`input`),
// the target (`context`), the invocation's options and modifier keys, and the acting methods. Made with
// the event and holding it weakly; everything else is read from the current invocation state on each
// access, so one object serves every invocation of the event (and a copy serves as well as the original).
//
// Every acting method writes one line to the extension's debug output when a script called it, then
// passes the guard (the invocation state must have methods enabled: the action and harness phases) and
// then either works on the calling thread and returns a promise of the current script context, or hands
// its work to the main thread inside the same frame and returns nothing (the show family, showSuccess,
// showFailure, showSettings, appear: they never wait for the main thread). Text, content, address and
// query arguments are logged as their length unless LogPrivateStrings is on, like the program's own log.
//
// Native callers (the actions' before and after steps) call the same methods with native values; without
// a script context nothing is logged, no promise comes back and failures go to the host's debug output.

#include "Kes/runtime/KesOptionsSnapshot.h"
#include "Platform/javascript/JSContext.h"
#include "Platform/javascript/JSNativeClass.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class KesEvent;
class KesMethodsDelegate;

class KesMethodsWrapper {
public:
    /// The modifier bits scripts see.
    static constexpr quint32 kShift = 0x20000;
    static constexpr quint32 kControl = 0x40000;
    static constexpr quint32 kOption = 0x80000;
    static constexpr quint32 kCommand = 0x100000;

    explicit KesMethodsWrapper(const std::shared_ptr<KesEvent> &event);

    static platform::JSNativeClassPtr nativeClass();

    std::shared_ptr<KesEvent> event() const { return m_event.lock(); }
    void setEvent(const std::shared_ptr<KesEvent> &event) { m_event = event; }

    // The acting methods. Those that return a value give a promise of the current script context, or the
    // empty value when the call was refused (it threw) or no script context is current.
    platform::JSValue pasteText(const QVariant &text, const QVariantMap &options) const;
    platform::JSValue pasteItems(const QVariant &content, const QVariantMap &options) const;
    platform::JSValue copyText(const QVariant &text, const QVariantMap &options) const;
    platform::JSValue copyItems(const QVariant &content, const QVariantMap &options) const;
    platform::JSValue performCommand(const QVariant &command, const QVariantMap &options) const;
    platform::JSValue performPaste() const;
    void showText(const QVariant &text, const QVariantMap &options) const;
    void showItems(const QVariant &content, const QVariantMap &options) const;
    void showSuccess() const;
    void showFailure() const;
    void showSettings() const;
    void appear() const;
    platform::JSValue openUrl(const QVariant &url, const QVariantMap &options) const;
    platform::JSValue openTemplateUrl(const QVariant &urlTemplate, const QVariant &query,
                                      const QVariantMap &options) const;
    platform::JSValue pressKey(const QVariant &key, quint32 modifiers, const QVariantMap &options) const;
    platform::JSValue pressKeys(const QVariant &sequence, const QVariantMap &options) const;
    platform::JSValue performService(const QVariant &name, const QVariant &input) const;

    /// Runs the block at once when the current invocation state has methods enabled; otherwise logs
    /// "Methods call made while not enabled" and throws "Method may not be called at this time" into the
    /// script.
    static bool guard(const std::function<void()> &block);
    /// The same, with the block run on the main thread inside the current frame (at once on the main
    /// thread, else later).
    static bool guardOnMain(std::function<void()> block);

    /// The debug-output line of a call, only when a script called: "Script called 'name' with arg '…' and
    /// arg2 '…'". A private argument is shown as its length unless LogPrivateStrings is on.
    static void logCall(const QString &name, const std::optional<QVariant> &arg = std::nullopt,
                        const std::optional<QVariant> &arg2 = std::nullopt, bool argIsPrivate = false,
                        bool arg2IsPrivate = false);
    /// The value's text form (JSON for dictionaries and arrays), cut to 1024 UTF-16 units with "…" when it
    /// was cut; a private value as "<string of length N>" unless LogPrivateStrings is on.
    static QString describe(const QVariant &value, bool isPrivate);

    /// A script Error with the message (or the default) carrying the signal name, not enumerable.
    static platform::JSValue signalError(const platform::JSContextPtr &context, const QString &signal,
                                         const QString &message, const QString &defaultMessage);

    /// The script `options` object of a state: an enumerable getter per option the snapshot exposes at
    /// the exposure, returning the value it held when the object was made, and the non-enumerable getter
    /// "authsecret", which gives the sign-in secret or throws the signal error "Not signed in".
    static platform::JSValue optionsValueWithSnapshot(const KesOptionsSnapshotPtr &snapshot,
                                                      KesOptionsExposure exposure,
                                                      const platform::JSContextPtr &context);
    /// Reads a stored sign-in value: the secret when it exists, has not expired and is not empty, else
    /// an empty string. Installed by the sign-in service; without one nobody is signed in.
    using AuthSecretReader = std::function<QString(const QString &storedValue)>;
    static void setAuthSecretReader(AuthSecretReader reader);
    /// What `kestrix.share(serviceName, items)` calls, on the runtime queue in the caller's frame: the
    /// share bridge, which the program installs; without one the call throws.
    using ShareHandler = std::function<platform::JSValue(const platform::JSValue &serviceName,
                                                         const platform::JSValue &items)>;
    static void setShareHandler(ShareHandler handler);

    // Alternate actions: what the modifier keys held at the press turn an action into.
    /// The invocation state's modifier keys, else the keyboard's now, in the four bits above.
    static quint32 bigFourModifiers();
    static bool alternateActionShift();
    static bool alternateActionOption();
    /// The setting EnableAlternateActions.
    static bool allowAlternateActions();
    /// Exactly shift: copy in place of paste or show (whatever the setting).
    static bool alternateActionCopy();
    /// With the setting, exactly option: show with the preview in place of paste or copy.
    static bool alternateActionPreview();
    /// With the setting, exactly shift and option: paste in place of copy or show.
    static bool alternateActionPaste();
    static bool alternateActionAny();

    /// A boolean option: a boolean, or a number (non-zero is true); anything else gives the default.
    static bool boolOption(const QVariantMap &options, const QString &key, bool defaultValue);

    /// The application side of the methods (held weakly); none leaves those steps out.
    static void setDelegate(std::weak_ptr<KesMethodsDelegate> delegate);
    static std::shared_ptr<KesMethodsDelegate> delegate();

private:
    std::weak_ptr<KesEvent> m_event;
};
