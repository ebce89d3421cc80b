#include "Kes/extensions/KesResolvedSeparatorItem.h"

KesResolvedSeparatorItem::KesResolvedSeparatorItem(const QString &layoutItemIdentifier, qint32 separatorStyle,
                                                   qint32 presentationMode)
    : KesResolvedLayoutItem(layoutItemIdentifier, kSeparatorKind, QStringLiteral(""), nullptr, QString(),
                            QString(), QString(), presentationMode, false),
      m_separatorStyle(separatorStyle)
{}
