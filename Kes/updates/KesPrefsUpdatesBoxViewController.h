#pragma once

// The App pane's "Software Update" box: the status of program updates in one or two lines, the release
// notes and install or relaunch buttons while an update waits, and a menu button with "Check for
// updates", the automatic-update policy and the beta switch. Everything is read from the updates
// controller through the settings services each time, and every status change redraws the box. The
// release notes open window-modal over the settings window, after every other settings sheet closed.

#include "Kes/prefs/KesCompatMenuButton.h"
#include "Kes/prefs/KesPrefsSheetHost.h"
#include "Kes/prefs/KesPrefsSpinner.h"
#include "Kes/prefs/KesPrefsUpdatesBox.h"
#include "Kes/updates/KesPrefsReleaseNotesViewController.h"
#include "Platform/notification/NotificationCenter.h"

#include <QObject>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <memory>

class KesUpdatesController;
class QAction;
class QMenu;

class KesPrefsUpdatesBoxViewController final : public QObject, public KesPrefsUpdatesBox {
public:
    /// Between refreshes of "Last checked" while the box is on screen.
    static constexpr int kRefreshIntervalMs = 10000;

    explicit KesPrefsUpdatesBoxViewController(KesPrefsServices &services);
    ~KesPrefsUpdatesBoxViewController() override;
    KesPrefsUpdatesBoxViewController(const KesPrefsUpdatesBoxViewController &) = delete;
    KesPrefsUpdatesBoxViewController &operator=(const KesPrefsUpdatesBoxViewController &) = delete;

    static KesPrefsUpdatesBoxFactory factory();

    QWidget *view() override { return m_view; }
    /// Closes every settings sheet, presents the release notes and marks the found version as seen.
    void showReleaseNotes() override;

    void updateView();
    /// The box's menu, built once, with its check marks and enabled states refreshed.
    QMenu *menu();
    void updateAutomaticUpdatesMenuState();
    /// Tag 1 "off", 2 "notify", 3 "auto"; other tags do nothing.
    void updatesOptionClicked(int tag);
    void betaUpdatesClicked();
    void refreshRelativeTime();
    /// "Last checked: <relative time>".
    QString lastCheckedDisplayString() const;
    QString lastCheckedRelative() const;

    QLabel *statusImageView() const { return m_statusImage; }
    KesPrefsSpinner *spinner() const { return m_spinner; }
    QLabel *primaryLabel() const { return m_primary; }
    QLabel *secondaryLabel() const { return m_secondary; }
    QWidget *bottomRow() const { return m_bottomRow; }
    QPushButton *detailsButton() const { return m_details; }
    QPushButton *actionButton() const { return m_action; }
    KesCompatMenuButton *menuButton() const { return m_menuButton; }
    /// The release-notes sheet, made on first use; null before.
    QDialog *releaseNotesSheet() const { return m_releaseNotesSheet; }
    KesPrefsReleaseNotesViewController *releaseNotesViewController() const { return m_releaseNotes; }
    QAction *checkItem() const { return m_checkItem; }
    QAction *backgroundCheckItem() const { return m_backgroundCheckItem; }
    QAction *offItem() const { return m_offItem; }
    QAction *notifyItem() const { return m_notifyItem; }
    QAction *autoItem() const { return m_autoItem; }
    QAction *betaItem() const { return m_betaItem; }
    bool isRefreshTimerActive() const { return m_refreshTimer.isActive(); }

protected:
    /// Runs the refresh timer only while the box is on screen.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::shared_ptr<KesUpdatesController> updatesController() const;
    QWidget *makeView();
    void setStatusSymbol(const QString &name, const QColor &tint);
    void setSpinning(bool spinning);

    KesPrefsServices &m_services;
    QPointer<QWidget> m_view;
    QPointer<QLabel> m_statusImage;
    QPointer<KesPrefsSpinner> m_spinner;
    QPointer<QLabel> m_primary;
    QPointer<QLabel> m_secondary;
    QPointer<QWidget> m_bottomRow;
    QPointer<QPushButton> m_details;
    QPointer<QPushButton> m_action;
    QPointer<KesCompatMenuButton> m_menuButton;
    std::unique_ptr<QMenu> m_menu;
    QAction *m_checkItem = nullptr;
    QAction *m_backgroundCheckItem = nullptr;
    QAction *m_offItem = nullptr;
    QAction *m_notifyItem = nullptr;
    QAction *m_autoItem = nullptr;
    QAction *m_betaItem = nullptr;
    QPointer<QDialog> m_releaseNotesSheet;
    QPointer<KesPrefsReleaseNotesViewController> m_releaseNotes;
    QTimer m_refreshTimer;
    KesPrefsSheetHost m_sheetHost;
    platform::NotificationObservation m_statusObservation;
    platform::NotificationObservation m_dismissObservation;
};
