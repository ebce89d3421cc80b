#pragma once

// The program's software updater: reads the feed, compares versions, downloads, verifies and extracts the
// archive, installs it and relaunches. One session runs at a time; the delegate and the user driver are
// held weakly and hear of everything on the main thread.

#include "Kes/updates/KesUpdaterDelegate.h"
#include "Kes/updates/KesUpdaterUserDriver.h"
#include "Platform/foundation/KesError.h"

#include <QUrl>

#include <functional>
#include <memory>

class KesUpdater {
public:
    virtual ~KesUpdater() = default;

    virtual void setDelegate(std::weak_ptr<KesUpdaterDelegate> delegate) = 0;
    virtual void setUserDriver(std::weak_ptr<KesUpdaterUserDriver> userDriver) = 0;
    /// Called after canCheckForUpdates() or sessionInProgress() changed.
    virtual void setStateChangedHandler(std::function<void()> handler) = 0;

    virtual bool startUpdater(KesErrorPtr *error = nullptr) = 0;
    /// Forgets a feed address stored by an earlier updater in the user's settings.
    virtual void clearFeedURLFromUserDefaults() = 0;

    virtual bool canCheckForUpdates() const = 0;
    virtual bool sessionInProgress() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool value) = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool value) = 0;
    virtual double updateCheckIntervalSeconds() const = 0;
    /// The address the next check reads; empty when none is configured.
    virtual QUrl feedURL() const = 0;

    virtual void checkForUpdates() = 0;
    virtual void checkForUpdatesInBackground() = 0;
};
