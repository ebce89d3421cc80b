#pragma once

// The release-notes sheet's content: a title with a status symbol, one line naming the new and the
// running version, the notes of the newest found update and two buttons, "Not Now" and the install,
// learn-more or relaunch button. Every text comes from the updates controller, read through the settings
// services each time, and every status change refreshes the view.

#include "Kes/shell/KesPrefsServices.h"
#include "Platform/notification/NotificationCenter.h"

#include <QWidget>

#include <functional>

class KesReleaseNotesBrowser;
class KesUpdatesController;
class QLabel;
class QPushButton;

class KesPrefsReleaseNotesViewController final : public QWidget {
public:
    static constexpr int kNotesWidth = 500;
    static constexpr int kNotesMinimumHeight = 280;

    /// The opener takes the notes' web links; empty: the user's browser.
    explicit KesPrefsReleaseNotesViewController(KesPrefsServices &services,
                                                std::function<void(const QUrl &)> opener = {},
                                                QWidget *parent = nullptr);

    /// Called when "Not Now" or the action button closes the sheet.
    void setDismissHandler(std::function<void()> handler) { m_dismiss = std::move(handler); }
    void updateView();
    void performAction();
    void dismiss();

    QLabel *titleTextField() const { return m_title; }
    QLabel *infoTextField() const { return m_info; }
    QPushButton *actionButton() const { return m_action; }
    QPushButton *notNowButton() const { return m_notNow; }
    KesReleaseNotesBrowser *releaseNotesView() const { return m_notes; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::shared_ptr<KesUpdatesController> updatesController() const;

    KesPrefsServices &m_services;
    QLabel *m_titleImage = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_info = nullptr;
    KesReleaseNotesBrowser *m_notes = nullptr;
    QPushButton *m_notNow = nullptr;
    QPushButton *m_action = nullptr;
    std::function<void()> m_dismiss;
    platform::NotificationObservation m_statusObservation;
};
