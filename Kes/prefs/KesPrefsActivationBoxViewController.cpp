/*
 * Builds the Activation box and keeps its widgets in step with the stored settings. A user's
 * change is written to XVDefaults, and the observations set up in the constructor bring the stored
 * value back into the widgets, so a change made elsewhere arrives by the same path. Recording
 * suspends the summon shortcut's grab and ending it resumes the grab; showGrabStatus() then turns
 * the grab's last result into the text under the shortcut row. The view has to exist before the
 * observations start, because their initial notifications write into its widgets.
 */
#include "Kes/prefs/KesPrefsActivationBoxViewController.h"

#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsColors.h"
#include "Kes/prefs/KesPrefsControls.h"
#include "Kes/prefs/KesPrefsMetrics.h"
#include "Kes/prefs/KesPrefsRuleSheetViewController.h"
#include "Kes/prefs/KesPrefsStackBox.h"
#include "Kes/prefs/KesPrefsStackView.h"
#include "Kes/prefs/KesPrefsSymbolView.h"
#include "Kes/prefs/KesShortcutRecorder.h"
#include "Kes/shell/KesSummonShortcut.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVPrefsObservation.h"

#include "Platform/keyboard/Keyboard.h"

#include <QCheckBox>
#include <QLabel>
#include <QTimer>

namespace {

const QString kEnabledKey = QStringLiteral("KesEnabled");

// The observations' contexts: the recorder's setting and the appear switch.
int g_shortcutContext;
// Only the addresses of these two count: observeValueForKeyPath() compares its context with them,
// and neither value is read.
int g_enabledContext;

// Turns a grab result into the text that replaces the row's description. An empty string means
// there is nothing to report, both for no result and for a successful grab; showGrabStatus() tells
// a refusal by the text not being empty.
QString statusTextForResult(std::optional<platform::GlobalHotKey::Result> result)
{
    using Result = platform::GlobalHotKey::Result;
    if (!result)
        return {};
    switch (*result) {
    case Result::Registered:
        return {};
    case Result::TakenByOtherClient:
        return KesLocalizedStrings::text(
            QStringLiteral("Another program uses this shortcut. Choose another."));
    case Result::NoSuchKey:
        return KesLocalizedStrings::text(QStringLiteral("This shortcut cannot be used on this keyboard."));
    case Result::Unavailable:
        return KesLocalizedStrings::text(QStringLiteral("Keyboard shortcuts need a window system."));
    }
    // Reached only by a value outside the cases above. The switch has no default label, which lets
    // a compiler warn about an enumerator without a case.
    return {};
}

QString shortcutDescription()
{
    return KesLocalizedStrings::text(
        QStringLiteral("Use the keyboard shortcut to trigger Kestrix manually."));
}

} // namespace

KesPrefsActivationBoxViewController::KesPrefsActivationBoxViewController()
{
    m_view = makeView();
    observePrefsKey(this, kEnabledKey, OptionInitial, &g_enabledContext);
    // Initial: the recorder shows the stored shortcut at once.
    observePrefsKey(this, KesSummonShortcut::DefaultsKey, OptionInitial, &g_shortcutContext);
    // Fills the label now. The shortcut's observation queues another run for the next turn of the
    // event loop, when the grab may have answered.
    showGrabStatus();
    // Another settings sheet about to open closes an open rule sheet.
    m_sheetHost.observeDismissAllSheets();
}

KesPrefsActivationBoxViewController::~KesPrefsActivationBoxViewController()
{
    // The observations, the delegate and the handler all lead back to this object, so they are
    // withdrawn before its members go.
    m_sheetHost.stopObservingDismissAllSheets();
    // Sheets shown over the settings window belong to it; one never shown is the box's.
    for (KesPrefsRuleSheetViewController *sheet : {m_appRules.data(), m_siteRules.data()}) {
        // A sheet destroyed along with its window reads as null here, because both members are
        // QPointers.
        if (sheet && !sheet->parent())
            delete sheet;
    }
    stopObservingPrefsKey(this, KesSummonShortcut::DefaultsKey);
    stopObservingPrefsKey(this, kEnabledKey);
    if (m_recorder) {
        // A recorder whose box was given to a parent can outlive this object, so it must lose both
        // its delegate and the handler that captures this.
        m_recorder->setDelegate(nullptr);
        m_recorder->setObjectValueChangedHandler({});
    }
    // A box that was added somewhere belongs to its parent; only one without a parent is deleted
    // here.
    if (m_view && !m_view->parent())
        delete m_view;
}

// Returns the box without a parent and fills the widget members on the way. They turn null when
// the box's owner destroys it, which is why the other methods test them before use.
QWidget *KesPrefsActivationBoxViewController::makeView()
{
    auto *box = new KesPrefsStackBox(KesLocalizedStrings::text(QStringLiteral("Activation")));
    box->setObjectName(QStringLiteral("ActivationBox"));
    KesPrefsStackView *stack = box->stackView();

    m_appear = KesPrefsControls::checkBoxWithTitle(
        KesLocalizedStrings::text(QStringLiteral("Appear automatically")));
    m_appear->setObjectName(QStringLiteral("AppearAutomaticallyCheckBox"));
    QObject::connect(m_appear, &QCheckBox::toggled, m_appear, [](bool checked) {
        // The observer's setChecked() emits toggled as well. The comparison keeps a value that was
        // just read from being written back and announced again.
        if (XVDefaults::defaults().boolForKey(kEnabledKey) != checked)
            XVDefaults::defaults().setBool(checked, kEnabledKey);
    });
    stack->addRow({new KesPrefsSymbolView(QStringLiteral("cursorarrow.motionlines")), m_appear},
                  KesLocalizedStrings::text(QStringLiteral(
                      "Kestrix appears automatically when you select text with the pointer or when you click "
                      "and hold.")));

    m_appsButton = new QPushButton(KesLocalizedStrings::text(QStringLiteral("Apps…")));
    m_appsButton->setObjectName(QStringLiteral("AppRulesButton"));
    QObject::connect(m_appsButton, &QPushButton::clicked, m_appsButton, [this] { excludeApps(); });
    m_websitesButton = new QPushButton(KesLocalizedStrings::text(QStringLiteral("Websites…")));
    m_websitesButton->setObjectName(QStringLiteral("WebsiteRulesButton"));
    QObject::connect(m_websitesButton, &QPushButton::clicked, m_websitesButton,
                     [this] { excludeWebsites(); });
    stack->addRow(
        {new KesPrefsSymbolView(QStringLiteral("nosign")),
         KesPrefsControls::singleLineLabelWithText(KesLocalizedStrings::text(QStringLiteral("Rules")))},
        {}, {m_appsButton, m_websitesButton}, stack->spacing(),
        KesLocalizedStrings::text(QStringLiteral("Restrict where Kestrix can appear automatically.")));

    m_recorder = new KesShortcutRecorder;
    // Through the delegate the recorder asks about bare keys and tells when recording starts and
    // ends; the handler below stores what was recorded.
    m_recorder->setDelegate(this);
    m_recorder->setObjectValueChangedHandler([this] { storeRecorderValue(); });
    QLabel *label = KesPrefsControls::singleLineLabelWithText(
        KesLocalizedStrings::text(QStringLiteral("Keyboard shortcut")));
    label->setBuddy(m_recorder);
    stack->addRow({new KesPrefsSymbolView(QStringLiteral("keyboard")), label}, {}, {m_recorder},
                  KesPrefsMetrics::tightMargin - 1);
    // The row's description, which says so in its place when the shortcut could not be grabbed: the
    // window keeps its height, and the reason stays beside the recorder.
    m_status = KesPrefsControls::secondaryWrappingLabelWithText(shortcutDescription());
    m_status->setObjectName(QStringLiteral("ShortcutDescription"));
    // A widget of its own and not addRow()'s description text, since showGrabStatus() needs the
    // label itself to change its text and colour.
    stack->addArrangedWidget(m_status);
    stack->setCustomSpacing(stack->spacing(), m_status);
    return box;
}

void KesPrefsActivationBoxViewController::observeValueForKeyPath(const QString &, const void *,
                                                                 const QVariantMap &, void *context)
{
    // The context decides the route: the switch only sets its check box, while the shortcut
    // refills the recorder and queues a status update. Any other context is ignored.
    if (context == &g_enabledContext) {
        if (m_appear)
            m_appear->setChecked(XVDefaults::defaults().boolForKey(kEnabledKey));
        return;
    }
    if (context != &g_shortcutContext || !m_recorder)
        return;
    // Missing or unreadable data clears the recorder.
    const QVariant stored = XVDefaults::defaults().objectForKey(KesSummonShortcut::DefaultsKey);
    m_recorder->setObjectValue(stored.typeId() == QMetaType::QVariantMap ? stored.toMap() : QVariantMap());
    // The summon shortcut grabs in its own observation of the same key, in no set order with this one.
    QTimer::singleShot(0, m_status, [this] { showGrabStatus(); });
}

void KesPrefsActivationBoxViewController::storeRecorderValue()
{
    const QVariantMap value = m_recorder ? m_recorder->objectValue() : QVariantMap();
    // An empty map removes the key, so a cleared recorder leaves no entry behind. A recorder that
    // no longer exists counts as empty too.
    if (value.isEmpty())
        XVDefaults::defaults().removeObjectForKey(KesSummonShortcut::DefaultsKey);
    else
        XVDefaults::defaults().setObject(value, KesSummonShortcut::DefaultsKey);
}

bool KesPrefsActivationBoxViewController::shortcutRecorderCanRecordWithoutModifierRule(KesShortcutRecorder *,
                                                                                       quint64 modifierFlags,
                                                                                       quint16 keyCode)
{
    // A bare function key may always summon; with any modifier the recorder's own rule decides.
    const quint64 modifiers = platform::KeyFlagShift | platform::KeyFlagControl | platform::KeyFlagOption |
                              platform::KeyFlagCommand;
    // Flag bits other than these four are masked out first. F5 alone leaves 0 and is a function
    // key, so the answer is true; Shift+F5 keeps the Shift bit and a bare letter is no function
    // key, so both give false.
    return (modifierFlags & modifiers) == 0 && platform::isFunctionKeyCode(keyCode);
}

void KesPrefsActivationBoxViewController::shortcutRecorderWillStartRecording(KesShortcutRecorder *)
{
    // The program's own grab would take its combination before the recorder sees it.
    if (KesSummonShortcut *shortcut = KesSummonShortcut::current())
        shortcut->suspend();
}

void KesPrefsActivationBoxViewController::shortcutRecorderDidEndRecording(KesShortcutRecorder *)
{
    if (KesSummonShortcut *shortcut = KesSummonShortcut::current())
        shortcut->resume();
    // Has to follow resume(): while the shortcut is suspended, showGrabStatus() reports no
    // refusal.
    showGrabStatus();
}

void KesPrefsActivationBoxViewController::showGrabStatus()
{
    if (!m_status)
        return;
    const KesSummonShortcut *shortcut = KesSummonShortcut::current();
    // Judged by what the recorder holds, not by the defaults. Without a value, without a summon
    // shortcut or during a suspension the last result is not shown, and the label keeps its normal
    // description.
    const bool stored = m_recorder && !m_recorder->objectValue().isEmpty();
    const QString refusal = shortcut && stored && !shortcut->isSuspended()
                                ? statusTextForResult(shortcut->lastResult())
                                : QString();
    // Set together with the text, so showsRefusal() and the label agree.
    m_refused = !refusal.isEmpty();
    m_status->setText(m_refused ? refusal : shortcutDescription());
    // A warning red that reads on light and dark backgrounds alike.
    QPalette palette = m_status->palette();
    palette.setColor(QPalette::WindowText,
                     m_refused ? (KesPrefsColors::isDark() ? QColor(255, 105, 97) : QColor(215, 0, 21))
                               : KesPrefsColors::secondaryLabel(m_status));
    m_status->setPalette(palette);
    // An empty refusal also clears the tool tip, so an old reason does not stay on the recorder.
    if (m_recorder)
        m_recorder->setToolTip(refusal);
}

void KesPrefsActivationBoxViewController::excludeApps()
{
    presentRuleSheet(m_appRules, KesPrefsRuleSheetViewController::AppsSheetIdentifier);
}

void KesPrefsActivationBoxViewController::excludeWebsites()
{
    presentRuleSheet(m_siteRules, KesPrefsRuleSheetViewController::WebsitesSheetIdentifier);
}

// Serves both buttons. The sheet pointer comes by reference, so a new controller is kept in the
// caller's member and found there the next time; if its window destroyed it, the QPointer is null
// and another one is made.
void KesPrefsActivationBoxViewController::presentRuleSheet(QPointer<KesPrefsRuleSheetViewController> &sheet,
                                                           const QString &identifier)
{
    // A box that was not added anywhere is its own window, as QWidget::window() defines it.
    QWidget *window = m_view ? m_view->window() : nullptr;
    // Made once: every presentation shows the rules as they are then.
    if (!sheet)
        sheet = new KesPrefsRuleSheetViewController(identifier, nullptr, {}, window);
    // The one sheet over the window: any other settings sheet, this box's other one too, closes first.
    m_sheetHost.dismissAllPreferenceSheets();
    m_sheetHost.presentSheet(sheet, window);
}
