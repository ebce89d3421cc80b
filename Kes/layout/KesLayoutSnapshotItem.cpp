/*
 * Stores the values of one list row as they are handed in, without checking or resolving any of
 * them, so whoever builds the snapshot must pass them ready for display.
 */
#include "Kes/layout/KesLayoutSnapshotItem.h"

// The tree has to be built from the leaves up, because the children are fixed here together with
// the other fields. Many neighbouring parameters share a type, so two swapped arguments compile
// without complaint; keep to the declared order.
KesLayoutSnapshotItem::KesLayoutSnapshotItem(QString identifier, qint32 kind, QString providerIdentifier,
                                             QString providerContentDigest, QString optionDigest,
                                             QString rawName, QString rawIcon, QString colorKey,
                                             QString displayName, std::shared_ptr<const KesIcon> displayIcon,
                                             qint32 presentationMode, qint32 separatorStyle,
                                             qint32 insertionPoint, bool presentationCommandsEnabled,
                                             bool templateAvailable, bool enabled,
                                             QList<KesLayoutSnapshotItemPtr> children)
    : m_identifier(std::move(identifier)), m_kind(kind), m_providerIdentifier(std::move(providerIdentifier)),
      m_providerContentDigest(std::move(providerContentDigest)), m_optionDigest(std::move(optionDigest)),
      m_rawName(std::move(rawName)), m_rawIcon(std::move(rawIcon)), m_colorKey(std::move(colorKey)),
      m_displayName(std::move(displayName)), m_displayIcon(std::move(displayIcon)),
      m_presentationMode(presentationMode), m_separatorStyle(separatorStyle),
      m_insertionPoint(insertionPoint), m_presentationCommandsEnabled(presentationCommandsEnabled),
      m_templateAvailable(templateAvailable), m_enabled(enabled), m_children(std::move(children))
{}
