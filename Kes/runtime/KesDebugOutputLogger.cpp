/*
 * Passes a host's debug text through overridable steps: logMessage and logMessageFormat ask
 * debugOutputEnabled, then hand the text to writeDebugOutputMessage, which fetches its log from
 * debugOutputLog. printMessage joins the same path at logMessage.
 */
#include "Kes/runtime/KesDebugOutputLogger.h"

#include "Kes/shell/core/KesDeveloperSettings.h"

#include "Platform/foundation/StringFormat.h"

KesDebugOutputLogger::~KesDebugOutputLogger() = default;

bool KesDebugOutputLogger::debugOutputEnabled() const
{
    return KesDeveloperSettings::extensionDebugEnabled();
}

std::shared_ptr<platform::SystemLog> KesDebugOutputLogger::debugOutputLog() const
{
    return platform::SystemLog::shared();
}

void KesDebugOutputLogger::writeDebugOutputMessage(const QString &message) const
{
    // The shared pointer keeps the log alive during the write; a null log drops the message.
    if (std::shared_ptr<platform::SystemLog> log = debugOutputLog())
        log->write(message);
}

void KesDebugOutputLogger::logMessage(const QString &message) const
{
    if (debugOutputEnabled())
        writeDebugOutputMessage(message);
}

void KesDebugOutputLogger::logMessageFormat(const QString &format, const QVariantList &arguments) const
{
    if (debugOutputEnabled())
        writeDebugOutputMessage(platform::formatString(format, arguments));
}

void KesDebugOutputLogger::printMessage(const QString &message) const
{
    logMessage(message);
}
