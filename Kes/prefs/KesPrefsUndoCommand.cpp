/*
 * Tracks in m_applied whether an edit is in effect, and turns the stack's undo() and redo() into
 * the subclass's undoEdit() and redoEdit().
 */
#include "Kes/prefs/KesPrefsUndoCommand.h"

#include "XVKit/XVLog.h"

#include <QApplication>

KesPrefsUndoCommand::KesPrefsUndoCommand(const QString &actionName, QUndoCommand *parent)
    : QUndoCommand(actionName, parent)
{}

void KesPrefsUndoCommand::undo()
{
    QString errorText;
    if (!undoEdit(&errorText)) {
        failed("Undo", errorText);
        return;
    }
    // Reached only on success, so a failed undo leaves the edit counted as applied.
    m_applied = false;
}

void KesPrefsUndoCommand::redo()
{
    // push() calls this once at once, for an edit that is already applied.
    if (m_applied)
        return;
    QString errorText;
    if (!redoEdit(&errorText)) {
        failed("Redo", errorText);
        return;
    }
    m_applied = true;
}

void KesPrefsUndoCommand::failed(const char *step, const QString &errorText)
{
    XVLogError(QStringLiteral("%@ of \"%@\" failed: %@"), QString::fromLatin1(step), text(), errorText);
    QApplication::beep();
    // QUndoStack deletes an obsolete command after the undo or redo that marked it.
    setObsolete(true);
}
