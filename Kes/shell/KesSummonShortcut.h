#pragma once

// The summon keyboard shortcut: the combination stored under "KeyboardShortcut_Appear" (the key
// combination's dictionary form, "keyCode" and "modifiers" as the settings window's recorder writes
// them), grabbed system-wide through the hot key and grabbed again whenever the setting changes. A
// combination another program holds is reported through the callback rather than lost silently.

#include "XVKit/XVKeyValueObserver.h"

#include "Platform/hotkey/GlobalHotKey.h"

#include <QString>

#include <functional>
#include <memory>

class KesSummonShortcut : public XVKeyValueObserver {
public:
    inline static const QString DefaultsKey = QStringLiteral("KeyboardShortcut_Appear");

    struct Callbacks {
        /// A press of the shortcut; it counts as handled whatever this does.
        std::function<void()> pressed;
        /// The shortcut could not be grabbed (message, informative text).
        std::function<void(const QString &, const QString &)> report;
    };

    KesSummonShortcut(std::shared_ptr<platform::GlobalHotKey> hotKey, Callbacks callbacks);
    ~KesSummonShortcut() override;
    KesSummonShortcut(const KesSummonShortcut &) = delete;
    KesSummonShortcut &operator=(const KesSummonShortcut &) = delete;

    /// Grabs the stored combination and follows the setting from now on.
    void registerShortcut();
    /// What the last grab answered; empty before any, and while nothing is to be grabbed.
    std::optional<platform::GlobalHotKey::Result> lastResult() const { return m_lastResult; }

    /// The shortcut that last registered, which the settings window's recorder pauses; null when none.
    static KesSummonShortcut *current();
    /// Releases the grab until resume(), so that a recorder can read the combination itself; changes of
    /// the setting meanwhile are grabbed on resume.
    void suspend();
    /// Grabs the stored combination again. A refusal is answered here, not through the report callback:
    /// the recorder that resumes shows it beside itself.
    std::optional<platform::GlobalHotKey::Result> resume();
    bool isSuspended() const { return m_suspended; }

    void observeValueForKeyPath(const QString &keyPath, const void *object, const QVariantMap &change,
                                void *context) override;

private:
    void grabStored(bool report);

    std::shared_ptr<platform::GlobalHotKey> m_hotKey;
    Callbacks m_callbacks;
    bool m_observing = false;
    bool m_suspended = false;
    std::optional<platform::GlobalHotKey::Result> m_lastResult;
};
