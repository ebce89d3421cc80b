#pragma once

// A strip above the settings window's panes that the program hands the window through a factory (the
// updates banner lives with the updates code). The window shows it while it has news and the App pane is
// not showing, and refits its height when the news comes or goes.

#include <QWidget>

#include <functional>
#include <memory>

class KesPrefsServices;

class KesPrefsBanner {
public:
    virtual ~KesPrefsBanner() = default;

    /// The strip; the window shows it and owns it from then on.
    virtual QWidget *view() = 0;
    /// Whether it has something to tell now.
    virtual bool wantsToShow() const = 0;
    /// Runs whenever wantsToShow may have changed; the window sets it.
    void setChangeHandler(std::function<void()> handler) { m_changeHandler = std::move(handler); }

protected:
    void wantsToShowMayHaveChanged()
    {
        if (m_changeHandler)
            m_changeHandler();
    }

private:
    std::function<void()> m_changeHandler;
};

using KesPrefsBannerFactory = std::function<std::unique_ptr<KesPrefsBanner>(KesPrefsServices &services)>;
