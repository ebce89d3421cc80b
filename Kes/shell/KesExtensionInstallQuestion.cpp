#include "Kes/shell/KesExtensionInstallQuestion.h"

#include "Kes/extensions/KesPackageSignatureResult.h"
#include "Platform/foundation/StringFormat.h"

#include <QStringList>

namespace {

KesPackageSignatureResultPtr verifiedSignature(const KesExtensionDescriptorPtr &descriptor)
{
    const KesPackageSignatureResultPtr signature = descriptor ? descriptor->signatureResult() : nullptr;
    return signature && signature->isVerified() ? signature : nullptr;
}

QString joined(const QStringList &items)
{
    if (items.size() < 2)
        return items.value(0);
    return QStringList(items.mid(0, items.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           items.last();
}

QString capitalized(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

/// "Signed by Harrowind Software, version 1.4. It asks to ..." for one package.
QString packageDescription(const KesExtensionDescriptorPtr &descriptor)
{
    return platform::format(QStringLiteral("%@, %@. %@"),
                            capitalized(KesExtensionInstallQuestion::signatureDescription(descriptor)),
                            KesExtensionInstallQuestion::versionDescription(descriptor),
                            KesExtensionInstallQuestion::accessDescription(descriptor));
}

} // namespace

QString KesExtensionInstallQuestion::signatureDescription(const KesExtensionDescriptorPtr &descriptor)
{
    const KesPackageSignatureResultPtr signature = verifiedSignature(descriptor);
    if (!signature)
        return QStringLiteral("not signed");
    // The first key signs with a weaker scheme; the user may want to know which one vouches.
    return signature->sigId() == 1 ? QStringLiteral("signed by Harrowind Software (older key)")
                                   : QStringLiteral("signed by Harrowind Software");
}

QString KesExtensionInstallQuestion::accessDescription(const KesExtensionDescriptorPtr &descriptor)
{
    QStringList wants;
    if (descriptor && descriptor->hasNetworkEntitlement())
        wants << QStringLiteral("send and receive data over the internet");
    if (descriptor && descriptor->hasScriptEntitlement())
        wants << QStringLiteral("run scripts and programs on this computer");
    if (descriptor && descriptor->hasDynamicEntitlement())
        wants << QStringLiteral("make up its actions with its own code while it runs");
    if (wants.isEmpty())
        return QStringLiteral("It asks for no special access.");
    return platform::format(QStringLiteral("It asks to %@."), joined(wants));
}

QString KesExtensionInstallQuestion::versionDescription(const KesExtensionDescriptorPtr &descriptor)
{
    const KesPackageSignatureResultPtr signature = verifiedSignature(descriptor);
    const QVariant version =
        signature ? signature->sigData().value_or(QVariantMap()).value(QStringLiteral("version"))
                  : QVariant();
    const QString text = version.typeId() == QMetaType::QString || version.typeId() == QMetaType::Double ||
                                 version.typeId() == QMetaType::LongLong || version.typeId() == QMetaType::Int
                             ? version.toString()
                             : QString();
    return text.isEmpty() ? QStringLiteral("no version")
                          : platform::format(QStringLiteral("version %@"), text);
}

bool KesExtensionInstallQuestion::signedBySameKey(const KesExtensionDescriptorPtr &a,
                                                  const KesExtensionDescriptorPtr &b)
{
    const KesPackageSignatureResultPtr first = verifiedSignature(a);
    const KesPackageSignatureResultPtr second = verifiedSignature(b);
    return first && second && first->sigId() == second->sigId();
}

KesAlertQuestion KesExtensionInstallQuestion::unsignedExtension(const KesExtensionDescriptorPtr &descriptor)
{
    const QString name = descriptor ? descriptor->localizedName() : QString();
    return {QStringLiteral("Unsigned Extension"),
            platform::format(
                QStringLiteral("\"%@\" is not signed by Harrowind Software. Only install this extension "
                               "if you got it from a source you trust.\n\n%@"),
                name, accessDescription(descriptor)),
            platform::format(QStringLiteral("Install \"%@\""), name), QStringLiteral("Don't Install")};
}

KesAlertQuestion KesExtensionInstallQuestion::syncedExtension(const KesExtensionDescriptorPtr &descriptor,
                                                              const QString &machineName,
                                                              const QString &machineIdentifier)
{
    const QString name = descriptor ? descriptor->localizedName() : QString();
    const bool isSigned = verifiedSignature(descriptor) != nullptr;
    // Enough of the identifier to tell the machines of one folder apart.
    const QString machine =
        !machineName.isEmpty() ? platform::format(QStringLiteral("another machine (\"%@\")"), machineName)
        : !machineIdentifier.isEmpty()
            ? platform::format(QStringLiteral("another machine (%@)"), machineIdentifier.left(6))
            : QStringLiteral("another machine");
    const QString arrival = platform::format(
        QStringLiteral(
            "\"%@\" was installed on %@ that shares your sync folder, and has not run on this one. "),
        name, machine);
    const QString trust =
        isSigned
            ? platform::format(QStringLiteral("It is %@."), signatureDescription(descriptor))
            : platform::format(QStringLiteral("\"%@\" is not signed by Harrowind Software. Only install this "
                                              "extension if you got it from a source you trust."),
                               name);
    return {isSigned ? QStringLiteral("Install Extension?") : QStringLiteral("Unsigned Extension"),
            arrival + trust + QStringLiteral("\n\n") + accessDescription(descriptor),
            platform::format(QStringLiteral("Install \"%@\""), name), QStringLiteral("Don't Install")};
}

KesAlertQuestion KesExtensionInstallQuestion::installFromSource(const KesExtensionDescriptorPtr &descriptor,
                                                                const QString &source)
{
    (void)source;
    const QString name = descriptor ? descriptor->localizedName() : QString();
    return {QStringLiteral("Install Extension?"),
            platform::format(QStringLiteral("A web page or another program asks Kestrix to install \"%@\". "
                                            "Install it only if you trust where it came from.\n\n%@. %@"),
                             name, capitalized(signatureDescription(descriptor)),
                             accessDescription(descriptor)),
            QStringLiteral("Install"), QStringLiteral("Don't Install")};
}

KesAlertQuestion KesExtensionInstallQuestion::replaceExtension(const KesExtensionDescriptorPtr &candidate,
                                                               const KesExtensionDescriptorPtr &installed,
                                                               const QString &installedOrigin)
{
    return {
        QStringLiteral("Replace Extension?"),
        platform::format(QStringLiteral("\"%@\" is already installed (%@). The new package would take "
                                        "over its actions, options and secrets.\n\nInstalled: %@\nNew: %@"),
                         candidate ? candidate->localizedName() : QString(), installedOrigin,
                         packageDescription(installed), packageDescription(candidate)),
        QStringLiteral("Replace"), QStringLiteral("Don't Replace")};
}
