#include "Kes/extensions/KesExtensionDescriptor.h"

#include "Kes/runtime/KesJSCore.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Platform/javascript/JSContext.h"

KesExtensionDescriptor::KesExtensionDescriptor(QVariantMap config,
                                               KesPackageSignatureResultPtr signatureResult)
    : m_config(std::move(config)), m_signatureResult(std::move(signatureResult))
{}

KesExtensionDescriptor::~KesExtensionDescriptor()
{
    if (!m_jsObjectRef)
        return;
    KesJSQueues::jsQueue()->async([object = m_jsObjectRef, identifier = m_identifier] {
        const platform::JSContextPtr context = object->value().context();
        if (context && context->name() != u"Extensions Shared Context")
            context->setName(QStringLiteral("<gone: %1>").arg(identifier));
    });
    KesJSCore::cleanUpForExtensionObject(m_jsObjectRef);
}

void KesExtensionDescriptor::setConfigValue(const QString &property, const QVariant &value)
{
    if (property == QLatin1String("localizedName"))
        setLocalizedName(value.toString());
    else if (property == QLatin1String("canonicalName"))
        setCanonicalName(value.toString());
    else if (property == QLatin1String("identifier"))
        setIdentifier(value.toString());
    else if (property == QLatin1String("requiredSoftwareVersion"))
        setRequiredSoftwareVersion(value.toLongLong());
    else if (property == QLatin1String("requiredMacOSVersion"))
        setRequiredMacOSVersion(value.toString());
    else if (property == QLatin1String("entitlements"))
        setEntitlements(value.toStringList());
}

#define KES_GUARDED_PROPERTY(Type, getter, setter, member)                                                   \
    Type KesExtensionDescriptor::getter() const                                                              \
    {                                                                                                        \
        std::lock_guard lock(m_mutex);                                                                       \
        return member;                                                                                       \
    }                                                                                                        \
    void KesExtensionDescriptor::setter(const Type &value)                                                   \
    {                                                                                                        \
        std::lock_guard lock(m_mutex);                                                                       \
        member = value;                                                                                      \
    }

KES_GUARDED_PROPERTY(QVariantMap, config, setConfig, m_config)
KES_GUARDED_PROPERTY(QString, identifier, setIdentifier, m_identifier)
KES_GUARDED_PROPERTY(QString, canonicalName, setCanonicalName, m_canonicalName)
KES_GUARDED_PROPERTY(QString, localizedName, setLocalizedName, m_localizedName)
KES_GUARDED_PROPERTY(QString, requiredMacOSVersion, setRequiredMacOSVersion, m_requiredMacOSVersion)
KES_GUARDED_PROPERTY(QStringList, entitlements, setEntitlements, m_entitlements)

#undef KES_GUARDED_PROPERTY

bool KesExtensionDescriptor::hasAuthMethod() const
{
    std::lock_guard lock(m_mutex);
    return m_hasAuthMethod;
}

void KesExtensionDescriptor::setHasAuthMethod(bool hasAuthMethod)
{
    std::lock_guard lock(m_mutex);
    m_hasAuthMethod = hasAuthMethod;
}

qint64 KesExtensionDescriptor::requiredSoftwareVersion() const
{
    std::lock_guard lock(m_mutex);
    return m_requiredSoftwareVersion;
}

void KesExtensionDescriptor::setRequiredSoftwareVersion(qint64 version)
{
    std::lock_guard lock(m_mutex);
    m_requiredSoftwareVersion = version;
}

KesPackageSignatureResultPtr KesExtensionDescriptor::signatureResult() const
{
    std::lock_guard lock(m_mutex);
    return m_signatureResult;
}

std::shared_ptr<KesJSRef> KesExtensionDescriptor::jsObjectRef() const
{
    std::lock_guard lock(m_mutex);
    return m_jsObjectRef;
}

KesRuntimeHostPtr KesExtensionDescriptor::jsObjectHost() const
{
    std::lock_guard lock(m_mutex);
    return m_jsObjectHost;
}

void KesExtensionDescriptor::setJSObject(std::shared_ptr<KesJSRef> ref, KesRuntimeHostPtr host)
{
    std::lock_guard lock(m_mutex);
    m_jsObjectRef = std::move(ref);
    m_jsObjectHost = std::move(host);
}

bool KesExtensionDescriptor::hasNetworkEntitlement() const
{
    return entitlements().contains(QStringLiteral("network"));
}

bool KesExtensionDescriptor::hasScriptEntitlement() const
{
    return entitlements().contains(QStringLiteral("script"));
}

bool KesExtensionDescriptor::hasDynamicEntitlement() const
{
    return entitlements().contains(QStringLiteral("dynamic"));
}

bool KesExtensionDescriptor::grantsSharedContextTrust() const
{
    const KesPackageSignatureResultPtr signature = signatureResult();
    return signature && signature->isVerified() && signature->sigId() == 2;
}
