// The application delegate's Developer Settings item: enabled when the program can show the window,
// and choosing it shows it.

#include "Kes/shell/KesAppDelegate.h"

#include <QAction>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>

namespace {

// What is not set here stays empty, showDeveloperSettings among it, so a delegate made from this
// alone has no window to show. Port 0 lets the system pick a free port.
KesAppDelegate::Services quietServices()
{
    KesAppDelegate::Services s;
    s.terminate = [](int) {
    };
    s.makeStatusItem = false;
    s.handOffClipboardAtQuit = false;
    s.firstPort = 0;
    s.portCount = 1;
    return s;
}

TEST(KesAppDelegateDeveloperSettings, TheMenuItemShowsTheWindowWhenTheProgramHasOne)
{
    QObject parent;
    {
        // The inner scope ends this delegate before the second one is made.
        KesAppDelegate without(quietServices());
        EXPECT_FALSE(without.prefsDeveloperSettingsMenuItem(&parent)->isEnabled());
    }
    // Declared before the delegate, because the lambda it holds writes here by reference.
    int shown = 0;
    KesAppDelegate::Services s = quietServices();
    s.showDeveloperSettings = [&shown] {
        ++shown;
    };
    KesAppDelegate delegate(std::move(s));
    QAction *item = delegate.prefsDeveloperSettingsMenuItem(&parent);
    EXPECT_EQ(item->text(), QStringLiteral("Developer Settings"));
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_EQ(shown, 1);
}

} // namespace
