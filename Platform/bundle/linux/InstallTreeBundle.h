#pragma once

#include "Platform/bundle/Bundle.h"

#include <mutex>

namespace platform {

/// The install tree: resources in <dir of the executable>/../share/kestrix (the build tree has the same
/// shape), the information property list in Info.plist there, read once.
class InstallTreeBundle : public Bundle {
public:
    explicit InstallTreeBundle(QString resourcePath);

    /// <dir of /proc/self/exe>/../share/kestrix, or $KESTRIX_RESOURCE_DIR when set.
    static QString defaultResourcePath();

    QString resourcePath() const override { return m_resourcePath; }
    QVariantMap infoDictionary() const override;

private:
    QString m_resourcePath;
    mutable std::once_flag m_infoOnce;
    mutable QVariantMap m_info;
};

} // namespace platform
