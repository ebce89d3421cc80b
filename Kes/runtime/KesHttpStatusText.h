#pragma once

// The status text scripts see for an HTTP status: "<code> (<reason phrase>)", from one fixed table of
// lower-case reason phrases, so the text never depends on the server's own status line or the locale.

#include <QString>

class KesHttpStatusText {
public:
    KesHttpStatusText() = delete;

    /// The phrase of the code ("not found"); for a code the table lacks, the phrase of its class
    /// ("informational", "success", "redirected", "client error", "server error"), else "unknown".
    static QString reasonPhrase(int code);
    /// "404 (not found)".
    static QString statusText(int code);
};
