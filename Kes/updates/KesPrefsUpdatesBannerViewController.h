#pragma once

// The one-line strip at the top of the settings window while a new version waits to be looked at: the
// update's symbol and title, and "View Details…", which opens the App pane with the release notes. It
// reads the updates controller through the settings services and redraws on every status change.

#include "Kes/prefs/KesPrefsBanner.h"
#include "Platform/notification/NotificationCenter.h"
#include "XVKit/XVKeyValueObserver.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

class KesUpdatesController;

class KesPrefsUpdatesBannerViewController final : public KesPrefsBanner, public XVKeyValueObserver {
public:
    explicit KesPrefsUpdatesBannerViewController(KesPrefsServices &services);
    ~KesPrefsUpdatesBannerViewController() override;
    KesPrefsUpdatesBannerViewController(const KesPrefsUpdatesBannerViewController &) = delete;
    KesPrefsUpdatesBannerViewController &operator=(const KesPrefsUpdatesBannerViewController &) = delete;

    static KesPrefsBannerFactory factory();

    QWidget *view() override { return m_view; }
    /// While the updates controller has a subtle notification.
    bool wantsToShow() const override;
    void updateView();

    /// The controller's showSubtleNotification changed: the window shows or hides the banner.
    void observeValueForKeyPath(const QString &keyPath, const void *object, const QVariantMap &change,
                                void *context) override;

    QLabel *statusImageView() const { return m_statusImage; }
    QLabel *primaryLabel() const { return m_primary; }
    QPushButton *detailsButton() const { return m_details; }

private:
    std::shared_ptr<KesUpdatesController> updatesController() const;
    QWidget *makeView();

    KesPrefsServices &m_services;
    QPointer<QWidget> m_view;
    QPointer<QLabel> m_statusImage;
    QPointer<QLabel> m_primary;
    QPointer<QPushButton> m_details;
    platform::NotificationObservation m_statusObservation;
    std::weak_ptr<KesUpdatesController> m_observed;
};
