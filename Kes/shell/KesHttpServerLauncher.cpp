#include "Kes/shell/KesHttpServerLauncher.h"

#include "XVKit/XVLog.h"

#include <limits>

std::shared_ptr<KesHttpServer> KesHttpServerLauncher::startHttpServer(quint16 firstPort, int portCount)
{
    for (int i = 0; i < portCount; ++i) {
        const int port = int(firstPort) + i;
        if (port > std::numeric_limits<quint16>::max())
            break;
        auto server = std::make_shared<KesHttpServer>(quint16(port));
        if (server->start()) {
            // Said once, so that a user or a tool can find the server (the port depends on which were free).
            XVLogInfo(QStringLiteral("Local server listening on port %@ (http://127.0.0.1:%@/health)"),
                      QString::number(server->port()), QString::number(server->port()));
            return server;
        }
    }
    XVLogError(QStringLiteral("Failed to start HTTP server"));
    return nullptr;
}
