#pragma once

// A folder of the layout with its resolved children in layout order (only those that resolved: a folder
// left with none is not made at all).

#include "Kes/extensions/KesResolvedLayoutItem.h"

#include <QList>

class KesResolvedFolderItem : public KesResolvedLayoutItem {
public:
    KesResolvedFolderItem(const QString &layoutItemIdentifier, const QString &displayName,
                          std::shared_ptr<const KesIcon> displayIcon, const QString &nameOverride,
                          const QString &iconSpecifierOverride, const QString &colorKey,
                          qint32 presentationMode, bool presentationCommandsEnabled,
                          const QList<KesResolvedLayoutItemPtr> &children);

    const QList<KesResolvedLayoutItemPtr> &children() const { return m_children; }

private:
    QList<KesResolvedLayoutItemPtr> m_children;
};
