#include "XVKit/XVStartAtLogin.h"

#include "Platform/loginitem/fake/FakeLoginItemService.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"

#include <gtest/gtest.h>

namespace {
struct RecordingObserver : XVKeyValueObserver {
    QList<QVariantMap> changes;
    void observeValueForKeyPath(const QString &, const void *, const QVariantMap &change, void *) override
    {
        changes.append(change);
    }
};

KesErrorPtr error(const char *text)
{
    return KesError::make(QStringLiteral("test"), 1, {{KesLocalizedDescriptionKey, QString::fromUtf8(text)}});
}
} // namespace

TEST(XVStartAtLogin, SettingOnWhileEnabledRegistersAgainAndObserversSeeOneChange)
{
    auto service = std::make_shared<platform::FakeLoginItemService>();
    XVStartAtLogin login(service);
    RecordingObserver observer;
    login.addObserver(&observer, XVStartAtLogin::StartAtLoginKey,
                      XVKeyValueObserver::OptionNew | XVKeyValueObserver::OptionOld);

    login.setStartAtLogin(true);
    EXPECT_EQ(service->calls(), QStringList{QStringLiteral("register")});
    ASSERT_EQ(observer.changes.size(), 1);
    EXPECT_EQ(observer.changes[0].value(XVKeyValueObserver::ChangeOldKey), QVariant(false));
    EXPECT_EQ(observer.changes[0].value(XVKeyValueObserver::ChangeNewKey), QVariant(true));

    login.setStartAtLogin(true);
    EXPECT_EQ(service->calls(), (QStringList{"register", "unregister", "register"}));
    EXPECT_EQ(observer.changes.size(), 2);
    EXPECT_TRUE(login.startAtLogin());

    login.setStartAtLogin(false);
    EXPECT_FALSE(login.startAtLogin());
    login.refreshState();
    EXPECT_EQ(observer.changes.size(), 4);
    login.removeObserver(&observer, XVStartAtLogin::StartAtLoginKey);
    login.refreshState();
    EXPECT_EQ(observer.changes.size(), 4);
}

TEST(XVStartAtLogin, FailuresAreLoggedWithTheRegisteringErrorFirst)
{
    const struct {
        const char *what;
        bool enabled;
        const char *unregisterError;
        const char *registerError;
        bool on;
        const char *logged; // nullptr: nothing logged
    } cases[] = {
        {"both fail", true, "unregister broke", "register broke", true, "register broke"},
        {"only unregister fails", true, "unregister broke", nullptr, true, "unregister broke"},
        {"register fails", false, nullptr, "register broke", true, "register broke"},
        {"turning off fails", true, "unregister broke", nullptr, false, "unregister broke"},
        {"success", true, nullptr, nullptr, true, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        platform::ScopedRecordingSystemLog log;
        auto service = std::make_shared<platform::FakeLoginItemService>();
        service->setEnabled(c.enabled);
        if (c.unregisterError)
            service->setUnregisterError(error(c.unregisterError));
        if (c.registerError)
            service->setRegisterError(error(c.registerError));
        XVStartAtLogin login(service);
        login.setStartAtLogin(c.on);
        if (!c.logged) {
            EXPECT_TRUE(log.lines().isEmpty());
            continue;
        }
        ASSERT_EQ(log.lines().size(), 1);
        const QString line = log.lines().first();
        EXPECT_TRUE(line.startsWith(QStringLiteral("[ERROR] ")));
        EXPECT_TRUE(line.contains(QStringLiteral("Error setting startAtLogin to %1: ").arg(c.on ? 1 : 0)))
            << line.toStdString();
        EXPECT_TRUE(line.contains(QString::fromUtf8(c.logged)));
    }
}
