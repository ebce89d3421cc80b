#pragma once

// The base of the settings' undoable layout edits. An edit is applied before its command is pushed, and
// QUndoStack::push() calls redo() at once, so the first redo is skipped. A later undo or redo that fails
// beeps, logs an ERROR and marks the command obsolete, so the stack drops it: otherwise the next Redo
// would apply again an edit that was never undone.

#include <QString>
#include <QUndoCommand>

class KesPrefsUndoCommand : public QUndoCommand {
public:
    explicit KesPrefsUndoCommand(const QString &actionName, QUndoCommand *parent = nullptr);

    void undo() final;
    void redo() final;

protected:
    /// Reverts the edit; false with *errorText set when it could not be.
    virtual bool undoEdit(QString *errorText) = 0;
    /// Applies the edit again after an undo; false with *errorText set when it could not be.
    virtual bool redoEdit(QString *errorText) = 0;

private:
    void failed(const char *step, const QString &errorText);

    bool m_applied = true;
};
