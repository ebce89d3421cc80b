#include "Kes/shell/KesSummonShortcut.h"

#include "XVKit/XVDefaults.h"
#include "XVKit/XVKeyCombo.h"
#include "XVKit/XVLog.h"
#include "XVKit/XVPrefsObservation.h"

#include "Platform/keyboard/Keyboard.h"

namespace {
KesSummonShortcut *g_current = nullptr;
} // namespace

KesSummonShortcut::KesSummonShortcut(std::shared_ptr<platform::GlobalHotKey> hotKey, Callbacks callbacks)
    : m_hotKey(std::move(hotKey)), m_callbacks(std::move(callbacks))
{}

KesSummonShortcut::~KesSummonShortcut()
{
    if (g_current == this)
        g_current = nullptr;
    if (m_observing)
        stopObservingPrefsKey(this, DefaultsKey);
    if (m_hotKey)
        m_hotKey->unregisterHotKey();
}

void KesSummonShortcut::registerShortcut()
{
    if (!m_observing) {
        m_observing = true;
        observePrefsKey(this, DefaultsKey);
    }
    g_current = this;
    grabStored(true);
}

KesSummonShortcut *KesSummonShortcut::current()
{
    return g_current;
}

void KesSummonShortcut::suspend()
{
    m_suspended = true;
    if (m_hotKey)
        m_hotKey->unregisterHotKey();
}

std::optional<platform::GlobalHotKey::Result> KesSummonShortcut::resume()
{
    m_suspended = false;
    grabStored(false);
    return m_lastResult;
}

void KesSummonShortcut::observeValueForKeyPath(const QString &keyPath, const void *, const QVariantMap &,
                                               void *)
{
    if (keyPath.endsWith(DefaultsKey) && !m_suspended)
        grabStored(true);
}

void KesSummonShortcut::grabStored(bool report)
{
    if (!m_hotKey || m_suspended)
        return;
    const QVariant stored = XVDefaults::defaults().objectForKey(DefaultsKey);
    const XVKeyComboPtr combo = stored.typeId() == QMetaType::QVariantMap
                                    ? XVKeyCombo::withPlistRepresentation(stored.toMap())
                                    : nullptr;
    const quint16 keyCode = !combo             ? 0
                            : combo->keyCode() ? quint16(*combo->keyCode())
                                               : combo->resolvedKeyCode();
    const quint64 held = combo && combo->modifiers() ? *combo->modifiers() : 0;
    const quint64 chord = platform::KeyFlagShift | platform::KeyFlagControl | platform::KeyFlagOption |
                          platform::KeyFlagCommand;
    if (!combo || ((held & chord) == 0 && !platform::isFunctionKeyCode(keyCode))) {
        // No shortcut chosen (or one the recorder would not write): nothing is grabbed. A function key
        // alone is a shortcut the recorder writes.
        m_hotKey->unregisterHotKey();
        m_lastResult.reset();
        return;
    }
    using Result = platform::GlobalHotKey::Result;
    const Result result = m_hotKey->registerHotKey(keyCode, held, [this] {
        if (m_callbacks.pressed)
            m_callbacks.pressed();
    });
    m_lastResult = result;
    switch (result) {
    case Result::Registered:
        return;
    case Result::TakenByOtherClient:
        XVLogError(QStringLiteral("The summon shortcut (%@) is held by another program"),
                   combo->description());
        if (report && m_callbacks.report)
            m_callbacks.report(QStringLiteral("Keyboard Shortcut Unavailable"),
                               QStringLiteral("Another program already uses the keyboard shortcut that shows "
                                              "Kestrix. Choose another shortcut in Kestrix's settings."));
        return;
    case Result::NoSuchKey:
        XVLogError(QStringLiteral("The summon shortcut (%@) has no key on this keyboard"),
                   combo->description());
        return;
    case Result::Unavailable:
        XVLogError(QStringLiteral("The summon shortcut cannot be registered: no window system"));
        return;
    }
}
