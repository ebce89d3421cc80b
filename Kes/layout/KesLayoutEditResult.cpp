/*
 * Keeps the outcome of one applied edit by moving the four arguments into the members; nothing is
 * checked, so null values stay as given.
 */
#include "Kes/layout/KesLayoutEditResult.h"

KesLayoutEditResult::KesLayoutEditResult(std::shared_ptr<const KesLayoutSnapshot> snapshot,
                                         QString createdItemIdentifier, KesLayoutEditConstPtr inverseEdit,
                                         QStringList affectedItemIdentifiers)
    : m_snapshot(std::move(snapshot)), m_createdItemIdentifier(std::move(createdItemIdentifier)),
      m_inverseEdit(std::move(inverseEdit)), m_affectedItemIdentifiers(std::move(affectedItemIdentifiers))
{}
