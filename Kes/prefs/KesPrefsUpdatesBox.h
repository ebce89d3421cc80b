#pragma once

// The App pane's program-updates box as the pane sees it: the box lives with the updates code above this
// area, and the program hands the pane a factory for it.

#include <QWidget>

#include <functional>
#include <memory>

class KesPrefsServices;

class KesPrefsUpdatesBox {
public:
    virtual ~KesPrefsUpdatesBox() = default;

    /// The box; owned by whoever it is added to.
    virtual QWidget *view() = 0;
    /// Presents the release notes of the newest found update over the settings window.
    virtual void showReleaseNotes() = 0;
};

using KesPrefsUpdatesBoxFactory =
    std::function<std::unique_ptr<KesPrefsUpdatesBox>(KesPrefsServices &services)>;
