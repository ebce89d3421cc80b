#include "Kes/shell/KesStatusItem.h"

#include "XVKit/XVDefaults.h"
#include "XVKit/XVPrefsObservation.h"

#include "Platform/bundle/Bundle.h"

#include <QGuiApplication>
#include <QPixmap>

namespace {

const QString kShowInMenuBarKey = QStringLiteral("ShowInMenuBar");

constexpr int kClassicIconWidthPx = 18;
constexpr int kClassicIconHeightPx = 10;
constexpr int kThickerIconSizePx = 15;

QIcon iconNamed(const QString &name, const QSize &size)
{
    const QString path = platform::Bundle::main()->pathForResource(name, QStringLiteral("svg"));
    QIcon icon;
    if (!path.isEmpty())
        icon.addFile(path, size);
    // Monochrome artwork: desktops that tint tray icons may treat it as a mask.
    icon.setIsMask(true);
    return icon;
}

} // namespace

KesStatusItem::KesStatusItem(KesStatusItemDelegate *delegate, QObject *parent)
    : QObject(parent), m_delegate(delegate), m_menu(std::make_unique<QMenu>())
{
    m_appear = m_menu->addAction(tr("Appear automatically"));
    m_appear->setCheckable(true);
    connect(m_appear, &QAction::triggered, this, [this](bool checked) {
        m_delegate->setKesEnabled(checked);
        refreshAppearance();
    });
    m_info = m_menu->addAction(QString());
    m_info->setEnabled(false);
    m_info->setVisible(false);
    m_menu->addSeparator();
    m_settings = m_menu->addAction(tr("Settings…"));
    m_settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_settings->setIcon(QIcon::fromTheme(QStringLiteral("preferences-system")));
    connect(m_settings, &QAction::triggered, this, [this] { m_delegate->showPrefs(); });
    m_debugConsole = m_menu->addAction(tr("Debug Console"));
    m_debugConsole->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Comma));
    m_debugConsole->setVisible(false);
    connect(m_debugConsole, &QAction::triggered, this, [this] { m_delegate->showDebugConsole(); });
    m_menu->addSeparator();
    m_quit = m_menu->addAction(tr("Quit Kestrix"));
    m_quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(m_quit, &QAction::triggered, this, [this] { m_delegate->quit(); });

    connect(m_menu.get(), &QMenu::aboutToShow, this,
            [this] { menuWillOpen(QGuiApplication::queryKeyboardModifiers()); });

    m_trayIcon = new QSystemTrayIcon(statusItemImage(), this);
    m_trayIcon->setToolTip(QStringLiteral("Kestrix"));
    m_trayIcon->setContextMenu(m_menu.get());
    // A left click opens the same menu, as the icon has no other use.
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            m_menu->popup(QCursor::pos());
    });
    refreshAppearance();
    observePrefsKey(this, kShowInMenuBarKey);
}

KesStatusItem::~KesStatusItem()
{
    stopObservingPrefsKey(this, kShowInMenuBarKey);
    // The tray icon refers to the menu, which goes first otherwise.
    delete m_trayIcon;
}

void KesStatusItem::observeValueForKeyPath(const QString &, const void *, const QVariantMap &, void *)
{
    refreshAppearance();
}

QIcon KesStatusItem::statusItemImage()
{
    static const QIcon icon =
        XVDefaults::defaults().boolForKey(QStringLiteral("ClassicStatusIcon"))
            ? iconNamed(QStringLiteral("KesStatusIcon"), QSize(kClassicIconWidthPx, kClassicIconHeightPx))
            : iconNamed(QStringLiteral("status-icon-thicker"), QSize(kThickerIconSizePx, kThickerIconSizePx));
    return icon;
}

std::optional<KesStatusItem::InfoLine> KesStatusItem::infoLineFor(bool axEnabled, bool kesEnabled,
                                                                  const QString &denyDecision)
{
    if (!axEnabled)
        return InfoLine{axInfoText(), axInfoSymbol()};
    if (kesEnabled && !denyDecision.isEmpty())
        return InfoLine{denyDecision, QStringLiteral("nosign")};
    return std::nullopt;
}

QString KesStatusItem::axInfoText()
{
    return tr("Accessibility access is required");
}

QString KesStatusItem::axInfoSymbol()
{
    return QStringLiteral("accessibility");
}

void KesStatusItem::menuWillOpen(Qt::KeyboardModifiers modifiers)
{
    refreshMenu();
    const bool alternate = modifiers.testFlag(Qt::AltModifier);
    m_settings->setVisible(!alternate);
    m_debugConsole->setVisible(alternate);
}

void KesStatusItem::refreshMenu()
{
    const bool axEnabled = m_delegate->isAxEnabled();
    const bool kesEnabled = m_delegate->isKesEnabled();
    m_appear->setVisible(axEnabled);
    m_appear->setChecked(kesEnabled);

    const std::optional<InfoLine> line = infoLineFor(
        axEnabled, kesEnabled, kesEnabled ? m_delegate->denyDecisionForFrontmostApp() : QString());
    m_info->setVisible(line.has_value());
    m_info->setText(line ? line->text : QString());
    m_info->setIcon(line ? QIcon::fromTheme(line->symbol == QLatin1String("nosign")
                                                ? QStringLiteral("action-unavailable")
                                                : QStringLiteral("dialog-information"))
                         : QIcon());
    refreshAppearance();
}

void KesStatusItem::refreshAppearance()
{
    const bool go = m_delegate->isKesEnabled() && m_delegate->isAxEnabled();
    const QIcon icon = statusItemImage();
    if (go) {
        m_trayIcon->setIcon(icon);
    } else {
        const QSize size(kThickerIconSizePx, kThickerIconSizePx);
        m_trayIcon->setIcon(QIcon(icon.pixmap(size, QIcon::Disabled)));
    }
    const bool wanted = XVDefaults::defaults().boolForKey(kShowInMenuBarKey);
    m_trayIcon->setVisible(wanted && QSystemTrayIcon::isSystemTrayAvailable());
}
