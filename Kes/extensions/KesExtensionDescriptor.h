#pragma once

// One parsed extension: its validated configuration (standardized keys), names, identifier,
// requirements, entitlements and signature result, and, once its script module is loaded, the module's
// exported object with the host it was loaded under. Every property is guarded, so the script queues may
// read a descriptor that the main thread holds. The base configuration loader fills the named properties
// through setConfigValue.
//
// When a descriptor that holds a module object goes away, the object's context is renamed
// "<gone: identifier>" (unless it is the shared extensions context) and the module cache entries of its
// load are released, both later on the runtime queue.

#include "Kes/extensions/KesConfigTarget.h"
#include "Kes/extensions/KesPackageSignatureResult.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/runtime/KesRuntimeHost.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <mutex>

class KesExtensionDescriptor : public KesConfigTarget {
public:
    KesExtensionDescriptor(QVariantMap config, KesPackageSignatureResultPtr signatureResult);
    ~KesExtensionDescriptor() override;
    KesExtensionDescriptor(const KesExtensionDescriptor &) = delete;
    KesExtensionDescriptor &operator=(const KesExtensionDescriptor &) = delete;

    /// "localizedName", "canonicalName", "identifier", "requiredSoftwareVersion" (a number),
    /// "requiredMacOSVersion", "entitlements" (a list of strings).
    void setConfigValue(const QString &property, const QVariant &value) override;

    bool hasAuthMethod() const;
    void setHasAuthMethod(bool hasAuthMethod);
    QVariantMap config() const;
    void setConfig(const QVariantMap &config);
    QString identifier() const;
    void setIdentifier(const QString &identifier);
    QString canonicalName() const;
    void setCanonicalName(const QString &canonicalName);
    QString localizedName() const;
    void setLocalizedName(const QString &localizedName);
    /// Null when none is required.
    QString requiredMacOSVersion() const;
    void setRequiredMacOSVersion(const QString &version);
    qint64 requiredSoftwareVersion() const;
    void setRequiredSoftwareVersion(qint64 version);
    QStringList entitlements() const;
    void setEntitlements(const QStringList &entitlements);
    KesPackageSignatureResultPtr signatureResult() const;
    std::shared_ptr<KesJSRef> jsObjectRef() const;
    KesRuntimeHostPtr jsObjectHost() const;
    /// The module's exports and the host that loaded them, set together.
    void setJSObject(std::shared_ptr<KesJSRef> ref, KesRuntimeHostPtr host);

    bool hasNetworkEntitlement() const;
    bool hasScriptEntitlement() const;
    bool hasDynamicEntitlement() const;
    /// Whether the signature lets the extension's scripts share the extensions context: a verified
    /// version 2 signature. Version 1 (SHA-1 over the files' last path components) still counts as
    /// verified for storing and for the conversion of older extensions, never for trust.
    bool grantsSharedContextTrust() const;

private:
    mutable std::mutex m_mutex;
    bool m_hasAuthMethod = false;
    QVariantMap m_config;
    QString m_identifier;
    QString m_canonicalName;
    QString m_localizedName;
    QString m_requiredMacOSVersion;
    qint64 m_requiredSoftwareVersion = 0;
    QStringList m_entitlements;
    KesPackageSignatureResultPtr m_signatureResult;
    std::shared_ptr<KesJSRef> m_jsObjectRef;
    KesRuntimeHostPtr m_jsObjectHost;
};

using KesExtensionDescriptorPtr = std::shared_ptr<KesExtensionDescriptor>;
