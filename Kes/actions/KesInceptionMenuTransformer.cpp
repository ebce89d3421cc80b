#include "Kes/actions/KesInceptionMenuTransformer.h"

#include "Kes/actions/core/KesMenuAction.h"
#include "Kes/actions/core/KesMenuSection.h"
#include "Kes/actions/services/KesJavaScriptService.h"
#include "Kes/capture/KesEvent.h"
#include "Kes/capture/KesIntel.h"
#include "Kes/extensions/KesExtensionParser.h"
#include "Kes/extensions/KesPackage.h"
#include "Kes/extensions/KesPackageInstallContext.h"
#include "Kes/extensions/KesPackageLoadResult.h"
#include "Kes/popup/KesIcon.h"
#include "Kes/shell/core/KesConstants.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"
#include "XVKit/XVStringUtils.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>

namespace {

constexpr qsizetype kMaxErrorLength = 60;
// Install methods of the install context: 2 is a snippet.
constexpr qint32 kSnippetInstallMethod = 2;

} // namespace

KesInceptionMenuTransformer::KesInceptionMenuTransformer(KesExtensionsInstallerPtr installCoordinator)
    : m_installCoordinator(std::move(installCoordinator))
{}

QString KesInceptionMenuTransformer::identifier() const
{
    return QStringLiteral("app.kestrix.transformer.") + QStringLiteral("inception");
}

quint64 KesInceptionMenuTransformer::maximumSnippetLength()
{
    return KesConstants::unsignedIntegerNamed(QStringLiteral("MaxSnippetLength"));
}

QString KesInceptionMenuTransformer::displayMessageForErrorMessage(const QString &message)
{
    static const QRegularExpression errorName(QStringLiteral("\\b[A-Z][A-Za-z]*Error: "));
    const QRegularExpressionMatch match = errorName.match(message);
    return match.hasMatch() ? message.mid(match.capturedStart()) : message;
}

KesResolvedMenuNodeList
KesInceptionMenuTransformer::resolvedMenuNodesByPrependingError(const KesErrorPtr &error,
                                                                const KesResolvedMenuNodeList &nodes)
{
    QString message = displayMessageForErrorMessage(error ? error->localizedDescription() : QString());
    if (message.size() > kMaxErrorLength)
        message = message.left(kMaxErrorLength) + QStringLiteral("…");
    return resolvedMenuNodesByPrependingMessage(message, nodes);
}

KesResolvedMenuNodeList
KesInceptionMenuTransformer::resolvedMenuNodesByPrependingMessage(const QString &message,
                                                                  const KesResolvedMenuNodeList &nodes)
{
    const QString firstLine = message.section(QLatin1Char('\n'), 0, 0);
    XVLogInfo(QStringLiteral("%@"), firstLine);
    return prepending(
        std::make_shared<KesMenuAction>(firstLine, nullptr, nullptr, KesActionPerformer::Block()), nodes);
}

KesResolvedMenuNodeList KesInceptionMenuTransformer::prepending(const KesMenuNodePtr &node,
                                                                const KesResolvedMenuNodeList &nodes)
{
    const auto section = KesMenuSection::sectionWithChildren({node}, false);
    KesResolvedMenuNodeList result = nodes;
    result.insert(0, std::make_shared<KesResolvedMenuNode>(section, nullptr));
    return result;
}

KesResolvedMenuNodeList
KesInceptionMenuTransformer::transformResolvedMenuNodes(const KesResolvedMenuNodeList &nodes,
                                                        const std::shared_ptr<KesEvent> &event)
{
    if (!event)
        return nodes;
    const std::optional<QString> trimmed = KesIntel(event).trimmedText();
    const QString text = trimmed.value_or(QString());
    const quint64 limit = maximumSnippetLength();
    const qsizetype length = text.size();
    const QString candidate = text.left(qsizetype(std::min<quint64>(limit, quint64(length))));
    if (!KesPackage::isCandidateSnippetText(candidate))
        return nodes;
    if (quint64(length) > limit) {
        return resolvedMenuNodesByPrependingMessage(
            QCoreApplication::translate("KesInceptionMenuTransformer",
                                        "Snippet is too long (%1 chars; max %2)")
                .arg(length)
                .arg(limit),
            nodes);
    }
    KesErrorPtr error;
    const KesPackageLoadResultPtr loaded = KesPackage::loadFromText(candidate, &error);
    if (!loaded || !loaded->package())
        return error ? resolvedMenuNodesByPrependingError(error, nodes) : nodes;
    // The static part only: the header's configuration and name, never the module.
    const KesExtensionDescriptorPtr descriptor = KesExtensionParser::staticDescriptorFromPackage(
        loaded->package(), loaded->packageName(), KesSignaturePolicyStrict, &error);
    if (!descriptor || descriptor->localizedName().isEmpty()) {
        if (!error)
            return nodes;
        XVLogError(QStringLiteral("Error creating extension candidate: %@"), error->localizedDescription());
        return resolvedMenuNodesByPrependingError(error, nodes);
    }
    if (!descriptor->jsObjectRef() &&
        !KesJavaScriptService::checkRootScriptInDescriptor(descriptor, loaded->package(), &error)) {
        XVLogError(QStringLiteral("Error checking snippet script: %@"),
                   error ? error->localizedDescription() : QString());
        return resolvedMenuNodesByPrependingError(error, nodes);
    }
    const std::weak_ptr<KesExtensionsInstaller> weakInstaller = m_installCoordinator;
    const KesPackageLoadResultPtr package = loaded;
    auto install = [weakInstaller, package, installBlock = m_installBlock] {
        XVWarpToMain([weakInstaller, package, installBlock] {
            const KesPackageInstallContextPtr context = KesPackageInstallContext::contextWithInstallMethod(
                kSnippetInstallMethod, QString(), package->packageName());
            if (installBlock) {
                installBlock(package->package(), context);
                return;
            }
            if (const KesExtensionsInstallerPtr installer = weakInstaller.lock())
                installer->installExtensionFromPackage(package->package(), context);
        });
    };
    auto button = std::make_shared<KesMenuAction>(
        QCoreApplication::translate("KesInceptionMenuTransformer", "Install \"%1\"")
            .arg(descriptor->localizedName()),
        KesIcon::icon(QStringLiteral("symbol:plus")), nullptr, std::move(install));
    button->setPresentationMode(3);
    return prepending(button, nodes);
}
