#pragma once

// What a shortcut recorder asks its owner: whether a key may be recorded whatever modifiers it has, and
// when it starts and stops taking the keyboard (so that the owner can let go of a hot key meanwhile).

#include <QtGlobal>

class KesShortcutRecorder;

class KesShortcutRecorderDelegate {
public:
    virtual ~KesShortcutRecorderDelegate() = default;

    /// True lets the key through with these flags; false leaves it to the recorder's rule (a modifier
    /// other than Shift is needed).
    virtual bool shortcutRecorderCanRecordWithoutModifierRule(KesShortcutRecorder *recorder,
                                                              quint64 modifierFlags, quint16 keyCode) = 0;
    virtual void shortcutRecorderWillStartRecording(KesShortcutRecorder *recorder) { (void)recorder; }
    /// The recorder gave the keyboard back, with a new value or not.
    virtual void shortcutRecorderDidEndRecording(KesShortcutRecorder *recorder) { (void)recorder; }
};
