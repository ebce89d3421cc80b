/*
 * Builds the App Settings box and ties its check boxes to their sources: XVStartAtLogin for the
 * login item, XVDefaults for the other two. A click writes to the source, and a notification from
 * a source makes refreshCheckBoxes() read all of them again, so the boxes show the state that is
 * in force and not merely the last click. The tools menu belongs to no single box: menu() makes it
 * on first use, and the menu button of each box is synced with it.
 */
#include "Kes/prefs/KesPrefsAppSettingsBoxViewController.h"

#include "Kes/popup/KesSymbols.h"
#include "Kes/prefs/KesCompatMenuButton.h"
#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsControls.h"
#include "Kes/prefs/KesPrefsMetrics.h"
#include "Kes/prefs/KesPrefsStackBox.h"
#include "Kes/prefs/KesPrefsStackView.h"
#include "Kes/shell/KesPrefsServices.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVPrefsObservation.h"
#include "XVKit/XVStartAtLogin.h"

#include <QAction>
#include <QMenu>
#include <QPainter>

namespace {

// Returns a reference to the static pointer, so that menu() and resetMenuForTesting() can replace
// it as well as read it.
QMenu *&sharedMenu()
{
    static QMenu *menu = nullptr;
    return menu;
}

// The image is artwork to tint; a mid grey reads on the light and the dark window alike.
QIcon menuButtonImage()
{
    QImage image = KesSymbols::templateImageNamed(QStringLiteral("status-icon"))
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // SourceIn keeps the image's alpha and replaces its colour: a pixel with alpha 255 turns solid
    // grey, and one with alpha 0 stays clear.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), QColor(128, 128, 128));
    // The painter has to let go of the image before it is converted to a pixmap.
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

const QString KesPrefsAppSettingsBoxViewController::kShowInMenuBarKey = QStringLiteral("ShowInMenuBar");
const QString KesPrefsAppSettingsBoxViewController::kEnableCrashReportsKey =
    QStringLiteral("EnableCrashReports");

KesPrefsAppSettingsBoxViewController::KesPrefsAppSettingsBoxViewController(KesPrefsServices &services,
                                                                           XVStartAtLogin &loginController)
    : m_services(services), m_loginController(loginController)
{
    m_view = makeView();
    m_loginController.addObserver(this, XVStartAtLogin::StartAtLoginKey);
    observePrefsKey(this, kShowInMenuBarKey);
    observePrefsKey(this, kEnableCrashReportsKey);
    // The registrations above ask for no initial notification, so the first state is read here.
    refreshCheckBoxes();
}

KesPrefsAppSettingsBoxViewController::~KesPrefsAppSettingsBoxViewController()
{
    stopObservingPrefsKey(this, kEnableCrashReportsKey);
    stopObservingPrefsKey(this, kShowInMenuBarKey);
    // The controller is held by reference and used once more here, so it must outlive this object.
    m_loginController.removeObserver(this, XVStartAtLogin::StartAtLoginKey);
    // Once the box has a parent, that parent deletes it.
    if (m_view && !m_view->parent())
        delete m_view;
}

QMenu *KesPrefsAppSettingsBoxViewController::menu(KesPrefsServices &services)
{
    QMenu *&menu = sharedMenu();
    // The services count only for the call that builds the menu. Later calls return the same menu
    // and ignore their argument.
    if (menu)
        return menu;
    // Kept for the life of the process, like the application delegate whose items it holds.
    menu = new QMenu;
    const struct {
        QAction *action;
        QKeySequence shortcut;
    } items[] = {
        {services.prefsDebugConsoleMenuItem(menu), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Comma)},
        {services.prefsDeveloperSettingsMenuItem(menu), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D)},
        {services.prefsIconPickerMenuItem(menu), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I)},
    };
    // The items appear in the menu in the order of the table.
    for (const auto &item : items) {
        item.action->setShortcut(item.shortcut);
        menu->addAction(item.action);
    }
    menu->addSeparator();
    QAction *quit = services.prefsQuitMenuItem(menu);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    menu->addAction(quit);
    return menu;
}

void KesPrefsAppSettingsBoxViewController::resetMenuForTesting()
{
    // Deleting a null pointer does nothing, so this may run before a menu was built. The pointer
    // must then be cleared, or menu() would hand out the deleted menu.
    delete sharedMenu();
    sharedMenu() = nullptr;
}

QCheckBox *KesPrefsAppSettingsBoxViewController::boundCheckBox(const QString &title, const QString &key)
{
    QCheckBox *checkbox = KesPrefsControls::checkBoxWithTitle(title);
    // clicked comes from the user and, unlike toggled, not from setChecked(), so a refresh writes
    // nothing back. The lambda keeps its own copy of the key for as long as the check box lives.
    QObject::connect(checkbox, &QCheckBox::clicked, checkbox,
                     [key](bool checked) { XVDefaults::defaults().setBool(checked, key); });
    return checkbox;
}

QWidget *KesPrefsAppSettingsBoxViewController::makeView()
{
    auto *box = new KesPrefsStackBox(KesLocalizedStrings::text(QStringLiteral("App Settings")));
    box->setObjectName(QStringLiteral("AppSettingsBox"));
    KesPrefsStackView *stack = box->stackView();

    m_menuButton = new KesCompatMenuButton(menuButtonImage(),
                                           KesLocalizedStrings::text(QStringLiteral("Kestrix Tools")));
    m_menuButton->setObjectName(QStringLiteral("AppSettingsMenuButton"));
    m_menuButton->setFocusPolicy(Qt::StrongFocus);
    // Builds the shared menu if this is the first box to ask for it.
    m_menuButton->syncWithMenu(menu(m_services));
    // Ctrl+Down opens the menu, as the arrow key of a menu button does elsewhere.
    auto *open = new QAction(m_menuButton);
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    // The shortcut works from anywhere in the button's window, not only with the focus on the
    // button, which is why the handler checks that the button is visible and enabled.
    open->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(open, &QAction::triggered, m_menuButton, [button = m_menuButton] {
        if (button && button->isVisible() && button->isEnabled())
            button->showMenu();
    });
    m_menuButton->addAction(open);

    m_startAtLogin =
        KesPrefsControls::checkBoxWithTitle(KesLocalizedStrings::text(QStringLiteral("Start at login")));
    m_startAtLogin->setObjectName(QStringLiteral("StartAtLoginCheckbox"));
    QObject::connect(m_startAtLogin, &QCheckBox::clicked, m_startAtLogin, [this](bool checked) {
        // A failed registration tells the observers too, so the checkbox goes back to the real state.
        m_loginController.setStartAtLogin(checked);
        // The check box has already flipped when clicked arrives. Reading the controller again
        // corrects it even if no notification came: a tick whose registration failed ends up
        // cleared.
        refreshCheckBoxes();
    });
    stack->addRow({m_startAtLogin}, {}, {m_menuButton}, KesPrefsMetrics::tightMargin);

    m_showInMenuBar =
        boundCheckBox(KesLocalizedStrings::text(QStringLiteral("Show in menu bar")), kShowInMenuBarKey);
    m_showInMenuBar->setObjectName(QStringLiteral("ShowInMenuBarCheckbox"));
    stack->addRow({m_showInMenuBar});

    m_crashReports = boundCheckBox(KesLocalizedStrings::text(QStringLiteral("Send crash reports")),
                                   kEnableCrashReportsKey);
    m_crashReports->setObjectName(QStringLiteral("CrashReportsCheckbox"));
    stack->addRow({m_crashReports}, KesLocalizedStrings::text(QStringLiteral(
                                        "Reports say where Kestrix failed and carry an identifier of this "
                                        "installation. Takes effect the next time Kestrix starts.")));
    return box;
}

void KesPrefsAppSettingsBoxViewController::refreshCheckBoxes()
{
    // The box's owner may have destroyed the widgets while the observations still run, so each
    // pointer is tested on its own.
    if (m_startAtLogin)
        m_startAtLogin->setChecked(m_loginController.startAtLogin());
    if (m_showInMenuBar)
        m_showInMenuBar->setChecked(XVDefaults::defaults().boolForKey(kShowInMenuBarKey));
    if (m_crashReports)
        m_crashReports->setChecked(XVDefaults::defaults().boolForKey(kEnableCrashReportsKey));
}

void KesPrefsAppSettingsBoxViewController::observeValueForKeyPath(const QString &, const void *,
                                                                  const QVariantMap &, void *)
{
    // The key is not looked at. Whichever setting changed, all the check boxes are read again, so
    // the registrations need no contexts to tell them apart.
    refreshCheckBoxes();
}
