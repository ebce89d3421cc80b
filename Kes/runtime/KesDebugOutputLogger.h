#pragma once

// The debug output of a runtime host, written to a log while the developer setting EnableExtensionDebug is
// on. Base class of the hosts; they override where the output goes and whether it is on.

#include "Kes/runtime/KesDebugOutputLogging.h"

#include "Platform/syslog/SystemLog.h"

#include <QString>
#include <QVariantList>

#include <memory>

class KesDebugOutputLogger : public virtual KesDebugOutputLogging {
public:
    ~KesDebugOutputLogger() override;

    /// EnableExtensionDebug (KesDeveloperSettings::extensionDebugEnabled), read on each call.
    virtual bool debugOutputEnabled() const;
    /// The system's log here; an extension has a log of its own.
    virtual std::shared_ptr<platform::SystemLog> debugOutputLog() const;
    /// Writes the message to debugOutputLog() as it stands.
    virtual void writeDebugOutputMessage(const QString &message) const;

    /// writeDebugOutputMessage while the output is on; dropped silently otherwise.
    void logMessage(const QString &message) const override;
    /// Formats and writes while the output is on; otherwise the arguments are not formatted at all.
    void logMessageFormat(const QString &format, const QVariantList &arguments) const override;
    /// The output of a script's print: logMessage here.
    virtual void printMessage(const QString &message) const;
};
