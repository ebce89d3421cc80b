/*
 * Builds a fixed-size window of three checkboxes and ties each one to a stored key in XVDefaults.
 * A change by the user is written to the key, and the key's observer sets the checkbox from the
 * stored value, so the two directions meet in the defaults. Turning developer mode on takes a
 * longer way: the checkbox is put back first, and the key is written only after the question has
 * been accepted. The widgets must exist before the observers are registered, and the observers
 * must be gone before the members are destroyed.
 */
#include "Kes/prefs/KesDeveloperSettingsWindowController.h"

#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsControls.h"
#include "Kes/shell/core/KesDeveloperSettings.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVPrefsObservation.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// Full width of a row's text column, counted from the row's left edge with its indent and the
// checkbox inset included.
constexpr int kRowWidth = 380;
constexpr int kCheckboxTextInset = 20;
constexpr int kIndent = 20;
} // namespace

KesDeveloperSettingsWindowController::KesDeveloperSettingsWindowController()
{
    // Without a parent widget the window is owned by the unique_ptr alone, and closing it merely
    // hides it, so showWindow can bring the same one back.
    m_window = std::make_unique<QWidget>(nullptr, Qt::Window);
    m_window->setObjectName(QStringLiteral("DeveloperSettingsWindow"));
    m_window->setWindowTitle(KesLocalizedStrings::text(QStringLiteral("Developer Settings")));
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buildContentView());
    // Ties the window to its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Only the key is the truth: the checkbox follows it.
    observePrefsKey(this, KesDeveloperModeKey);
    // Nothing else here sets the first state of these two checkboxes: OptionInitial asks for a
    // notification with the value as it stands, which also enables or disables the bodies
    // checkbox. The widgets must therefore be built by now.
    for (const QString &key : {KesEnableExtensionDebugKey, KesDebugLogHttpBodiesKey})
        observePrefsKey(this, key, OptionInitial);
    updateDeveloperModeCheckbox();
}

KesDeveloperSettingsWindowController::~KesDeveloperSettingsWindowController()
{
    // The observers are registered with this object's address, so they are removed while the
    // members that the callback uses are still alive.
    stopObservingPrefsKey(this, KesDebugLogHttpBodiesKey);
    stopObservingPrefsKey(this, KesEnableExtensionDebugKey);
    stopObservingPrefsKey(this, KesDeveloperModeKey);
}

QWidget *KesDeveloperSettingsWindowController::buildContentView()
{
    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(14);

    m_developerMode =
        KesPrefsControls::checkBoxWithTitle(KesLocalizedStrings::text(QStringLiteral("Developer Mode")));
    m_developerMode->setObjectName(QStringLiteral("DeveloperModeCheckbox"));
    // The signal is clicked and not toggled, because setChecked emits only toggled. Otherwise each
    // update from the stored value would count as a wish of the user and could open the question
    // again.
    QObject::connect(m_developerMode, &QCheckBox::clicked, m_developerMode,
                     [this](bool checked) { toggleDeveloperMode(checked); });
    stack->addWidget(
        rowWithCheckbox(m_developerMode,
                        KesLocalizedStrings::text(QStringLiteral(
                            "Install your own and modified extensions without signature checks.")),
                        0));

    m_extensionDebug = boundCheckbox(KesLocalizedStrings::text(QStringLiteral("Extension debug output")),
                                     KesEnableExtensionDebugKey);
    stack->addWidget(rowWithCheckbox(m_extensionDebug,
                                     KesLocalizedStrings::text(QStringLiteral(
                                         "Send extensions' debug output to the debug console and the log.")),
                                     0));

    m_httpBodies = boundCheckbox(KesLocalizedStrings::text(QStringLiteral("Include HTTP bodies")),
                                 KesDebugLogHttpBodiesKey);
    stack->addWidget(
        rowWithCheckbox(m_httpBodies,
                        KesLocalizedStrings::text(QStringLiteral(
                            "Show the bodies of HTTP requests and responses in the debug console, never "
                            "in the system log. They can contain your text and account details.")),
                        kIndent));
    // The engine's remote inspector is not verified on this system, so its switch is not offered.
    return content;
}

// Covers one direction only, from checkbox to key; the caller must also observe the key, as the
// constructor does. The handler captures the key by value and not the controller.
QCheckBox *KesDeveloperSettingsWindowController::boundCheckbox(const QString &title, const QString &key)
{
    QCheckBox *checkbox = KesPrefsControls::checkBoxWithTitle(title);
    // toggled also fires when the observer calls setChecked, so the comparison ends the circle: if
    // the key becomes true elsewhere, the checkbox is set to true, the handler finds true already
    // stored and writes nothing.
    QObject::connect(checkbox, &QCheckBox::toggled, checkbox, [key](bool checked) {
        if (XVDefaults::defaults().boolForKey(key) != checked)
            XVDefaults::defaults().setBool(checked, key);
    });
    return checkbox;
}

QWidget *KesDeveloperSettingsWindowController::rowWithCheckbox(QCheckBox *checkbox,
                                                               const QString &description, int indent)
{
    auto *row = new QWidget;
    auto *stack = new QVBoxLayout(row);
    stack->setContentsMargins(indent, 0, 0, 0);
    stack->setSpacing(2);
    stack->addWidget(checkbox);
    QLabel *label = KesPrefsControls::secondaryWrappingLabelWithText(description);
    // The label gets what the insets leave over. With no indent that is 380 - 0 - 20 = 360, with
    // an indent of 20 it is 340, so the texts of all rows end at the same right edge while their
    // left edges differ.
    label->setFixedWidth(kRowWidth - indent - kCheckboxTextInset);
    auto *inset = new QVBoxLayout;
    inset->setContentsMargins(kCheckboxTextInset, 0, 0, 0);
    inset->addWidget(label);
    stack->addLayout(inset);
    return row;
}

void KesDeveloperSettingsWindowController::showWindow()
{
    // A window that is already visible stays where the user has put it.
    if (!m_window->isVisible()) {
        // The size must be settled before the centring below reads width and height.
        m_window->adjustSize();
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect available = screen->availableGeometry();
            // For an available area of 1920 by 1040 at the origin the centre is (959, 519), so a
            // window of 420 by 300 goes to (749, 369).
            m_window->move(available.center() - QPoint(m_window->width() / 2, m_window->height() / 2));
        }
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void KesDeveloperSettingsWindowController::updateDeveloperModeCheckbox()
{
    if (m_developerMode)
        m_developerMode->setChecked(XVDefaults::defaults().boolForKey(KesDeveloperModeKey));
}

void KesDeveloperSettingsWindowController::toggleDeveloperMode(bool checked)
{
    if (!checked) {
        XVDefaults::defaults().setBool(false, KesDeveloperModeKey);
        return;
    }
    // On only after the user agrees: until then the checkbox shows the stored value.
    updateDeveloperModeCheckbox();
    // A question that is still open is not doubled; the click has then only put the checkbox back.
    if (m_confirmation)
        return;
    auto *alert = new QMessageBox(QMessageBox::Warning,
                                  KesLocalizedStrings::text(QStringLiteral("Turn On Developer Mode?")),
                                  KesLocalizedStrings::text(QStringLiteral("Turn On Developer Mode?")),
                                  QMessageBox::NoButton, m_window.get());
    alert->setInformativeText(KesLocalizedStrings::text(QStringLiteral(
        "Kestrix will install unsigned extensions without asking. Only turn this on if you're developing "
        "extensions.")));
    QPushButton *turnOn =
        alert->addButton(KesLocalizedStrings::text(QStringLiteral("Turn On")), QMessageBox::AcceptRole);
    alert->addButton(KesLocalizedStrings::text(QStringLiteral("Cancel")), QMessageBox::RejectRole);
    alert->setDefaultButton(turnOn);
    alert->setWindowModality(Qt::WindowModal);
    // Closing deletes the question, which clears the QPointer m_confirmation, and so the next
    // click can ask again.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    m_confirmation = alert;
    // A completion, never a nested loop.
    QObject::connect(alert, &QMessageBox::finished, alert, [alert, turnOn] {
        // Closing the box or pressing Escape counts as the reject button and leaves the key alone.
        // After "Turn On" the checkbox is not touched here; it follows through the key's observer.
        if (alert->clickedButton() == turnOn)
            XVDefaults::defaults().setBool(true, KesDeveloperModeKey);
    });
    alert->open();
}

void KesDeveloperSettingsWindowController::observeValueForKeyPath(const QString &keyPath, const void *,
                                                                  const QVariantMap &, void *)
{
    // Paths are matched by their end, so a prefix before the key does not matter. Each branch
    // reads the defaults afresh instead of relying on the change dictionary.
    if (keyPath.endsWith(KesDeveloperModeKey)) {
        updateDeveloperModeCheckbox();
    } else if (keyPath.endsWith(KesEnableExtensionDebugKey) && m_extensionDebug) {
        const bool on = XVDefaults::defaults().boolForKey(KesEnableExtensionDebugKey);
        m_extensionDebug->setChecked(on);
        // The bodies keep their own stored value while the output is off.
        if (m_httpBodies)
            m_httpBodies->setEnabled(on);
    } else if (keyPath.endsWith(KesDebugLogHttpBodiesKey) && m_httpBodies) {
        m_httpBodies->setChecked(XVDefaults::defaults().boolForKey(KesDebugLogHttpBodiesKey));
    }
}
