#pragma once

// The General pane's "Activation" box: whether the popup appears by itself ("KesEnabled") and the
// keyboard shortcut that summons it ("KeyboardShortcut_Appear"). The recorder and the setting are kept
// in step both ways; while the recorder records, the program's own summon hot key is let go, and what
// the grab answers once it is taken again shows beside the recorder.

#include "Kes/prefs/KesShortcutRecorder.h"
#include "Kes/prefs/KesShortcutRecorderDelegate.h"
#include "XVKit/XVKeyValueObserver.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

class KesPrefsActivationBoxViewController : public XVKeyValueObserver, public KesShortcutRecorderDelegate {
public:
    KesPrefsActivationBoxViewController();
    ~KesPrefsActivationBoxViewController() override;
    KesPrefsActivationBoxViewController(const KesPrefsActivationBoxViewController &) = delete;
    KesPrefsActivationBoxViewController &operator=(const KesPrefsActivationBoxViewController &) = delete;

    /// The box; owned by whoever it is added to.
    QWidget *view() const { return m_view; }
    KesShortcutRecorder *recorder() const { return m_recorder; }
    QCheckBox *appearCheckBox() const { return m_appear; }
    /// The recorder's description, or why the stored shortcut does not work.
    QLabel *shortcutStatusLabel() const { return m_status; }
    /// True while the label says the stored shortcut was refused.
    bool showsRefusal() const { return m_refused; }

    void observeValueForKeyPath(const QString &keyPath, const void *object, const QVariantMap &change,
                                void *context) override;

    bool shortcutRecorderCanRecordWithoutModifierRule(KesShortcutRecorder *recorder, quint64 modifierFlags,
                                                      quint16 keyCode) override;
    void shortcutRecorderWillStartRecording(KesShortcutRecorder *recorder) override;
    void shortcutRecorderDidEndRecording(KesShortcutRecorder *recorder) override;

private:
    QWidget *makeView();
    void storeRecorderValue();
    /// Shows what the summon shortcut's last grab answered.
    void showGrabStatus();

    QPointer<QWidget> m_view;
    QPointer<QCheckBox> m_appear;
    QPointer<KesShortcutRecorder> m_recorder;
    QPointer<QLabel> m_status;
    bool m_refused = false;
};
