#pragma once

// An updater that records what the controller asks of it and lets a test play the updater's side of a
// session: the delegate reports and the user-driver callbacks, in the order a real session makes them.

#include "Kes/updates/KesUpdater.h"

#include <QStringList>

class KesFakeUpdater final : public KesUpdater {
public:
    void setDelegate(std::weak_ptr<KesUpdaterDelegate> delegate) override
    {
        m_delegate = std::move(delegate);
    }
    void setUserDriver(std::weak_ptr<KesUpdaterUserDriver> userDriver) override
    {
        m_userDriver = std::move(userDriver);
    }
    void setStateChangedHandler(std::function<void()> handler) override
    {
        m_stateChanged = std::move(handler);
    }
    bool startUpdater(KesErrorPtr *error) override
    {
        calls << QStringLiteral("start");
        if (!startError)
            return true;
        if (error)
            *error = startError;
        return false;
    }
    void clearFeedURLFromUserDefaults() override { calls << QStringLiteral("clearFeedURL"); }
    bool canCheckForUpdates() const override { return !inSession; }
    bool sessionInProgress() const override { return inSession; }
    bool automaticallyChecksForUpdates() const override { return checksAutomatically; }
    void setAutomaticallyChecksForUpdates(bool value) override { checksAutomatically = value; }
    bool automaticallyDownloadsUpdates() const override { return downloadsAutomatically; }
    void setAutomaticallyDownloadsUpdates(bool value) override { downloadsAutomatically = value; }
    double updateCheckIntervalSeconds() const override { return interval; }
    QUrl feedURL() const override { return feed; }
    void checkForUpdates() override { calls << QStringLiteral("check"); }
    void checkForUpdatesInBackground() override { calls << QStringLiteral("backgroundCheck"); }

    /// Starts or ends a session and tells the controller, as the real updater's property change would.
    void setInSession(bool value)
    {
        inSession = value;
        if (m_stateChanged)
            m_stateChanged();
    }
    std::shared_ptr<KesUpdaterDelegate> delegate() const { return m_delegate.lock(); }
    std::shared_ptr<KesUpdaterUserDriver> driver() const { return m_userDriver.lock(); }

    /// A session finding the item: the delegate's record, then the question to the user; the answer.
    KesUpdateChoice findUpdate(const KesAppcastItemPtr &item, bool userInitiated)
    {
        delegate()->updaterMayPerformUpdateCheck();
        if (userInitiated)
            driver()->showUserInitiatedUpdateCheck([] {});
        delegate()->updaterDidFindValidUpdate(item);
        std::optional<KesUpdateChoice> answer;
        driver()->showUpdateFound(item, userInitiated,
                                  [&answer](KesUpdateChoice choice) { answer = choice; });
        return answer.value_or(KesUpdateChoice::Skip);
    }

    QStringList calls;
    KesErrorPtr startError;
    bool inSession = false;
    bool checksAutomatically = true;
    bool downloadsAutomatically = false;
    double interval = 86400;
    QUrl feed{QStringLiteral("https://updates.invalid/feed.xml")};

private:
    std::weak_ptr<KesUpdaterDelegate> m_delegate;
    std::weak_ptr<KesUpdaterUserDriver> m_userDriver;
    std::function<void()> m_stateChanged;
};
