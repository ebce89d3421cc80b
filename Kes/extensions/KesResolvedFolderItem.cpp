#include "Kes/extensions/KesResolvedFolderItem.h"

KesResolvedFolderItem::KesResolvedFolderItem(const QString &layoutItemIdentifier, const QString &displayName,
                                             std::shared_ptr<const KesIcon> displayIcon,
                                             const QString &nameOverride,
                                             const QString &iconSpecifierOverride, const QString &colorKey,
                                             qint32 presentationMode, bool presentationCommandsEnabled,
                                             const QList<KesResolvedLayoutItemPtr> &children)
    : KesResolvedLayoutItem(layoutItemIdentifier, kFolderKind, displayName, std::move(displayIcon),
                            nameOverride, iconSpecifierOverride, colorKey, presentationMode,
                            presentationCommandsEnabled),
      m_children(children)
{
    m_children.removeAll(nullptr);
}
