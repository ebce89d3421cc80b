#include "Kes/extensions/KesExtensionConfigServer.h"

#include "Kes/extensions/KesAuthCoordinator.h"
#include "Kes/extensions/KesExtensionParser.h"
#include "Kes/extensions/KesHttpServer.h"
#include "Kes/extensions/KesPackage.h"
#include "Kes/extensions/KesPackageSignatureResult.h"
#include "Kes/extensions/KesTamberStaticConfigLoader.h"
#include "Kes/extensions/KesTransform.h"
#include "Kes/runtime/KesJSHelper.h"
#include "Kes/shell/core/KesErrors.h"
#include "XVKit/XVExtensions.h"
#include "XVKit/XVLog.h"
#include "XVKit/XVStringTransform.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kPlain = QStringLiteral("text/plain");

QVariantMap answer(int status, const QString &body, const QString &contentType = kPlain)
{
    return {{QStringLiteral("status"), status},
            {QStringLiteral("body"), body},
            {QStringLiteral("contentType"), contentType}};
}

QVariant orNull(const QString &text)
{
    return text.isNull() ? QVariant::fromValue(nullptr) : QVariant(text);
}

QVariantMap dictionaryOrEmpty(const std::optional<QVariantMap> &value)
{
    return value.value_or(QVariantMap());
}

} // namespace

KesExtensionConfigServer::KesExtensionConfigServer(QByteArray token) : m_token(std::move(token)) {}

QByteArray KesExtensionConfigServer::makeToken()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes.toHex();
}

bool KesExtensionConfigServer::writeTokenFile(const QString &path, const QByteArray &token)
{
    const QByteArray native = QFile::encodeName(path);
    // A new file of our own every launch: an earlier one is removed first, and O_EXCL with O_NOFOLLOW
    // refuses whatever took its place meanwhile (a link, another user's file in a shared folder).
    if (::unlink(native.constData()) != 0 && errno != ENOENT)
        return false;
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    qsizetype written = 0;
    while (written < token.size()) {
        const ssize_t n =
            ::write(fd, token.constData() + written, static_cast<size_t>(token.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            ::unlink(native.constData());
            return false;
        }
        written += n;
    }
    return ::close(fd) == 0;
}

bool KesExtensionConfigServer::registerWithServer(KesHttpServer &server, const QString &runtimeDirectory)
{
    const QByteArray token = makeToken();
    const QString path = runtimeDirectory + QLatin1Char('/') + kTokenFileName;
    if (!writeTokenFile(path, token)) {
        XVLogError(QStringLiteral("Could not write the parse_config token to %@: the route stays off"), path);
        return false;
    }
    server.registerHandler(kRouteName, false, std::make_shared<KesExtensionConfigServer>(token), true);
    return true;
}

std::optional<QVariantMap> KesExtensionConfigServer::handleHttpRequestUrl(const QUrl &url,
                                                                          const QString &method,
                                                                          const QVariantMap &headers,
                                                                          const QByteArray &)
{
    const QVariant sent = headers.value(kTokenHeader);
    if (m_token.isEmpty() || sent.typeId() != QMetaType::QString ||
        !KesAuthCoordinator::constantTimeEquals(sent.toString(), QString::fromLatin1(m_token)))
        return answer(403, QStringLiteral("Forbidden"));
    if (method != u"GET")
        return answer(405, QStringLiteral("Method not allowed"));

    const QVariantMap query =
        KesTransform::dictionaryWithStandardizedKeys(XVExtensions::queryDictionary(url));
    const QVariant value = query.value(KesTransform::std(QStringLiteral("package path")));
    // The query parser decoded the value once already; the path is encoded once more, with "+" for spaces.
    const QString path =
        value.typeId() == QMetaType::QString ? XVStringTransform::urlDecode(value.toString()) : QString();
    if (path.isEmpty())
        return answer(400, QStringLiteral("No 'package path' supplied"));

    KesErrorPtr error;
    const KesPackageLoadResultPtr loaded = packageFromPackageURL(QUrl::fromLocalFile(path), &error);
    if (!loaded) {
        return answer(400, QStringLiteral("Failed to load package from path '%1' (%2)")
                               .arg(path, KesErrorChainDescription(error)));
    }
    // The static part only: a package's own script never runs on request.
    const KesExtensionDescriptorPtr descriptor = KesExtensionParser::staticDescriptorFromPackage(
        loaded->package(), loaded->packageName(), KesSignaturePolicyTolerant, false, &error);
    if (!descriptor) {
        return answer(400, QStringLiteral("Failed to load config from path '%1' (%2)")
                               .arg(path, KesErrorChainDescription(error)));
    }
    const QVariantMap config = descriptor->config();
    const QVariantMap summary = dictionaryOrEmpty(KesJSHelper::callDictionaryFunction(
        QStringLiteral("extractSummary"), KesTamberStaticConfigLoader::kModule, {config}));
    const QVariantMap whole{{QStringLiteral("config"), config},
                            {QStringLiteral("processedConfig"), processedConfigForDescriptor(*descriptor)},
                            {QStringLiteral("summarizedConfig"), summary}};
    const QString json =
        KesJSHelper::callStringFunction(QString(), QStringLiteral("fast-json-stable-stringify"), {whole});
    QVariantMap response{{QStringLiteral("status"), 200},
                         {QStringLiteral("contentType"), QStringLiteral("application/json")}};
    if (!json.isNull())
        response.insert(QStringLiteral("body"), json);
    return response;
}

KesPackageLoadResultPtr KesExtensionConfigServer::packageFromPackageURL(const QUrl &url, KesErrorPtr *error)
{
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    if (info.isDir())
        return KesPackage::loadFromFolderURL(url, error);
    if (!info.isFile()) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("No package found at %@"), path));
        return nullptr;
    }
    if (info.suffix() == u"kestrixextz")
        return KesPackage::loadFromZipURL(url, error);
    QFile file(path);
    QString text;
    if (file.open(QIODevice::ReadOnly))
        text = KesTamberStaticConfigLoader::decodeConfigText(file.readAll());
    if (text.isNull()) {
        const KesErrorPtr reason = KesMakeError(
            nullptr, file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("Not text"));
        KesSetErrorOut(error, KesMakeError(reason, QStringLiteral("Could not read file '%@'."), path));
        return nullptr;
    }
    return KesPackage::loadFromText(text, info.suffix(), error);
}

QVariantMap KesExtensionConfigServer::processedConfigForDescriptor(const KesExtensionDescriptor &descriptor)
{
    const KesPackageSignatureResultPtr signature = descriptor.signatureResult();
    return {
        {QStringLiteral("canonicalName"), orNull(descriptor.canonicalName())},
        {QStringLiteral("entitlements"), QVariant(descriptor.entitlements()).toList()},
        {QStringLiteral("hasDynamicEntitlement"), descriptor.hasDynamicEntitlement()},
        {QStringLiteral("hasNetworkEntitlement"), descriptor.hasNetworkEntitlement()},
        {QStringLiteral("hasValidSignature"), signature && signature->isVerified()},
        {QStringLiteral("identifier"), orNull(descriptor.identifier())},
        {QStringLiteral("localizedName"), orNull(descriptor.localizedName())},
        {QStringLiteral("requiredMacOSVersion"), orNull(descriptor.requiredMacOSVersion())},
        {QStringLiteral("requiredSoftwareVersion"), descriptor.requiredSoftwareVersion()},
    };
}
