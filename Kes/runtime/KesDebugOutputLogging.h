#pragma once

// Where a runtime host's debug output goes: plain messages, and formats ("%@"-style) whose arguments are
// formatted only when the output is on.

#include "Platform/foundation/StringFormat.h"

#include <QString>
#include <QVariantList>

#include <utility>

class KesDebugOutputLogging {
public:
    virtual ~KesDebugOutputLogging();

    virtual void logMessage(const QString &message) const = 0;
    virtual void logMessageFormat(const QString &format, const QVariantList &arguments) const = 0;

    /// logMessageFormat with the arguments as the format function takes them.
    template <typename... Args> void logFormat(const QString &format, Args &&...args) const
    {
        logMessageFormat(format, QVariantList{platform::detail::toFormatArg(std::forward<Args>(args))...});
    }
};
