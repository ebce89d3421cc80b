/*
 * Undo and redo run the same step, which applies the pending edit through the callback and keeps
 * the inverse it answers for the opposite direction.
 */
#include "Kes/actionspane/KesPrefsActionsUndoCommand.h"

KesPrefsActionsUndoCommand::KesPrefsActionsUndoCommand(const QString &actionName,
                                                       KesLayoutEditConstPtr inverseEdit,
                                                       ApplyInverse applyInverse)
    : KesPrefsUndoCommand(actionName), m_pendingEdit(std::move(inverseEdit)),
      m_applyInverse(std::move(applyInverse))
{}

bool KesPrefsActionsUndoCommand::step(QString *errorText)
{
    if (!m_pendingEdit || !m_applyInverse) {
        *errorText = QStringLiteral("There is no edit to apply");
        return false;
    }
    const KesLayoutEditConstPtr next = m_applyInverse(m_pendingEdit, errorText);
    if (!next) {
        if (errorText->isEmpty())
            *errorText = QStringLiteral("The layout gave no edit to go back with");
        return false;
    }
    // Replaced only after success, so a refused step leaves the same edit pending.
    m_pendingEdit = next;
    return true;
}
