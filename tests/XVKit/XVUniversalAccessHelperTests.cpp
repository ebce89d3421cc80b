/*
 * Checks how the accessibility helper turns trust changes into notifications, key-value changes
 * and prompts, with a fake status in place of the system's. A test sets the fake's state, calls
 * refreshState() or makes a helper, and then reads the result through posted(), because delivery
 * is queued rather than done inside the call. The fake and the prompt handler are set through
 * static functions and would outlive a test, so the fixture takes both out again.
 */
#include "XVKit/XVUniversalAccessHelper.h"

#include "Platform/a11ystatus/fake/FakeAccessibilityStatus.h"
#include "Platform/notification/NotificationCenter.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {
class XVUniversalAccessHelperTest : public ::testing::Test {
protected:
    void SetUp() override { platform::AccessibilityStatus::setShared(m_status); }
    void TearDown() override
    {
        platform::AccessibilityStatus::setShared(nullptr);
        // The asking test's handler captures a local list by reference, so it must not stay
        // installed once that test has returned.
        XVUniversalAccessHelper::setPromptHandler({});
    }

    // The notifications posted so far; the main queue is drained first.
    QList<QVariantMap> posted()
    {
        kestest::pumpFor(50);
        return m_posted;
    }

    std::shared_ptr<platform::FakeAccessibilityStatus> m_status =
        std::make_shared<platform::FakeAccessibilityStatus>();
    // Declared before the observation, so it is built before and destroyed after the callback that
    // appends to it.
    QList<QVariantMap> m_posted;
    platform::NotificationObservation m_observation{XVUniversalAccessStateChangedNotification, nullptr,
                                                    [this](const platform::Notification &n) {
                                                        m_posted.append(n.userInfo);
                                                    }};
};

struct RecordingObserver : XVKeyValueObserver {
    QList<QVariantMap> changes;
    void observeValueForKeyPath(const QString &, const void *, const QVariantMap &change, void *) override
    {
        changes.append(change);
    }
};
} // namespace

TEST_F(XVUniversalAccessHelperTest, MadeWhileTrustedPostsOnceAndMadeUntrustedPostsNothing)
{
    {
        XVUniversalAccessHelper untrusted;
        EXPECT_TRUE(posted().isEmpty());
    }
    // The first helper is gone by now, so the single note can only come from making the second
    // one, which finds the state already true without a refreshState() call.
    m_status->setState(true);
    XVUniversalAccessHelper helper;
    const auto notes = posted();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0], (QVariantMap{{"axEnabled", true}}));
}

TEST_F(XVUniversalAccessHelperTest, EachChangePostsExactlyOneNotificationWithTheNewState)
{
    XVUniversalAccessHelper helper;
    RecordingObserver observer;
    helper.addObserver(&observer, XVUniversalAccessHelper::AxEnabledKey,
                       XVKeyValueObserver::OptionNew | XVKeyValueObserver::OptionOld);

    helper.refreshState();
    helper.refreshState();
    EXPECT_TRUE(posted().isEmpty());

    m_status->setState(true);
    helper.refreshState();
    EXPECT_TRUE(observer.changes.isEmpty()); // the did-change comes on the main queue, after the call
    // This refresh comes before the queued post is delivered and sees the same true state: two
    // calls, but still one change and one note.
    helper.refreshState();
    auto notes = posted();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].value("axEnabled"), QVariant(true));
    ASSERT_EQ(observer.changes.size(), 1);
    EXPECT_EQ(observer.changes[0].value(XVKeyValueObserver::ChangeOldKey), QVariant(false));
    EXPECT_EQ(observer.changes[0].value(XVKeyValueObserver::ChangeNewKey), QVariant(true));

    m_status->setState(false);
    helper.refreshState();
    notes = posted();
    // The list keeps growing through a test: index 0 is the earlier true, index 1 the new false.
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(notes[1].value("axEnabled"), QVariant(false));
    // The observer is declared after the helper and so is destroyed first; it has to be
    // unregistered while it still exists.
    helper.removeObserver(&observer, XVUniversalAccessHelper::AxEnabledKey);
}

TEST_F(XVUniversalAccessHelperTest, AskingSwitchesAccessibilityOnOrShowsHowTo)
{
    QStringList explanations;
    XVUniversalAccessHelper::setPromptHandler([&](const QString &text) { explanations.append(text); });

    EXPECT_FALSE(XVUniversalAccessHelper::checkAxTrustedWithPrompt(false));
    EXPECT_EQ(m_status->setEnabledCalls(), 0); // a check without prompt never switches anything

    m_status->setSwitchAllowed(false);
    EXPECT_FALSE(XVUniversalAccessHelper::enableUniversalAccess());
    ASSERT_EQ(explanations.size(), 1);
    EXPECT_TRUE(explanations[0].contains(QStringLiteral("restarted")));

    m_status->setSwitchAllowed(true);
    EXPECT_TRUE(XVUniversalAccessHelper::enableUniversalAccess());
    EXPECT_EQ(explanations.size(), 1);
    EXPECT_TRUE(XVUniversalAccessHelper::enableUniversalAccess()); // already on: nothing to ask
    // One refused attempt and one granted; the third call added none.
    EXPECT_EQ(m_status->setEnabledCalls(), 2);
}
