#include "Kes/shell/KesSummonShortcut.h"

#include "XVKit/XVDefaults.h"
#include "XVKit/XVKeyCombo.h"
#include "XVKit/XVLog.h"
#include "XVKit/XVPrefsObservation.h"

KesSummonShortcut::KesSummonShortcut(std::shared_ptr<platform::GlobalHotKey> hotKey, Callbacks callbacks)
    : m_hotKey(std::move(hotKey)), m_callbacks(std::move(callbacks))
{}

KesSummonShortcut::~KesSummonShortcut()
{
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
    grabStored();
}

void KesSummonShortcut::observeValueForKeyPath(const QString &keyPath, const void *, const QVariantMap &,
                                               void *)
{
    if (keyPath.endsWith(DefaultsKey))
        grabStored();
}

void KesSummonShortcut::grabStored()
{
    if (!m_hotKey)
        return;
    const QVariant stored = XVDefaults::defaults().objectForKey(DefaultsKey);
    const XVKeyComboPtr combo = stored.typeId() == QMetaType::QVariantMap
                                    ? XVKeyCombo::withPlistRepresentation(stored.toMap())
                                    : nullptr;
    if (!combo || !combo->modifiers() || *combo->modifiers() == 0) {
        // No shortcut chosen (or one the recorder would not write): nothing is grabbed.
        m_hotKey->unregisterHotKey();
        m_lastResult.reset();
        return;
    }
    const quint16 keyCode = combo->keyCode() ? quint16(*combo->keyCode()) : combo->resolvedKeyCode();
    using Result = platform::GlobalHotKey::Result;
    const Result result = m_hotKey->registerHotKey(keyCode, *combo->modifiers(), [this] {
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
        if (m_callbacks.report)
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
