#pragma once

// The General pane's "Activation" box: whether the popup appears by itself ("KesEnabled"), the app and
// website rules that restrict where (their sheets, each made once and presented again), and the
// keyboard shortcut that summons it ("KeyboardShortcut_Appear"). The recorder and the setting are kept
// in step both ways; while the recorder records, the program's own summon hot key is let go, and what
// the grab answers once it is taken again shows beside the recorder.

#include "Kes/prefs/KesPrefsRuleSheetViewController.h"
#include "Kes/prefs/KesPrefsSheetHost.h"
#include "Kes/prefs/KesShortcutRecorder.h"
#include "Kes/prefs/KesShortcutRecorderDelegate.h"
#include "XVKit/XVKeyValueObserver.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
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
    QPushButton *appsButton() const { return m_appsButton; }
    QPushButton *websitesButton() const { return m_websitesButton; }
    /// The rule sheets, once made.
    KesPrefsRuleSheetViewController *appRulesSheet() const { return m_appRules; }
    KesPrefsRuleSheetViewController *siteRulesSheet() const { return m_siteRules; }

    /// "Apps…" and "Websites…": close any open settings sheet, then present the rule sheet over the
    /// box's window.
    void excludeApps();
    void excludeWebsites();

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
    void presentRuleSheet(QPointer<KesPrefsRuleSheetViewController> &sheet, const QString &identifier);

    QPointer<QWidget> m_view;
    QPointer<QCheckBox> m_appear;
    QPointer<KesShortcutRecorder> m_recorder;
    QPointer<QLabel> m_status;
    QPointer<QPushButton> m_appsButton;
    QPointer<QPushButton> m_websitesButton;
    QPointer<KesPrefsRuleSheetViewController> m_appRules;
    QPointer<KesPrefsRuleSheetViewController> m_siteRules;
    KesPrefsSheetHost m_sheetHost;
    bool m_refused = false;
};
