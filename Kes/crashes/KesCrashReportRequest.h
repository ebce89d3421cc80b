#pragma once

// The upload request of one crash report: a POST of the report file to "<server>/reportCrash" with the
// report's identity, the install identifier and the signing records in headers, in a fixed order.

#include "Kes/runtime/KesNetworkTransfer.h"

#include <QString>
#include <QUrl>

class KesCrashReportRequest {
public:
    KesCrashReportRequest() = delete;

    /// The request for the report identifier, without its body (the uploader reads the file). Reads the
    /// current signing record and the stored ones of the sidecar folder each time.
    static KesNetworkRequest prepare(const QString &identifier, const QUrl &server,
                                     const QString &sidecarFolder);
    /// The server of the setting "CrashReportServer": https, or http to a loopback address (tests); an
    /// empty URL when the setting names anything else.
    static QUrl configuredServer();
    /// Whether reports may go to the URL: https, or http to 127.0.0.1, ::1 or localhost.
    static bool isAllowedServer(const QUrl &server);

    static constexpr qint64 kTimeoutMs = 30'000;
};
