/*
 * Turns key presses into a stored key combination and shows it as the button's title. A click
 * leads to startRecording, which takes the keyboard and filters the application's events; key
 * presses then pass through event or eventFilter to handleRecordingKey. That method ends the
 * recording with a value, ends it without one, or beeps and keeps listening. Every way out goes
 * through endRecording, which gives back what startRecording took. m_recording separates the two
 * states and is checked at each entry, so starting twice or ending twice does nothing.
 */
#include "Kes/prefs/KesShortcutRecorder.h"

#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesShortcutRecorderDelegate.h"
#include "XVKit/XVKeyCombo.h"

#include "Platform/keyboard/Keyboard.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>

namespace {

const QString kKeyCode = QStringLiteral("keyCode");
const QString kModifiers = QStringLiteral("modifiers");

// The only modifier flags a stored value may hold. Both setObjectValue and handleRecordingKey keep
// to these four, so setRecordedValue can tell a new combination from the old one by comparing
// maps.
constexpr quint64 kChordFlags =
    platform::KeyFlagShift | platform::KeyFlagControl | platform::KeyFlagOption | platform::KeyFlagCommand;

struct NamedKey {
    quint16 keyCode;
    const char *name;
};

// Keys whose layout character is none or a control character.
constexpr NamedKey kNamedKeys[] = {
    {122, "F1"},      {120, "F2"},        {99, "F3"},      {118, "F4"},     {96, "F5"},    {97, "F6"},
    {98, "F7"},       {100, "F8"},        {101, "F9"},     {109, "F10"},    {103, "F11"},  {111, "F12"},
    {105, "F13"},     {107, "F14"},       {113, "F15"},    {106, "F16"},    {64, "F17"},   {79, "F18"},
    {80, "F19"},      {90, "F20"},        {36, "Return"},  {48, "Tab"},     {49, "Space"}, {51, "Backspace"},
    {53, "Escape"},   {76, "Enter"},      {117, "Delete"}, {114, "Insert"}, {115, "Home"}, {119, "End"},
    {116, "Page Up"}, {121, "Page Down"}, {123, "Left"},   {124, "Right"},  {125, "Down"}, {126, "Up"},
};

} // namespace

KesShortcutRecorder::KesShortcutRecorder(QWidget *parent) : QPushButton(parent)
{
    setObjectName(QStringLiteral("ShortcutRecorder"));
    setAccessibleName(KesLocalizedStrings::text(QStringLiteral("Keyboard shortcut")));
    setFocusPolicy(Qt::StrongFocus);
    // An auto-default button in a dialog is pressed by Return, which would start a recording
    // unasked.
    setAutoDefault(false);
    // Wide enough for "Ctrl+Alt+Shift+Super+Page Down" without the row jumping while recording.
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("Ctrl+Alt+Shift+Super+Page Down")) + 24);
    connect(this, &QPushButton::clicked, this, [this] {
        if (!m_recording)
            startRecording();
    });
    refreshTitle();
}

KesShortcutRecorder::~KesShortcutRecorder()
{
    // Gone while recording: the keyboard and the owner's hot key go back.
    if (m_recording)
        cancelRecording();
}

QVariantMap KesShortcutRecorder::objectValue() const
{
    return m_value;
}

void KesShortcutRecorder::setObjectValue(const QVariantMap &value)
{
    // The map is rebuilt from the parsed combination rather than kept as given, so extra entries
    // and other flags drop out. Without a key code from 0 to below KeyCodeLimit the value is
    // cleared; missing modifiers count as 0.
    const XVKeyComboPtr combo = value.isEmpty() ? nullptr : XVKeyCombo::withPlistRepresentation(value);
    if (combo && combo->keyCode() && *combo->keyCode() >= 0 && *combo->keyCode() < platform::KeyCodeLimit)
        m_value =
            QVariantMap{{kKeyCode, qint64(*combo->keyCode())},
                        {kModifiers, qint64(combo->modifiers() ? *combo->modifiers() & kChordFlags : 0)}};
    else
        m_value.clear();
    refreshTitle();
}

quint64 KesShortcutRecorder::modifierFlagsForQtModifiers(Qt::KeyboardModifiers modifiers)
{
    quint64 flags = 0;
    if (modifiers.testFlag(Qt::ControlModifier))
        flags |= platform::KeyFlagCommand;
    if (modifiers.testFlag(Qt::AltModifier))
        flags |= platform::KeyFlagOption;
    if (modifiers.testFlag(Qt::MetaModifier))
        flags |= platform::KeyFlagControl;
    if (modifiers.testFlag(Qt::ShiftModifier))
        flags |= platform::KeyFlagShift;
    return flags;
}

QString KesShortcutRecorder::keyName(quint16 keyCode)
{
    // Named keys come first, since a layout has no printable character for most of them: 36 gives
    // "Return" without asking any layout.
    for (const NamedKey &named : kNamedKeys)
        if (named.keyCode == keyCode)
            return QString::fromLatin1(named.name);
    const std::shared_ptr<platform::Keyboard> keyboard = platform::Keyboard::shared();
    QList<platform::KeyboardLayoutPtr> layouts =
        keyboard ? keyboard->currentLayouts() : QList<platform::KeyboardLayoutPtr>{};
    if (keyboard)
        layouts.append(keyboard->qwertyLayout());
    // The first layout with a printable character wins. The QWERTY layout comes last as a
    // fallback, and a code that none of them can print, say 200, becomes "Key 200".
    for (const platform::KeyboardLayoutPtr &layout : layouts) {
        const QString character = layout ? layout->characterForKeyCode(keyCode) : QString();
        if (!character.isEmpty() && character.at(0).isPrint())
            return character.toUpper();
    }
    return KesLocalizedStrings::text(QStringLiteral("Key %1")).arg(keyCode);
}

namespace {

// The order is fixed, whatever order the keys were pressed in: Shift and Control flags together
// give "Shift+Super+".
QString modifierPrefix(quint64 flags)
{
    QString text;
    if (flags & platform::KeyFlagCommand)
        text += QStringLiteral("Ctrl+");
    if (flags & platform::KeyFlagOption)
        text += QStringLiteral("Alt+");
    if (flags & platform::KeyFlagShift)
        text += QStringLiteral("Shift+");
    if (flags & platform::KeyFlagControl)
        text += QStringLiteral("Super+");
    return text;
}

} // namespace

QString KesShortcutRecorder::displayStringForValue(const QVariantMap &value)
{
    if (!value.contains(kKeyCode))
        return {};
    return modifierPrefix(value.value(kModifiers).toULongLong()) +
           keyName(quint16(value.value(kKeyCode).toUInt()));
}

void KesShortcutRecorder::startRecording()
{
    if (m_recording)
        return;
    // The owner is told before the grab, so that it can release its hot key first. The flag is set
    // earlier still, so a second call made from the delegate returns at once.
    m_recording = true;
    if (m_delegate)
        m_delegate->shortcutRecorderWillStartRecording(this);
    setFocus(Qt::OtherFocusReason);
    // Every key, even one another program grabbed, comes here until the recording ends; the settings
    // window's own key equivalents are kept out by the filter.
    grabKeyboard();
    qApp->installEventFilter(this);
    setDown(true);
    refreshTitle();
}

void KesShortcutRecorder::cancelRecording()
{
    endRecording();
}

void KesShortcutRecorder::endRecording()
{
    if (!m_recording)
        return;
    // Cleared first, because giving up the keyboard or a call from the delegate may lead back
    // here, and the second pass must do nothing. The delegate comes last: by then the filter and
    // the grab are gone and the title shows the final value.
    m_recording = false;
    qApp->removeEventFilter(this);
    releaseKeyboard();
    setDown(false);
    refreshTitle();
    if (m_delegate)
        m_delegate->shortcutRecorderDidEndRecording(this);
}

void KesShortcutRecorder::setRecordedValue(const QVariantMap &value)
{
    // Recording the same combination again ends the recording without running the handler. m_value
    // is set before the handler runs, so objectValue() already returns the new one there.
    const bool changed = value != m_value;
    m_value = value;
    // The value is reported before the recording ends, so that the owner stores it before it grabs again.
    if (changed && m_changed)
        m_changed();
    endRecording();
}

bool KesShortcutRecorder::event(QEvent *event)
{
    if (m_recording && event->type() == QEvent::ShortcutOverride) {
        // Accepting the override tells Qt to deliver the key as an ordinary key press instead of
        // triggering a matching shortcut.
        event->accept();
        return true;
    }
    if (m_recording && event->type() == QEvent::KeyPress) {
        // Tab and Backtab too: while recording they are keys like any other.
        handleRecordingKey(static_cast<QKeyEvent *>(event));
        return true;
    }
    return QPushButton::event(event);
}

bool KesShortcutRecorder::eventFilter(QObject *watched, QEvent *event)
{
    // The application's filters (the settings window's key router) would take key equivalents first.
    if (m_recording && watched == this &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        // Handled here, and true is returned, so filters installed earlier on the application do
        // not see the key. Events for other objects pass on.
        return this->event(event);
    }
    return QPushButton::eventFilter(watched, event);
}

void KesShortcutRecorder::keyPressEvent(QKeyEvent *event)
{
    if (m_recording) {
        handleRecordingKey(event);
        return;
    }
    QPushButton::keyPressEvent(event);
}

void KesShortcutRecorder::handleRecordingKey(QKeyEvent *event)
{
    event->accept();
    // Qt marks keypad keys with a modifier of their own; left in, it would make a bare keypad
    // Delete look modified, and it would not clear.
    const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        // A modifier by itself does not finish a recording; it only shows the prefix typed so far,
        // such as "Ctrl+Shift+".
        refreshTitle(held);
        return;
    default:
        break;
    }
    if (held == Qt::NoModifier && event->key() == Qt::Key_Escape) {
        cancelRecording();
        return;
    }
    // Only the bare keys clear. Ctrl+Backspace goes on to be recorded, and Shift+Backspace meets
    // the modifier rule below.
    if (held == Qt::NoModifier && (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)) {
        setRecordedValue({});
        return;
    }
    const std::shared_ptr<platform::Keyboard> keyboard = platform::Keyboard::shared();
    // The scan code names the place of the key, so the result does not depend on the character
    // typed. Without a keyboard the code is -1, which beeps and leaves the recording open. The
    // range check must come before the narrowing casts to quint16 below.
    const int keyCode = keyboard ? keyboard->keyCodeForNativeKeycode(event->nativeScanCode()) : -1;
    if (keyCode < 0 || keyCode >= platform::KeyCodeLimit) {
        QApplication::beep();
        return;
    }
    const quint64 flags = modifierFlagsForQtModifiers(held);
    // The delegate is asked about each key that gets this far, even one that already has enough
    // modifiers. Ctrl+Shift+K passes by its Command flag; Shift+F5 passes only if the delegate
    // agrees.
    const bool unconditional =
        m_delegate && m_delegate->shortcutRecorderCanRecordWithoutModifierRule(this, flags, quint16(keyCode));
    // Shift alone is no modifier: Shift+K would take every capital K from the user's typing.
    const quint64 needed = platform::KeyFlagCommand | platform::KeyFlagOption | platform::KeyFlagControl;
    if (!unconditional && !(flags & needed)) {
        QApplication::beep();
        return;
    }
    setRecordedValue(QVariantMap{{kKeyCode, qint64(keyCode)}, {kModifiers, qint64(flags)}});
}

void KesShortcutRecorder::focusOutEvent(QFocusEvent *event)
{
    QPushButton::focusOutEvent(event);
    // A popup of the recorder's own (none) would not count; anything else ends the recording.
    if (m_recording && event->reason() != Qt::PopupFocusReason)
        cancelRecording();
}

void KesShortcutRecorder::hideEvent(QHideEvent *event)
{
    // A hidden control must not keep the keyboard grab; when nothing is being recorded this call
    // does nothing.
    cancelRecording();
    QPushButton::hideEvent(event);
}

void KesShortcutRecorder::refreshTitle(Qt::KeyboardModifiers held)
{
    QString title;
    if (m_recording) {
        const QString prefix = modifierPrefix(modifierFlagsForQtModifiers(held));
        title = prefix.isEmpty() ? KesLocalizedStrings::text(QStringLiteral("Type Shortcut")) : prefix;
    } else {
        title = displayStringForValue(m_value);
        if (title.isEmpty())
            title = KesLocalizedStrings::text(QStringLiteral("Record Shortcut"));
    }
    setText(title);
    // The title may be only a prompt or a prefix, so assistive tools get the instructions while
    // recording and the plain combination otherwise, empty when none is set.
    setAccessibleDescription(m_recording ? KesLocalizedStrings::text(QStringLiteral(
                                               "Type the shortcut; Escape cancels, Backspace clears."))
                                         : displayStringForValue(m_value));
}
