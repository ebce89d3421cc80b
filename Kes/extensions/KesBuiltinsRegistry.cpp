#include "Kes/extensions/KesBuiltinsRegistry.h"

QStringList KesBuiltinsRegistry::defaultProviderOrder()
{
    return {QStringLiteral("spelling"),   QStringLiteral("search"), QStringLiteral("openlink"),
            QStringLiteral("cut"),        QStringLiteral("copy"),   QStringLiteral("paste"),
            QStringLiteral("revealfile"), QStringLiteral("lookup")};
}
