#pragma once

// Limits of the program's HTTP client, read from the defaults store at every use.

#include <QString>
#include <QtGlobal>

inline const QString KesHttpMaxResponseBytesKey = QStringLiteral("HttpMaxResponseBytes");

class KesNetworkLimits {
public:
    KesNetworkLimits() = delete;

    /// Large enough for any icon, manifest, package or API answer; small enough that a hostile server
    /// cannot make the program hold gigabytes.
    static constexpr qint64 kDefaultMaxResponseBytes = 100 * 1024 * 1024;

    /// HttpMaxResponseBytes when it is a positive number, else kDefaultMaxResponseBytes.
    static qint64 maxResponseBytes();
};
