#include "Kes/extensions/KesResolvedLayoutItem.h"

KesResolvedLayoutItem::KesResolvedLayoutItem(const QString &layoutItemIdentifier, qint32 kind,
                                             const QString &displayName,
                                             std::shared_ptr<const KesIcon> displayIcon,
                                             const QString &nameOverride,
                                             const QString &iconSpecifierOverride, const QString &colorKey,
                                             qint32 presentationMode, bool presentationCommandsEnabled)
    : m_layoutItemIdentifier(layoutItemIdentifier), m_kind(kind), m_displayName(displayName),
      m_displayIcon(std::move(displayIcon)), m_nameOverride(nameOverride),
      m_iconSpecifierOverride(iconSpecifierOverride), m_colorKey(colorKey),
      m_presentationMode(presentationMode), m_presentationCommandsEnabled(presentationCommandsEnabled)
{}

KesResolvedLayoutItem::~KesResolvedLayoutItem() = default;
