#pragma once

// The local server's route "icon": GET /icon?specifier=...&height=...&color=rrggbb[aa]&fast answers the
// icon as a PNG, run through the PNG optimiser while IconServerOptimize is on and "fast" is not. Runs on
// the server's background threads: icons render, and loading icons are waited for, on the calling thread.

#include "Kes/extensions/KesHttpRequestHandling.h"
#include "Kes/popup/KesIcon.h"

class KesHttpServer;

class KesIconServer : public KesHttpRequestHandling {
public:
    /// How long a request waits for an icon that loads later before failing it with code 6.
    static constexpr int kWaitMilliseconds = 5000;
    static constexpr int kPollMilliseconds = 20;
    /// The wait now in force; tests shorten it (0 restores kWaitMilliseconds).
    static int waitMilliseconds();
    static void setWaitMillisecondsForTesting(int milliseconds);

    /// Registers a new route handler as "icon", background.
    static void registerWithServer(KesHttpServer &server);

    std::optional<QVariantMap> handleHttpRequestUrl(const QUrl &url, const QString &method,
                                                    const QVariantMap &headers,
                                                    const QByteArray &body) override;

    /// The icon of the specifier with the modifier source, waited for while it loads.
    static KesIcon::Ptr fetchIconForString(const QString &specifier, const QVariantMap &modifiers);
    static int httpStatusForIconErrorCode(qint64 code);
};
