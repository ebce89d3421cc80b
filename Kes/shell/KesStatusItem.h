#pragma once

// The program's icon in the system tray with its menu. The menu's changing parts (the appear switch,
// the line that says why the popup cannot appear, Settings or, with Alt held, Debug Console) are decided
// each time the menu is about to show. Without a tray the item stays hidden and the program runs on.

#include "Kes/shell/KesStatusItemDelegate.h"
#include "XVKit/XVKeyValueObserver.h"

#include <QAction>
#include <QColor>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>

class KesStatusItem : public QObject, public XVKeyValueObserver {
    Q_OBJECT
public:
    struct InfoLine {
        QString text;
        QString symbol;
        bool operator==(const InfoLine &) const = default;
    };

    /// The delegate outlives the item (the application delegate lives as long as the process).
    explicit KesStatusItem(KesStatusItemDelegate *delegate, QObject *parent = nullptr);
    ~KesStatusItem() override;

    /// Which artwork the panel needs: black on a light panel, white on a dark one.
    enum class Panel { Light, Dark };

    /// The shared icon for the panel as it is now: "KesStatusIcon" with the setting ClassicStatusIcon,
    /// else "status-icon-thicker", as images of the sizes tray hosts use (StatusIcons/ in the resources);
    /// made once, so a change of the setting shows at the next launch.
    static QIcon statusItemImage();
    static QIcon statusItemImage(Panel panel);
    /// The tray host's foreground colour decides when it names one, else the palette's window colour.
    static Panel panelForColors(const std::optional<QColor> &hostForeground, const QColor &paletteWindow);
    /// The panel the icon sits on now.
    static Panel panel();

    /// The info line for the state, none when it is hidden.
    static std::optional<InfoLine> infoLineFor(bool axEnabled, bool kesEnabled, const QString &denyDecision);
    static QString axInfoText();
    static QString axInfoSymbol();

    /// Brings the menu up to date; Alt held shows Debug Console in place of Settings.
    void menuWillOpen(Qt::KeyboardModifiers modifiers);
    /// The appear switch, the info line and the icon follow the delegate's state (also while the menu
    /// is open): the trust state changed.
    void refreshMenu();
    /// Dims the icon while the popup cannot appear and shows or hides it with ShowInMenuBar.
    void refreshAppearance();

    /// ShowInMenuBar or DeveloperMode changed: shows or hides the icon, or the developer line, at once.
    void observeValueForKeyPath(const QString &keyPath, const void *object, const QVariantMap &change,
                                void *context) override;

    /// Follows palette changes of the application.
    bool eventFilter(QObject *watched, QEvent *event) override;

    QMenu *menu() const { return m_menu.get(); }
    QSystemTrayIcon *trayIcon() const { return m_trayIcon; }
    QAction *appearAction() const { return m_appear; }
    QAction *infoAction() const { return m_info; }
    /// The line shown while DeveloperMode is on.
    QAction *developerModeAction() const { return m_developerMode; }
    QAction *settingsAction() const { return m_settings; }
    QAction *debugConsoleAction() const { return m_debugConsole; }
    QAction *quitAction() const { return m_quit; }

private:
    KesStatusItemDelegate *m_delegate;
    std::unique_ptr<QMenu> m_menu; // a QMenu has no QObject parent to own it
    QSystemTrayIcon *m_trayIcon = nullptr;
    QAction *m_appear = nullptr;
    QAction *m_info = nullptr;
    QAction *m_developerMode = nullptr;
    QAction *m_settings = nullptr;
    QAction *m_debugConsole = nullptr;
    QAction *m_quit = nullptr;
};
