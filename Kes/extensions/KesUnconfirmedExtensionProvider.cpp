#include "Kes/extensions/KesUnconfirmedExtensionProvider.h"

#include "Kes/actions/core/KesMenuAction.h"
#include "Kes/extensions/KesResolvedActionItem.h"
#include "Kes/shell/core/KesdPackage.h"

QString KesUnconfirmedExtensionProvider::attentionTip()
{
    return QStringLiteral("Needs your confirmation before it runs on this computer");
}

KesUnconfirmedExtensionProvider::KesUnconfirmedExtensionProvider(std::shared_ptr<KesdPackage> row,
                                                                 KesExtensionDescriptorPtr descriptor,
                                                                 KesExtensionPtr extension,
                                                                 ConfirmationRequest request)
    : m_row(std::move(row)), m_descriptor(std::move(descriptor)), m_extension(std::move(extension)),
      m_request(std::move(request))
{}

QString KesUnconfirmedExtensionProvider::identifier() const
{
    return m_row ? m_row->identifier() : QString();
}

QString KesUnconfirmedExtensionProvider::localizedName() const
{
    const QString name = m_descriptor ? m_descriptor->localizedName() : QString();
    return name.isEmpty() ? identifier() : name;
}

std::shared_ptr<const KesIcon> KesUnconfirmedExtensionProvider::icon() const
{
    return m_extension ? m_extension->extensionIcon() : nullptr;
}

qint32 KesUnconfirmedExtensionProvider::declaredPresentationMode() const
{
    return m_extension ? m_extension->declaredPresentationMode() : 0;
}

QString KesUnconfirmedExtensionProvider::declaredColor() const
{
    return m_extension ? m_extension->declaredColor() : QString();
}

QString KesUnconfirmedExtensionProvider::contentDigest() const
{
    return m_row ? m_row->digest() : QString();
}

void KesUnconfirmedExtensionProvider::menuNodesForResolvedActionItem(
    const std::shared_ptr<KesResolvedActionItem> &item, const std::shared_ptr<KesEvent> &,
    MenuNodesCompletion completion) const
{
    if (!completion)
        return;
    const QString title = item && !item->displayName().isEmpty() ? item->displayName() : localizedName();
    auto action = std::make_shared<KesMenuAction>(title, item ? item->displayIcon() : icon(), nullptr,
                                                  [request = m_request, identifier = identifier()] {
                                                      if (request)
                                                          request(identifier);
                                                  });
    action->setAttentionTip(attentionTip());
    completion({action});
}
