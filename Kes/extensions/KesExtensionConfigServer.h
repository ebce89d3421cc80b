#pragma once

// The route "parse_config" of the local HTTP server, for developer tools on this machine: parses the
// extension package found at a path and answers its configuration as JSON (the validated configuration,
// what the program derives from it and its summary), without installing anything.
//
// It exists only with the setting EnableTestServer, and it answers only a request that carries the
// launch's token in the header "X-Kestrix-Token" (403 otherwise) and comes from a loopback address
// whatever HttpServerAllInterfaces says: a web page cannot read the token, and another machine cannot
// reach the route. The token is random per launch and written to a file only the user can read, beside
// the single-instance lock. Only the static part of the parser runs: a package's own script is never run
// on request. The route runs on the main thread and keeps no state besides its token.

#include "Kes/extensions/KesExtensionDescriptor.h"
#include "Kes/extensions/KesHttpRequestHandling.h"
#include "Kes/extensions/KesPackageLoadResult.h"
#include "Platform/foundation/KesError.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class KesHttpServer;

class KesExtensionConfigServer : public KesHttpRequestHandling {
public:
    static inline const QString kRouteName = QStringLiteral("parse_config");
    static inline const QString kTokenHeader = QStringLiteral("X-Kestrix-Token");
    /// The token file's name in the runtime directory.
    static inline const QString kTokenFileName = QStringLiteral("com.harrowind.kestrix.parse_config.token");

    /// token: what a request must send; an empty one refuses every request.
    explicit KesExtensionConfigServer(QByteArray token);

    /// Makes a fresh token, writes it to the token file in the directory (mode 0600, replacing an earlier
    /// one) and registers the route as a main-thread, loopback-only route. Nothing is registered when the
    /// file cannot be written; false then.
    static bool registerWithServer(KesHttpServer &server, const QString &runtimeDirectory);
    /// 32 random bytes as lowercase hexadecimal.
    static QByteArray makeToken();
    /// Writes the token to the file only the user may read: never through a link, never into a file that
    /// someone else made.
    static bool writeTokenFile(const QString &path, const QByteArray &token);

    std::optional<QVariantMap> handleHttpRequestUrl(const QUrl &url, const QString &method,
                                                    const QVariantMap &headers,
                                                    const QByteArray &body) override;

    /// A folder, a "kestrixextz" zip archive or a snippet file; null with the error.
    static KesPackageLoadResultPtr packageFromPackageURL(const QUrl &url, KesErrorPtr *error);
    /// The nine derived values of the answer.
    static QVariantMap processedConfigForDescriptor(const KesExtensionDescriptor &descriptor);

private:
    QByteArray m_token;
};
