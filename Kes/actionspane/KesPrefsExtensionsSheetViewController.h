#pragma once

// The extensions sheet: every extension the user has, built in and installed, sorted by name or by
// date, with each row's command menu, and a bar with the extension-update controls and the status of a
// check the user started. The Actions pane configures it before every presentation with fresh rows and
// handlers (which hold the pane weakly) and performs the commands; the sheet lists, sorts, selects and
// routes. Main thread.

#include "Kes/actionspane/KesExtensionCommandsMenu.h"
#include "Kes/actionspane/KesPrefsExtensionRowInfo.h"
#include "Kes/actionspane/KesPrefsExtensionsListView.h"
#include "Kes/extensions/KesExtensionUpdater.h"
#include "Kes/prefs/KesCompatMenuButton.h"
#include "Kes/prefs/KesPrefsSheet.h"
#include "Platform/notification/NotificationCenter.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class KesPrefsExtensionsSheetViewController : public KesPrefsSheet {
    Q_OBJECT
public:
    using Handler = std::function<void(const QString &providerIdentifier)>;
    using ReloadRowsHandler = std::function<QList<KesPrefsExtensionRowInfoPtr>()>;

    static inline const QString kSortOrderKey = QStringLiteral("ExtensionsSortOrder");
    static inline const QString kUpdatePolicyKey = QStringLiteral("ExtensionUpdatePolicy");

    /// What the status line shows for one state of the updater.
    struct StatusPresentation {
        QString label;
        /// Empty: the icon is hidden.
        QString iconSymbolName;
        bool spinnerRunning = false;
        QString toolTip;
        bool operator==(const StatusPresentation &other) const = default;
    };

    explicit KesPrefsExtensionsSheetViewController(QWidget *parent = nullptr);
    ~KesPrefsExtensionsSheetViewController() override;

    /// ExtensionsSortOrder 1 (by date) and ExtensionUpdatePolicy "auto".
    static QVariantMap initialDefaults();

    void configureWithRows(const QList<KesPrefsExtensionRowInfoPtr> &rows,
                           std::shared_ptr<KesExtensionUpdater> updater, Handler infoHandler,
                           Handler newInstanceHandler, Handler viewSourceHandler, Handler viewWebPageHandler,
                           ReloadRowsHandler reloadRowsHandler, CloseHandler onClose);

    const QList<KesPrefsExtensionRowInfoPtr> &rows() const { return m_rows; }
    /// Null when the list is empty.
    KesPrefsExtensionsListView *outlineView() const { return m_outlineView; }
    KesCompatMenuButton *sortButtonWrapper() const { return m_sortButton; }
    KesCompatMenuButton *updatesButtonWrapper() const { return m_updatesButton; }
    QProgressBar *statusSpinner() const { return m_statusSpinner; }
    QLabel *statusIcon() const { return m_statusIcon; }
    QString statusIconSymbolName() const { return m_statusIconSymbol; }
    QLabel *statusLabel() const { return m_statusLabel; }

    void selectRowForProviderIdentifier(const QString &providerIdentifier);

    static qint64 currentSortOrder();
    void setSortOrder(qint64 order);
    /// The rows in the order: 1 by date (updates first, later date, smaller rank, then name), else by name.
    static QList<KesPrefsExtensionRowInfoPtr> sortedRows(const QList<KesPrefsExtensionRowInfoPtr> &rows,
                                                         qint64 order);
    std::unique_ptr<QMenu> sortMenu();
    std::unique_ptr<QMenu> updatesMenu();
    /// The updater installs by itself whenever the policy is not "off" (none included), so the item reads
    /// checked in exactly those cases.
    static bool automaticUpdatesEnabled();
    void checkForUpdatesAction();
    static void toggleAutomaticUpdates();
    static StatusPresentation statusPresentation(KesExtensionUpdaterStatus status, qsizetype count,
                                                 const QString &message, bool fromManualCheck);
    void applyUpdaterStatus();
    void reloadRowsFromHandler();
    std::unique_ptr<QMenu> commandMenuForProviderIdentifier(const QString &providerIdentifier,
                                                            bool canNewInstance, bool canViewSource,
                                                            bool hasWebPage);
    void showInfoForRow(const KesPrefsExtensionRowInfoPtr &row);
    /// The height of ten rows with subtitles.
    static int fixedListHeight();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *headerView();
    KesCompatMenuButton *createSortButton();
    QWidget *createContentView();
    QWidget *createUpdatesBar();
    void updaterStatusDidChange();
    KesListCellDelegate::Configuration configurationForRow(const KesPrefsExtensionRowInfoPtr &row);

    QList<KesPrefsExtensionRowInfoPtr> m_rows;
    Handler m_infoHandler;
    Handler m_newInstanceHandler;
    Handler m_viewSourceHandler;
    Handler m_viewWebPageHandler;
    ReloadRowsHandler m_reloadRowsHandler;
    std::shared_ptr<KesExtensionUpdater> m_updater;
    std::optional<platform::NotificationCenter::Token> m_statusObservation;

    QPointer<KesPrefsExtensionsListView> m_outlineView;
    QPointer<KesCompatMenuButton> m_sortButton;
    QPointer<KesCompatMenuButton> m_updatesButton;
    QPointer<QProgressBar> m_statusSpinner;
    QPointer<QLabel> m_statusIcon;
    QString m_statusIconSymbol;
    QPointer<QLabel> m_statusLabel;
};
