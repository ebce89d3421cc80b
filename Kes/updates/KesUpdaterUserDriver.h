#pragma once

// What the updater would show the user during a session. The controller plays this role itself, so the
// updater opens no windows; every reply and acknowledgement is called at most once, on the main thread.

#include "Kes/updates/KesAppcastItem.h"
#include "Platform/foundation/KesError.h"

#include <functional>

enum class KesUpdateChoice { Install, Dismiss, Skip };

class KesUpdaterUserDriver {
public:
    using Reply = std::function<void(KesUpdateChoice)>;
    using Acknowledgement = std::function<void()>;

    virtual ~KesUpdaterUserDriver() = default;

    virtual void showUserInitiatedUpdateCheck(std::function<void()> cancellation) = 0;
    virtual void showUpdateFound(const KesAppcastItemPtr &item, bool userInitiated, Reply reply) = 0;
    virtual void showUpdateNotFound(const KesErrorPtr &error, Acknowledgement acknowledgement) = 0;
    virtual void showUpdaterError(const KesErrorPtr &error, Acknowledgement acknowledgement) = 0;
    virtual void showDownloadInitiated() = 0;
    virtual void showDownloadDidReceiveExpectedContentLength(quint64 expectedContentLength) = 0;
    virtual void showDownloadDidReceiveData(quint64 length) = 0;
    virtual void showDownloadDidStartExtractingUpdate() = 0;
    virtual void showExtractionReceivedProgress(double progress) = 0;
    virtual void showReadyToInstallAndRelaunch(Reply reply) = 0;
    virtual void showInstallingUpdate(bool applicationTerminated,
                                      std::function<void()> retryTerminatingApplication) = 0;
};
