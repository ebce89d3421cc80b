#pragma once

// Starts the program's local HTTP server at launch: on the first port of its range that can be bound.
// The application delegate keeps the server it answers and stops it when the program terminates.

#include "Kes/extensions/KesHttpServer.h"

#include <memory>

constexpr quint16 KesHttpServerFirstPort = 58906;
constexpr int KesHttpServerPortCount = 10;

class KesHttpServerLauncher {
public:
    KesHttpServerLauncher() = delete;

    /// Tries the ports from firstPort upward, portCount of them, and answers the first server that
    /// started. When none did, logs "Failed to start HTTP server" and answers null; the program runs on
    /// without the server.
    static std::shared_ptr<KesHttpServer> startHttpServer(quint16 firstPort = KesHttpServerFirstPort,
                                                          int portCount = KesHttpServerPortCount);
};
