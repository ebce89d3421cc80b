#pragma once

// The one call through which the program writes a diagnostic line to the system log:
// "[<label>] <source name>: <message>". Callable from any thread; shares no changing state.

#include "Platform/foundation/StringFormat.h"

#include <QString>

#include <utility>

/// Lines whose level is above this are not written; no operation changes it.
constexpr int XVLogThreshold = 2;

namespace xvkit::detail {
/// Builds the line from an already formatted message and writes it as it stands.
void writeLogLine(const QString &label, const char *sourcePath, const QString &message);
} // namespace xvkit::detail

/// Writes the formatted message when the format is not null and the level is at most XVLogThreshold.
/// A null label or source path prints as "(null)".
template <typename... Args>
void XVLog(const QString &label, int level, const char *sourcePath, const QString &format, Args &&...args)
{
    if (format.isNull() || level > XVLogThreshold)
        return;
    xvkit::detail::writeLogLine(label, sourcePath, platform::format(format, std::forward<Args>(args)...));
}

#define XVLogError(fmt, ...) XVLog(QStringLiteral("ERROR"), 0, __FILE__, fmt __VA_OPT__(, ) __VA_ARGS__)
#define XVLogInfo(fmt, ...) XVLog(QStringLiteral("INFO"), 0, __FILE__, fmt __VA_OPT__(, ) __VA_ARGS__)
