#include "Kes/extensions/KesBuiltinsRegistry.h"

#include "Kes/actions/provider/KesActionProviderIdentifiers.h"
#include "XVKit/XVLog.h"

KesBuiltinsRegistry::KesBuiltinsRegistry() : KesBuiltinsRegistry(manifest()) {}

KesBuiltinsRegistry::KesBuiltinsRegistry(const QStringList &manifest)
{
    loadProviders(manifest);
}

QStringList KesBuiltinsRegistry::defaultProviderOrder()
{
    return {QStringLiteral("spelling"),   QStringLiteral("search"), QStringLiteral("openlink"),
            QStringLiteral("cut"),        QStringLiteral("copy"),   QStringLiteral("paste"),
            QStringLiteral("revealfile"), QStringLiteral("lookup")};
}

QStringList KesBuiltinsRegistry::manifest()
{
    return {QStringLiteral("Spelling.js"), QStringLiteral("Cut.js"),       QStringLiteral("Copy.js"),
            QStringLiteral("Paste.js"),    QStringLiteral("Search.js"),    QStringLiteral("Dictionary.js"),
            QStringLiteral("OpenLink.js"), QStringLiteral("RevealFile.js")};
}

void KesBuiltinsRegistry::loadProviders(const QStringList &manifest)
{
    const QStringList order = defaultProviderOrder();
    for (const QString &resource : manifest) {
        KesErrorPtr error;
        std::shared_ptr<KesBundledBuiltinExtension> builtin =
            KesBundledBuiltinExtension::extensionWithSnippetResource(resource, &error);
        if (!builtin) {
            XVLogError(QStringLiteral("Failed to load bundled built-in %@: %@"), resource,
                       error ? error->localizedDescription() : QString());
            continue;
        }
        const QString identifier = builtin->identifier();
        const QString name = KesActionProviderIdentifiers::builtInNameForIdentifier(identifier);
        // A second resource with the same identifier would shadow the first; it is left out the same way.
        if (name.isEmpty() || !order.contains(name) || m_providersByIdentifier.contains(identifier)) {
            XVLogError(QStringLiteral("Bundled built-in %@ declares identifier '%@', which is not one of the "
                                      "built-ins in defaultProviderOrder."),
                       resource, identifier);
            continue;
        }
        m_allProviders.append(builtin);
        m_providersByIdentifier.insert(identifier, builtin);
    }
}

KesActionProviderPtr KesBuiltinsRegistry::providerWithIdentifier(const QString &identifier) const
{
    return m_providersByIdentifier.value(identifier);
}

QList<KesActionProviderPtr> KesBuiltinsRegistry::allProviders() const
{
    return {m_allProviders.begin(), m_allProviders.end()};
}
