#include "XVKit/HVFolders.h"

#include "XVKit/HVAppInfo.h"

QUrl HVFolders::appSupportSubDirWithPathComponents(const QStringList &components)
{
    return appSupportSubDirWithPathComponents(components, true);
}

QUrl HVFolders::appSupportSubDirWithPathComponents(const QStringList &components, bool create)
{
    return specialDir(XVSearchPathDirectory::ApplicationSupport, HVAppInfo::appSupportDirName(), components,
                      create);
}

QUrl HVFolders::cachesSubDirWithPathComponents(const QStringList &components)
{
    return specialDir(XVSearchPathDirectory::Caches, HVAppInfo::bundleIdentifier(), components, true);
}

QUrl HVFolders::specialDir(XVSearchPathDirectory kind, const QString &rootComponent,
                           const std::optional<QStringList> &components, bool create)
{
    QStringList all{rootComponent};
    if (components)
        all.append(*components);
    return XVSpecialDir::specialDir(kind, all, create);
}
