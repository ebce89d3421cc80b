#include "Platform/workspace/linux/X11Workspace.h"

namespace platform {

namespace {
// Placeholder until the X11 workspace lands: no applications, nothing opens.
class NoWorkspace final : public Workspace {
public:
    QList<RunningApplication> runningApplications() override { return {}; }
    qint32 frontmostPid() override { return 0; }
    qint32 menuBarOwnerPid() override { return 0; }
    std::optional<RunningApplication> applicationForPid(qint32) override { return std::nullopt; }
    std::optional<InstalledApplication> installedApplication(const QString &) override { return std::nullopt; }
    QIcon iconForBundleIdentifier(const QString &) override { return {}; }
    bool openUrl(const QUrl &) override { return false; }
    int addObserver(Observer) override { return 0; }
    void removeObserver(int) override {}
};
} // namespace

std::shared_ptr<Workspace> makeX11Workspace()
{
    return std::make_shared<NoWorkspace>();
}

} // namespace platform
