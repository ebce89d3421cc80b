#pragma once

// The settings window: a toolbar of three panes ("General", "Actions", "App") above the slot that shows
// one pane's view. It switches and sizes the panes (only the Actions pane may be resized, and only in
// height; its client height is kept in ActionsPaneHeight), holds the undo history of the layout edits,
// follows the desktop's light or dark preference, and is the one object through which the shell reaches
// the settings user interface. Closing only hides the window; it lives as long as the program.

#include "Kes/prefs/KesPrefsBanner.h"
#include "Kes/prefs/KesPrefsPane.h"
#include "Kes/prefs/KesPrefsWindowDelegate.h"
#include "Kes/shell/KesPrefsPresenting.h"

#include "Platform/notification/NotificationCenter.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class KesPrefsDeveloperModeIndicator;
class KesPrefsKeyRouter;
class KesPrefsServices;
class KesPrefsWindow;
class QAction;
class QActionGroup;
class QHBoxLayout;
class QToolButton;
class QUndoStack;

namespace platform {
class ColorScheme;
}

class KesPrefsWindowController : public QObject, public KesPrefsPresenting, public KesPrefsWindowDelegate {
    Q_OBJECT
public:
    /// The panes, in toolbar order.
    struct PaneFactories {
        KesPrefsPaneFactory general;
        KesPrefsPaneFactory actions;
        KesPrefsPaneFactory app;
        /// The strip above the panes (the updates banner); none when empty.
        KesPrefsBannerFactory banner;
        /// The placeholder panes of this area, which say what is coming.
        static PaneFactories placeholders();
    };
    enum class ToolbarStyle { Unified, Preference };

    /// The window is never narrower, even when every pane fits in less.
    static constexpr int kMinimumWidth = 440;
    static constexpr int kUndoLimit = 50;
    static const QString kActionsPaneHeightKey;

    /// The services outlive the controller (the application delegate lives as long as the process).
    explicit KesPrefsWindowController(KesPrefsServices &services,
                                      PaneFactories factories = PaneFactories::placeholders());
    ~KesPrefsWindowController() override;

    /// {"ActionsPaneHeight": the configuration's constant ActionsPaneDefaultHeight}.
    static QVariantMap initialDefaults();
    /// "unified" and "preference" as named; anything else by the first preferred localization ("en"
    /// when none): the preference style when it is one of the overflow locales, else unified.
    static ToolbarStyle preferredToolbarStyle(const QString &setting,
                                              const QStringList &preferredLocalizations,
                                              const QSet<QString> &overflowLocales);
    /// The same from PrefsToolbarStyle and PrefsToolbarOverflowLocales.
    static ToolbarStyle preferredToolbarStyle();
    /// Gives a settings window the dark palette while the desktop asks for dark and the application
    /// palette is light, else the application's own; call it again on every change.
    static void applyAppearance(QWidget *window);

    KesPrefsServices &services() const { return m_services; }
    const QStringList &toolbarOrder() const { return m_toolbarOrder; }
    /// The shown pane's identifier: "General" from the start.
    const QString &selectedPaneIdentifier() const { return m_selected; }
    bool isShowingAboutPane() const { return m_selected == QLatin1String("App"); }
    KesPrefsPanePtr pane(const QString &identifier) const { return m_panes.value(identifier); }
    KesPrefsPanePtr actionsPane() const { return pane(QStringLiteral("Actions")); }
    KesPrefsPanePtr aboutPane() const { return pane(QStringLiteral("App")); }
    /// The strip above the panes, or null.
    KesPrefsBanner *banner() const { return m_banner.get(); }
    /// The strip that shows while Developer Mode is on.
    KesPrefsDeveloperModeIndicator *developerModeIndicator() const { return m_developerModeIndicator.get(); }
    KesPrefsWindow *window() const { return m_window.get(); }
    /// The toolbar's button of a pane; null for an unknown one.
    QToolButton *toolbarButton(const QString &identifier) const;
    /// The pane's toolbar and menu action (Ctrl+1, Ctrl+2, Ctrl+3), checked while the pane shows.
    QAction *paneAction(const QString &identifier) const;
    QAction *focusFilterAction() const { return m_focusFilterAction; }
    QAction *undoAction() const { return m_undoAction; }
    QAction *redoAction() const { return m_redoAction; }
    QAction *closeAction() const { return m_closeAction; }
    /// The window's undo history for every pane: 50 steps, emptied when the window closes.
    QUndoStack *undoStack() const { return m_undoStack; }
    /// Whether the height can be dragged (the Actions pane only); the width never can.
    bool isHeightResizable() const;
    ToolbarStyle toolbarStyle() const { return m_toolbarStyle; }

    // What the shell asks.
    /// Shows the pane; false for an unknown identifier, with the shown pane and the toolbar unchanged.
    bool switchToPane(const QString &paneIdentifier) override;
    bool isWindowVisible() const override;
    void centerWindow() override;
    void bounceWindow() override;
    void showWindow() override;
    void showReleaseNotes() override;
    void reloadActionsFromLayout() override;
    void refreshActionsAfterRemoteImport() override;
    void flashActionsWithProviderIdentifier(const QString &providerIdentifier) override;
    void showActionSettingsSheetForLayoutItemIdentifier(const QString &layoutItemIdentifier,
                                                        std::function<void()> onClose) override;

    void focusActionsListIfShowingActionsPane();
    /// Ctrl+F: nothing while the window is hidden; else the Actions pane's filter field, switching to it.
    void focusActionsFilter();
    /// The pane at that toolbar index; nothing for an index outside.
    void selectPaneFromMenu(int index);
    /// Fits the window's height to its content, keeping its top; nothing while it is resizable.
    void resizeToFittingHeight();

    // The window's delegate.
    void prefsWindowWillClose() override;
    void prefsWindowDidResize() override;
    void prefsWindowPaletteDidChange() override;

signals:
    void showingAboutPaneChanged(bool showing);

private:
    void buildWindow(const PaneFactories &factories);
    void buildToolbar();
    void buildActions();
    void showPaneView(const QString &identifier);
    void enableHeightResizing();
    void restoreActionsPaneHeight();
    void saveActionsPaneHeight();
    int fittingHeight() const;
    /// The tallest client height that keeps the window's frame on its screen.
    int largestClientHeightOnScreen() const;
    void refreshAppearance();
    /// Shows the banner while it has news and the App pane is not showing.
    void updateBannerVisibility();

    KesPrefsServices &m_services;
    QStringList m_toolbarOrder;
    QHash<QString, KesPrefsPanePtr> m_panes;
    QHash<QString, QString> m_titles;
    std::unique_ptr<KesPrefsBanner> m_banner;
    std::unique_ptr<KesPrefsDeveloperModeIndicator> m_developerModeIndicator;
    // Destroyed before the panes, so the views it owns go first.
    std::unique_ptr<KesPrefsWindow> m_window;
    QWidget *m_toolbar = nullptr;
    QWidget *m_panelView = nullptr;
    QWidget *m_filterBar = nullptr;
    QActionGroup *m_paneActions = nullptr;
    QHash<QString, QToolButton *> m_toolbarButtons;
    QAction *m_focusFilterAction = nullptr;
    QAction *m_undoAction = nullptr;
    QAction *m_redoAction = nullptr;
    QAction *m_closeAction = nullptr;
    QUndoStack *m_undoStack = nullptr;
    KesPrefsKeyRouter *m_keyRouter = nullptr;
    ToolbarStyle m_toolbarStyle = ToolbarStyle::Unified;
    QString m_selected;
    int m_width = kMinimumWidth;
    // While a switch sizes the window, its resizes are not the user's.
    bool m_switching = false;
    std::shared_ptr<platform::ColorScheme> m_colorScheme;
    int m_colorSchemeToken = 0;
    QList<platform::NotificationCenter::Token> m_observers;
};
