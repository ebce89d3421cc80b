#include "Kes/shell/KesStatusItem.h"

#include "Kes/shell/core/KesDeveloperSettings.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVLog.h"
#include "XVKit/XVPrefsObservation.h"

#include "Platform/bundle/Bundle.h"
#include "Platform/trayhost/TrayHost.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace {

const QString kShowInMenuBarKey = QStringLiteral("ShowInMenuBar");

// The size of the scalable fallback (that of the thicker artwork; the images centre both in squares).
constexpr int kThickerIconSizePx = 15;
// The sizes tray hosts ask for; each image also comes at twice its size for high-density screens.
constexpr int kTrayIconSizesPx[] = {16, 22, 24, 32, 48};
// How much of the artwork shows while the popup cannot appear.
constexpr double kDimmedOpacity = 0.4;
// A panel colour below this lightness counts as dark.
constexpr int kDarkLightnessBelow = 128;

QIcon iconNamed(const QString &name, KesStatusItem::Panel panel)
{
    const QString tone =
        panel == KesStatusItem::Panel::Dark ? QStringLiteral("on-dark") : QStringLiteral("on-light");
    const auto bundle = platform::Bundle::main();
    QIcon icon;
    for (const int size : kTrayIconSizesPx) {
        const QString base = QStringLiteral("StatusIcons/%1-%2-%3").arg(name, tone).arg(size);
        const QString path = bundle->pathForResource(base, QStringLiteral("png"));
        if (!path.isEmpty())
            icon.addFile(path, QSize(size, size));
        // Qt takes an "@2x" file for the same size on screens of twice the density.
        const QString doubled = bundle->pathForResource(base + QStringLiteral("@2x"), QStringLiteral("png"));
        if (!doubled.isEmpty())
            icon.addFile(doubled, QSize(size, size));
    }
    // The scalable artwork as a last resort, for an install tree without the images.
    if (icon.isNull()) {
        const QString svg = bundle->pathForResource(name, QStringLiteral("svg"));
        if (!svg.isEmpty())
            icon.addFile(svg, QSize(kThickerIconSizePx, kThickerIconSizePx));
    }
    if (icon.isNull())
        XVLogError(QStringLiteral("The tray icon's images %@ are missing from %@"), name,
                   bundle->resourcePath());
    // Monochrome artwork: desktops that tint tray icons may treat it as a mask.
    icon.setIsMask(true);
    return icon;
}

// The same images at a fraction of their opacity, size for size (a disabled-mode pixmap of Qt's style
// would be made at one size only, and its greying of white artwork differs from that of black).
QIcon dimmed(const QIcon &icon)
{
    QIcon result;
    for (const int size : kTrayIconSizesPx) {
        for (const qreal ratio : {1.0, 2.0}) {
            const QPixmap source = icon.pixmap(QSize(size, size), ratio);
            if (source.isNull())
                continue;
            QPixmap faded(source.size());
            faded.setDevicePixelRatio(source.devicePixelRatio());
            faded.fill(Qt::transparent);
            QPainter painter(&faded);
            painter.setOpacity(kDimmedOpacity);
            painter.drawPixmap(0, 0, source);
            painter.end();
            result.addPixmap(faded);
        }
    }
    result.setIsMask(icon.isMask());
    return result;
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
    // Developer Mode installs unsigned extensions, so it is told wherever the program shows itself.
    m_developerMode = m_menu->addAction(tr("Developer Mode is on"));
    m_developerMode->setEnabled(false);
    m_developerMode->setVisible(false);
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
    observePrefsKey(this, KesDeveloperModeKey);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

KesStatusItem::~KesStatusItem()
{
    stopObservingPrefsKey(this, KesDeveloperModeKey);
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
    return statusItemImage(panel());
}

QIcon KesStatusItem::statusItemImage(Panel panel)
{
    // Made once per process for each kind of panel; the setting is read when the first is made.
    static const bool classic = XVDefaults::defaults().boolForKey(QStringLiteral("ClassicStatusIcon"));
    const QString name = classic ? QStringLiteral("KesStatusIcon") : QStringLiteral("status-icon-thicker");
    if (panel == Panel::Dark) {
        static const QIcon onDark = iconNamed(name, Panel::Dark);
        return onDark;
    }
    static const QIcon onLight = iconNamed(name, Panel::Light);
    return onLight;
}

KesStatusItem::Panel KesStatusItem::panelForColors(const std::optional<QColor> &hostForeground,
                                                   const QColor &paletteWindow)
{
    // A tray host that asks for light icons has a dark panel; without word from it, the panel is taken to
    // follow the desktop's colours, which the application's palette reflects.
    if (hostForeground)
        return hostForeground->lightness() >= kDarkLightnessBelow ? Panel::Dark : Panel::Light;
    return paletteWindow.lightness() < kDarkLightnessBelow ? Panel::Dark : Panel::Light;
}

KesStatusItem::Panel KesStatusItem::panel()
{
    return panelForColors(platform::TrayHost::shared()->iconForegroundColor(),
                          QGuiApplication::palette().color(QPalette::Window));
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
    m_trayIcon->setIcon(go ? icon : dimmed(icon));
    const bool wanted = XVDefaults::defaults().boolForKey(kShowInMenuBarKey);
    m_trayIcon->setVisible(wanted && QSystemTrayIcon::isSystemTrayAvailable());
    const bool developerMode = KesDeveloperSettings::developerMode();
    m_developerMode->setVisible(developerMode);
    m_trayIcon->setToolTip(developerMode ? tr("Kestrix — Developer Mode is on") : QStringLiteral("Kestrix"));
}

bool KesStatusItem::eventFilter(QObject *watched, QEvent *event)
{
    // A change of the desktop's colours may have turned the panel from light to dark.
    if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance())
        refreshAppearance();
    return QObject::eventFilter(watched, event);
}
