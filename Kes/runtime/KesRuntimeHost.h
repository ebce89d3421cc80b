#pragma once

// What script code runs on behalf of: an extension's resolved action, an extension while its
// configuration is parsed, the application itself, or the command-line script harness. All the runtime
// asks of it: identity, the program build its scripts were written for, whether it may share the common
// script context, entitlements, where its files are read from, its option values and where its output
// goes. Hosts are immutable once made (the harness host's two properties excepted) and used from any
// thread.

#include "Kes/runtime/KesDebugOutputLogging.h"
#include "Kes/extensions/model/KesPackageReading.h"
#include "Kes/runtime/KesRuntimeOption.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class KesRuntimeHost : public virtual KesDebugOutputLogging {
public:
    ~KesRuntimeHost() override;

    virtual QString identifier() const = 0;
    virtual QString localizedName() const = 0;
    /// The program build number the host's scripts were written for; older values keep older script
    /// behaviour.
    virtual qint64 requiredSoftwareVersion() const = 0;
    /// Whether the host's scripts run in the shared extensions context (KesJSContexts).
    virtual bool trustedForSharedJSContext() const = 0;
    virtual bool hasNetworkEntitlement() const = 0;
    virtual bool hasScriptEntitlement() const = 0;
    /// Where require and file icons read the host's files; null when it has none.
    virtual KesPackageReadingPtr packageReader() const = 0;
    /// The options whose values scripts may see, in the host's order.
    virtual QList<KesRuntimeOptionPtr> runtimeOptions() const = 0;
    /// The option's current value; option values live on the main thread, so call it there.
    virtual QVariant currentValueForOption(const KesRuntimeOptionPtr &option) const = 0;
    /// The output of the script's print.
    virtual void printMessage(const QString &message) const = 0;
};

using KesRuntimeHostPtr = std::shared_ptr<const KesRuntimeHost>;
