#pragma once

// The questions the updater asks and the reports it gives about one update session; answered on the main
// thread.

#include "Kes/updates/KesAppcastItem.h"
#include "Platform/foundation/KesError.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

class KesUpdaterDelegate {
public:
    virtual ~KesUpdaterDelegate() = default;

    virtual bool updaterMayPerformUpdateCheck() = 0;
    /// The feed address to read instead of the configured one; none keeps the configured one.
    virtual std::optional<QString> feedUrlStringForUpdater() = 0;
    /// Dictionaries with the keys "key" and "value", in order.
    virtual QList<QVariantMap> feedParametersForUpdater(bool sendingSystemProfile) = 0;
    virtual QSet<QString> allowedChannelsForUpdater() = 0;
    virtual void updaterDidFindValidUpdate(const KesAppcastItemPtr &item) = 0;
    virtual void updaterDidNotFindUpdate(const KesErrorPtr &error) = 0;
    virtual bool updaterShouldPostponeRelaunchForUpdate(const KesAppcastItemPtr &item) = 0;
    /// True when the delegate took the block and will run it when the user asks to install now.
    virtual bool updaterWillInstallUpdateOnQuit(const KesAppcastItemPtr &item,
                                                std::function<void()> immediateInstallationBlock) = 0;
    virtual void updaterDidFinishUpdateCycle(const KesErrorPtr &error) = 0;
};
