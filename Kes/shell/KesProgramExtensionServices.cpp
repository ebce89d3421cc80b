#include "Kes/shell/KesProgramExtensionServices.h"

#include "Kes/actions/KesProvidedMenuNodeConverter.h"
#include "Kes/extensions/KesExtension.h"
#include "Kes/extensions/KesResolvedActionItem.h"
#include "Kes/popup/KesIcon.h"
#include "Kes/shell/KesRequirementFlags.h"
#include "Kes/shell/core/KesErrors.h"
#include "XVKit/XVLog.h"

KesActionProviderFlagsPtr KesProgramExtensionServices::actionFlags(const QVariantMap &dictionary,
                                                                   const KesActionProviderFlagsPtr &baseFlags,
                                                                   const KesExtension &,
                                                                   KesErrorPtr *error) const
{
    QString message;
    KesActionProviderFlagsPtr flags =
        KesRequirementFlags::flagsWithDictionary(dictionary, baseFlags, &message);
    if (!flags)
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("%@"), message));
    return flags;
}

std::shared_ptr<const KesIcon>
KesProgramExtensionServices::iconFromConfig(const QVariantMap &config, const KesExtension &loadingExtension,
                                            const QString &title) const
{
    KesIcon::Ptr icon = KesIcon::iconFromConfig(config, loadingExtension.weak_from_this().lock());
    if (icon && !title.isNull())
        icon->setTitle(title);
    return icon;
}

KesRuntimeHostPtr
KesProgramExtensionServices::runtimeHostForItem(const std::shared_ptr<KesResolvedActionItem> &item) const
{
    std::lock_guard lock(m_mutex);
    return m_hostLookup ? m_hostLookup(item) : nullptr;
}

QList<std::shared_ptr<KesMenuNode>>
KesProgramExtensionServices::menuNodes(const QList<KesProvidedMenuNodePtr> &nodes) const
{
    Converter converter;
    {
        std::lock_guard lock(m_mutex);
        converter = m_converter;
        if (!converter && !m_loggedMissingConverter) {
            m_loggedMissingConverter = true;
            XVLogError(QStringLiteral("No menu model to convert %@ provided menu nodes"),
                       QString::number(nodes.size()));
        }
    }
    return converter ? converter(nodes) : QList<std::shared_ptr<KesMenuNode>>();
}

std::shared_ptr<KesExtensionImplementation> KesProgramExtensionServices::configDeclaredImplementation(
    const QVariantMap &, const std::shared_ptr<const KesExtension> &, KesErrorPtr *error) const
{
    KesSetErrorOut(error,
                   KesMakeError(nullptr, QStringLiteral("Config-declared actions are not available yet.")));
    return nullptr;
}

void KesProgramExtensionServices::setMenuNodeConverter(Converter converter)
{
    std::lock_guard lock(m_mutex);
    m_converter = std::move(converter);
}

void KesProgramExtensionServices::setHostLookup(HostLookup lookup)
{
    std::lock_guard lock(m_mutex);
    m_hostLookup = std::move(lookup);
}

void KesProgramExtensionServices::useMenuModel()
{
    setHostLookup(
        [](const std::shared_ptr<KesResolvedActionItem> &item) -> KesRuntimeHostPtr { return item; });
    setMenuNodeConverter([](const QList<KesProvidedMenuNodePtr> &nodes) {
        return KesProvidedMenuNodeConverter::menuNodesWithProvidedMenuNodes(nodes);
    });
}
