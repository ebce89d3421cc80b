#include "Kes/shell/KesOpenRequestRouter.h"

#include "Kes/shell/core/KesConfig.h"
#include "Kes/shell/core/KesConfigChanges.h"
#include "XVKit/XVConfig.h"
#include "XVKit/XVDataEncoding.h"
#include "XVKit/XVExtensions.h"
#include "XVKit/XVLog.h"

#include "Platform/foundation/StringFormat.h"
#include "Platform/plist/PropertyList.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

namespace {

const QString kScheme = QStringLiteral("kestrix");

} // namespace

KesOpenRequestRouter::KesOpenRequestRouter(std::shared_ptr<KesAlerts> alerts,
                                           std::shared_ptr<KesExtensionsInstalling> installer,
                                           std::shared_ptr<KesAuthCallbackHandling> authCoordinator)
    : m_alerts(std::move(alerts)), m_installer(std::move(installer)),
      m_authCoordinator(std::move(authCoordinator))
{}

std::function<void()> KesOpenRequestRouter::takeDelayBlockAtWindowReady()
{
    m_windowReady = true;
    return std::exchange(m_delayBlock, nullptr);
}

KesFileKind KesOpenRequestRouter::fileKindForURL(const QUrl &url)
{
    if (!url.isLocalFile())
        return KesFileKind::None;
    QString path = url.toLocalFile();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QString extension = QFileInfo(path).suffix();
    if (extension == QLatin1String("kestrixext"))
        return KesFileKind::ExtensionFolder;
    if (extension == QLatin1String("kestrixextz"))
        return KesFileKind::ZippedExtension;
    if (extension == QLatin1String("kestrixtxt"))
        return KesFileKind::SnippetFile;
    if (extension == KesConfig::configFileExtension())
        return KesFileKind::ConfigFile;
    const QString lower = extension.toLower();
    if (lower == QLatin1String("js") || lower == QLatin1String("ts") || lower == QLatin1String("yaml") ||
        lower == QLatin1String("yml"))
        return KesFileKind::SnippetFile;
    return KesFileKind::None;
}

void KesOpenRequestRouter::runOrDelay(std::function<void()> block)
{
    if (m_windowReady)
        block();
    else
        m_delayBlock = std::move(block); // only the last request before launch ends runs
}

void KesOpenRequestRouter::openURLs(const QList<QUrl> &urls)
{
    runOrDelay([this, urls] {
        for (const QUrl &url : urls) {
            switch (fileKindForURL(url)) {
            case KesFileKind::ExtensionFolder:
                installExtension(url);
                break;
            case KesFileKind::ZippedExtension:
                installZippedExtension(url);
                break;
            case KesFileKind::SnippetFile:
                installTextExtension(url);
                break;
            case KesFileKind::ConfigFile:
                installConfigFile(url);
                break;
            case KesFileKind::None:
                break;
            }
        }
    });
}

void KesOpenRequestRouter::handleURL(const QUrl &url)
{
    if (url.scheme() != kScheme)
        return;
    runOrDelay([this, url] { dispatchURL(url); });
}

void KesOpenRequestRouter::openArguments(const QList<QUrl> &urls)
{
    QList<QUrl> files;
    for (const QUrl &url : urls) {
        if (url.isLocalFile()) {
            files.append(url);
        } else {
            if (!files.isEmpty())
                openURLs(std::exchange(files, {}));
            handleURL(url);
        }
    }
    if (!files.isEmpty())
        openURLs(files);
}

void KesOpenRequestRouter::dispatchURL(const QUrl &url)
{
    const QString host = url.host();
    if (host == QLatin1String("callback")) {
        if (m_authCoordinator)
            m_authCoordinator->handleCallbackUrl(url);
    } else if (host == QLatin1String("install-zip")) {
        installZipDataFromURL(url);
    }
    // "launch" and any other host: starting the program was all.
}

void KesOpenRequestRouter::installZipDataFromURL(const QUrl &url)
{
    const QVariant item = XVExtensions::queryDictionary(url).value(QStringLiteral("data"));
    if (!item.isValid())
        return;
    const QString text = item.toString();
    // Base64 gives 3 bytes for every 4 characters; refuse before decoding anything too large.
    if (text.size() / 4 * 3 > MaxInstallZipBytes) {
        XVLogError(QStringLiteral("Refused an install-zip URL of %@ characters"),
                   QString::number(text.size()));
        return;
    }
    const std::optional<QByteArray> data = XVDataEncoding::xv_dataWithBase64String(text);
    // Text with nothing decodable gives no data worth a question.
    if (!data || data->isEmpty() || data->size() > MaxInstallZipBytes || !m_installer)
        return;
    // Any web page or local program can open this URL: the installer asks the user, naming the
    // extension it found, before it stores anything.
    m_installer->installExtensionFromZipData(*data);
}

bool KesOpenRequestRouter::installExtension(const QUrl &folderURL)
{
    return m_installer && m_installer->installExtensionFromFolderURL(folderURL);
}

void KesOpenRequestRouter::installTextExtension(const QUrl &fileURL)
{
    if (m_installer)
        m_installer->installExtensionFromTextURL(fileURL);
}

void KesOpenRequestRouter::installZippedExtension(const QUrl &fileURL)
{
    if (!m_installer)
        return;
    // The install may wait for the user's answer; the package goes once it lives in the program's store.
    m_installer->installExtensionFromZipURL(fileURL, [path = fileURL.toLocalFile()](bool installed) {
        if (installed)
            QFile::remove(path);
    });
}

void KesOpenRequestRouter::installConfigFile(const QUrl &fileURL)
{
    const QString path = fileURL.toLocalFile();
    const QVariant read = platform::PropertyList::readFile(path);
    const QVariant object = read.typeId() == QMetaType::QVariantMap ? read : QVariant();
    if (!m_alerts)
        return;
    const std::shared_ptr<KesAlerts> alerts = m_alerts;
    const auto notUpdated = [alerts, path](const QString &message) {
        alerts->showAlert(
            QStringLiteral("Configuration Not Updated"),
            platform::format(
                QStringLiteral("Kestrix did not update its configuration from the file '%@'. %@"), path,
                message));
    };
    QString message;
    const std::optional<QVariantMap> proposed = KesConfig::proposedConfiguration(object, &message);
    if (!proposed) {
        notUpdated(message);
        return;
    }
    // A downloaded file opens itself by its type: nothing of it applies before the user has seen what it
    // changes and agreed. The object read now is the one applied, whatever happens to the file meanwhile.
    QStringList changes = KesConfigChanges::describe(XVCurrentConfig(), *proposed);
    if (changes.isEmpty())
        changes << QStringLiteral("It changes nothing.");
    for (QString &change : changes)
        change.prepend(QStringLiteral("• "));
    const KesAlertQuestion question{
        QStringLiteral("Apply Configuration File?"),
        platform::format(
            QStringLiteral("The file '%@' would change Kestrix's configuration:\n\n%@\n\nApply it "
                           "only if you trust where it came from."),
            path, changes.join(QLatin1Char('\n'))),
        QStringLiteral("Apply"), QStringLiteral("Don't Apply")};
    alerts->ask(question, [alerts, object, path, notUpdated](bool confirmed) {
        if (!confirmed)
            return;
        QString failure;
        if (KesConfig::installConfigDictionary(object, &failure))
            alerts->showAlert(
                QStringLiteral("Configuration Updated"),
                platform::format(QStringLiteral("Kestrix updated its confguration from the file '%@'."),
                                 path));
        else
            notUpdated(failure);
    });
}
