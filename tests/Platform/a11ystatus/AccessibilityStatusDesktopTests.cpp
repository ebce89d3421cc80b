// The accessibility bus's status as the test desktop's session bus reports it.

#include "Platform/a11ystatus/linux/DBusAccessibilityStatus.h"
#include "XVKit/XVUniversalAccessHelper.h"

#include "support/TestDesktop.h"

#include <gtest/gtest.h>

TEST(AccessibilityStatusDesktop, TheTestDesktopHasAccessibilityOn)
{
    ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
    platform::DBusAccessibilityStatus status;
    EXPECT_TRUE(status.isEnabled());
    KesErrorPtr error;
    EXPECT_TRUE(status.setEnabled(true, &error)) << (error ? error->description().toStdString() : "");
    EXPECT_TRUE(status.isEnabled());

    platform::AccessibilityStatus::setShared(nullptr);
    EXPECT_TRUE(XVUniversalAccessHelper::checkAxTrustedWithPrompt(false));
}
