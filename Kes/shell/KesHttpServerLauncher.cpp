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
        if (server->start())
            return server;
    }
    XVLogError(QStringLiteral("Failed to start HTTP server"));
    return nullptr;
}
