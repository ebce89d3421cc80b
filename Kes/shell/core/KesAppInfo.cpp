#include "Kes/shell/core/KesAppInfo.h"

#include "Platform/bundle/Bundle.h"
#include "Platform/plist/PropertyList.h"

QString KesAppInfo::className()
{
    return QStringLiteral("KesAppInfo");
}

std::shared_ptr<const KesAppInfo> KesAppInfo::sharedInstance()
{
    static const auto *instance = new std::shared_ptr<const KesAppInfo>(std::make_shared<KesAppInfo>());
    return *instance;
}

void KesAppInfo::registerProviderClass()
{
    HVAppInfoProvider::registerClass(className(), sharedInstance());
}

QString KesAppInfo::bundleIdentifier() const
{
    return QStringLiteral("com.harrowind.kestrix");
}

QString KesAppInfo::displayName() const
{
    return QStringLiteral("Kestrix");
}

QString KesAppInfo::slugName() const
{
    return QStringLiteral("kestrix");
}

QString KesAppInfo::twoLetterCode() const
{
    return QStringLiteral("kx");
}

std::optional<QDateTime> KesAppInfo::buildDate() const
{
    const QString path =
        platform::Bundle::main()->pathForResource(QStringLiteral("Meta"), QStringLiteral("plist"));
    if (path.isEmpty())
        return std::nullopt;
    const QVariant meta = platform::PropertyList::readFile(path);
    const QVariant date = meta.toMap().value(QStringLiteral("AppBuildDate"));
    if (meta.typeId() != QMetaType::QVariantMap || date.typeId() != QMetaType::QDateTime)
        return std::nullopt;
    return date.toDateTime();
}

QString KesAppInfo::appSupportDirName() const
{
    return QStringLiteral("Kestrix");
}

QSet<QString> KesAppInfo::urlSchemes() const
{
    return {QStringLiteral("kestrix")};
}
